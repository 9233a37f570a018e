#pragma once

#include "catalogue/IdLists.h"

#include <QString>
#include <QVariantMap>

// Items whose number contains the text (or equals it when exact), ordered by number; idPrice is not null
// exactly when the item is on the price list. The text is bound, so it is searched for as typed.
QString numberSearchSql(bool exact);
QVariantMap numberSearchParams(const QString& text, bool exact);

// The analogs of a set of ids, ordered by producer (the id list comes from our own sets, never from input).
QString analogListSql(const IdSet& ids);
