/*
 * Reads, inside one read transaction, a part and its analog closure in two passes. The first pass
 * reads ITEMS left-joined with OUR_ITEMS, one row per id. The second spreads REMS_DEPART rows into
 * per-warehouse columns shared by all rows. rowOf maps an item id to its index in rows, so the
 * second pass finds its row. Rows are padded to the full warehouse count and sorted only at the
 * end, after which the indexes in rowOf no longer hold.
 */
#include "AnalogStock.h"

#include "catalogue/IdLists.h"
#include "crossref/AnalogList.h"
#include "orders/QuantityInput.h"
#include "orders/RemainsStatements.h"
#include "platform/db/Collation.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <algorithm>
#include <unordered_map>

namespace {

// The items of the set with their price rows (idPrice null off the price list).
QString itemsWithPricesSql(const IdSet& ids) {
    // The left join keeps items off the price list, with a null idPrice and null price fields.
    return selectInStatement(
        QStringLiteral(
            "I.ID, I.NUM, I.PROD_NAME, I.DESCR, OI.ID as idPrice, OI.PRICE, OI.REAL_PRICE, OI.OST, "
            "OI.OST_DEP"),
        QStringLiteral("ITEMS I left join OUR_ITEMS OI on (OI.ID = I.ID)"), QStringLiteral("I.ID"), ids);
}

// The order fixes the warehouse columns (in order of first appearance) and which duplicate row of
// a warehouse is met first.
QString warehouseRowsSql(const IdSet& ids) {
    return selectInStatement(QStringLiteral("OUR_ITEMS_ID, DEPART_NAME, VAL, ORD"),
                             QStringLiteral("REMS_DEPART"), QStringLiteral("OUR_ITEMS_ID"), ids) +
           QStringLiteral(" order by ORD, DEPART_NAME, ID");
}

// 0: the customer's own branch has stock. 1: on the price list. 2: off it.
int tier(const AnalogStockRow& row) {
    if (hasStock(row.ownStock))
        return 0;
    return row.onPriceList ? 1 : 2;
}

// A strict order: tier, then the kind in enum order (Part, Direct, Conditional), then producer and
// number as the catalogue compares text, with the id last to break any tie.
bool rowBefore(const AnalogStockRow& a, const AnalogStockRow& b) {
    if (const int ta = tier(a), tb = tier(b); ta != tb)
        return ta < tb;
    if (a.kind != b.kind)
        return int(a.kind) < int(b.kind);
    if (const int c = db::compareText(a.producer, b.producer); c != 0)
        return c < 0;
    if (const int c = db::compareText(a.num, b.num); c != 0)
        return c < 0;
    return a.id < b.id;
}

// The index of name among the warehouses, compared as the catalogue compares text; appended when new.
int warehouseIndex(QStringList& warehouses, const QString& name) {
    for (int i = 0; i < warehouses.size(); ++i) {
        if (db::compareText(warehouses.at(i), name) == 0)
            return i;
    }
    warehouses << name;
    return int(warehouses.size()) - 1;
}

} // namespace

// Conditional and any value not listed fall through to "Условная".
QString analogKindText(AnalogKind kind) {
    switch (kind) {
    case AnalogKind::Part:
        return QStringLiteral("Искомая деталь");
    case AnalogKind::Direct:
        return QStringLiteral("Безусловная");
    case AnalogKind::Conditional:
        break;
    }
    return QStringLiteral("Условная");
}

AnalogStock readAnalogStock(db::Connection& conn, int id, const QString& customerCode) {
    db::Transaction view(conn, db::Transaction::Mode::Read);
    const AnalogSets sets = readAnalogSets(conn, id);
    // The part itself is read with its analogs; analogCount is the closure's size, taken before
    // the part is added.
    IdSet ids = sets.closure;
    ids.insert(id);

    AnalogStock stock;
    stock.analogCount = int(sets.closure.size());
    const QString ownField = ownRemainsField(customerCode);
    std::unordered_map<int, size_t> rowOf;
    {
        db::Query q(conn, itemsWithPricesSql(ids));
        q.open();
        // Reserves one slot per record the query reports.
        stock.rows.reserve(size_t(q.recordCount()));
        for (; !q.eof(); q.next()) {
            AnalogStockRow row;
            row.id = q.field(QStringLiteral("ID")).asInt();
            // The part's own id gives Part, an id in the direct set gives Direct, and every other
            // id gives Conditional.
            row.kind = row.id == id                     ? AnalogKind::Part
                       : sets.direct.count(row.id) != 0 ? AnalogKind::Direct
                                                        : AnalogKind::Conditional;
            row.num = q.field(QStringLiteral("NUM")).asString();
            row.producer = q.field(QStringLiteral("PROD_NAME")).asString();
            row.descr = q.field(QStringLiteral("DESCR")).asString();
            row.onPriceList = !q.field(QStringLiteral("idPrice")).isNull();
            row.price = q.field(QStringLiteral("PRICE")).asDouble();
            row.realPrice = q.field(QStringLiteral("REAL_PRICE")).asDouble();
            row.ownStock = q.field(ownField).asString();
            row.branchStock = q.field(QStringLiteral("OST_DEP")).asString();
            row.network = q.field(QStringLiteral("OST")).asString();
            // The index is taken before push_back, so it is the new row's position.
            rowOf.emplace(row.id, stock.rows.size());
            stock.rows.push_back(std::move(row));
        }
    }
    {
        db::Query q(conn, warehouseRowsSql(ids));
        q.open();
        for (; !q.eof(); q.next()) {
            const auto found = rowOf.find(q.field(QStringLiteral("OUR_ITEMS_ID")).asInt());
            // Warehouse rows of ids that gave no ITEMS row are skipped.
            if (found == rowOf.end())
                continue;
            const int column =
                warehouseIndex(stock.warehouses, q.field(QStringLiteral("DEPART_NAME")).asString());
            QStringList& texts = stock.rows[found->second].warehouses;
            // Grows the row's list to column + 1 with null strings, so that a cell not yet filled
            // can be told by isNull.
            while (texts.size() <= column)
                texts << QString();
            // A second row of one warehouse for one item: the first, by position, stands.
            if (texts.at(column).isNull())
                texts[column] = q.field(QStringLiteral("VAL")).asString();
        }
    }
    // Later warehouses may appear after a row was filled. With 3 warehouses and stock only in the
    // first, a row ends as ["5", null, null].
    for (AnalogStockRow& row : stock.rows) {
        while (row.warehouses.size() < stock.warehouses.size())
            row.warehouses << QString();
    }
    // Sorted last, once rowOf has no more lookups to serve.
    std::sort(stock.rows.begin(), stock.rows.end(), rowBefore);
    return stock;
}
