#pragma once

#include "catalogue/NumberOrder.h"
#include "platform/db/LazySelect.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The search by number: the one statement that the search window, velotrix-cli and the bulk entry run for
// a text. Rows id, num, name (the producer), idPrice (not null exactly when the item is on the price list)
// and descr; the text is bound, so it is searched for as typed.
// - exact: the items whose number equals the text, by number;
// - else, when ignoreSeparators and the text's key is long enough for the index (usesNumberKey): the
//   search that ignores case, separators and Cyrillic look-alikes, every item whose number key contains
//   the text's key together with those whose number contains the text; items whose key equals the text's
//   key first, then by number. It reads the index, and scans ITEMS only when the text holds a LIKE
//   wildcard ("%" or "_"), whose matches the key cannot find;
// - else the items whose number contains the text, by number.
// In parts for a lazy list keyed by item id.
LazySelect numberSearchSelect(const QString& text, bool exact, bool ignoreSeparators);

// Every row of a number search in its list's order (LazySelect::rowsSql), for reading them in one pass
// (velotrix-cli) rather than on demand as a window does.
QString numberSearchRowsSql(const LazySelect& search);

// One row of a number search as it is listed in text.
struct NumberSearchRow {
    qint64 id = 0;
    QString num{};
    QString name{}; // the producer
    bool onPrice = false;
};

// Every row of numberSearchSelect(text, exact, ignoreSeparators) in its list's order, handed to row one by
// one (velotrix-cli). A key search without a LIKE wildcard reads its hits' rows straight from the number
// index and orders them in memory as the statement would (exact keys first, then by number in the
// catalogue's collation, then by id) instead of having the statement sort them; any other search steps the
// statement. Throws db::Error.
void forEachNumberSearchRow(db::Connection& conn, const QString& text, bool exact, bool ignoreSeparators,
                            const std::function<void(const NumberSearchRow&)>& row);

// Whether the text's key is long enough for the number index.
bool usesNumberKey(const QString& text);

// The ids of the key search's rows in its order (what numberSearchSelect lists, ties closed by id), from
// the number index and the order held in memory, without reading the rows. Empty when the order cannot
// answer: the text holds a LIKE wildcard or its key is too short, or a hit is newer than the order.
std::optional<std::vector<qint64>> orderedKeyHits(db::Connection& conn, const NumberOrder::Snapshot& order,
                                                  const QString& text);

// The producers of the items of the category :CID, by name (column name).
QString categoryProducersSql();
// The items of the producer :NAME (columns id, num, descr, idPrice); inCategory narrows them to the category
// :CID.
QString producerItemsSql(bool inCategory);
