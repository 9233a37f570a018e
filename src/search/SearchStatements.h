#pragma once

#include "catalogue/IdLists.h"
#include "catalogue/NumberOrder.h"
#include "platform/db/LazySelect.h"

#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

// Items whose number contains the text (or equals it when exact), ordered by number; idPrice is not null
// exactly when the item is on the price list. The text is bound, so it is searched for as typed.
QString numberSearchSql(bool exact);
QVariantMap numberSearchParams(const QString& text, bool exact);

// The search that ignores case, separators and Cyrillic look-alikes: the items of the substring search
// above together with every item whose number key contains the text's key; items whose key equals the
// text's key first, then by number. Only for a text whose key is long enough for the index
// (usesNumberKey); the statement reads the index, and scans ITEMS only when the text holds a LIKE
// wildcard ("%" or "_"), whose matches the key cannot find.
bool usesNumberKey(const QString& text);
QString numberKeySearchSql(const QString& text);
QVariantMap numberKeySearchParams(const QString& text);

// The search a window runs for typed text: the key search when ignoreSeparators and the text's key is long
// enough, else the substring search.
struct NumberSearch {
    QString sql;
    QVariantMap params;
};
NumberSearch numberSearch(const QString& text, bool ignoreSeparators);

// The search a window runs, in parts for a lazy list keyed by item id: the exact search when exact, else
// as numberSearch.
LazySelect numberSearchSelect(const QString& text, bool exact, bool ignoreSeparators);

// The ids of the key search's rows in its order (what numberKeySearchSql lists, ties closed by id), from
// the number index and the order held in memory, without reading the rows. Empty when the order cannot
// answer: the text holds a LIKE wildcard or its key is too short, or a hit is newer than the order.
std::optional<std::vector<qint64>> orderedKeyHits(db::Connection& conn, const NumberOrder::Snapshot& order,
                                                  const QString& text);
