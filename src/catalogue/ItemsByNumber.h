#pragma once

#include <QString>
#include <QVariantMap>

// The items whose number equals a text (in the catalogue's comparison), ordered by number, with the columns
// id, num, name (producer), idPrice (not null exactly when the item is on the price list) and descr.
QString itemsWithNumberSql();
QVariantMap itemsWithNumberParams(const QString& number);
