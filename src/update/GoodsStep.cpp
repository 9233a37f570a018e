#include "GoodsStep.h"

#include "PriceHistory.h"

namespace {

// Item snapshots read in key order rather than by number: lookups keep the lowest ID of a number whatever
// the order, and a scan in key order reads the table once instead of jumping through it.
const QString kGoodsItemsSql = QStringLiteral("SELECT ID, NUM, PROD_NAME, DESCR, CID from ITEMS");

} // namespace

void GoodsStep::load() {
    m_items.load(m_context.conn, kGoodsItemsSql);
    m_groups.load(m_context.conn, QStringLiteral("SELECT ID, DESCR, DISC_VAL from GR_DISCOUNTS"));
}

GoodsStep::Prepared GoodsStep::prepare(LineFields& f, int) {
    Prepared line;
    line.group = findGroupId(m_groups, f(4));
    const ItemSnapshot::Row* row = m_items.findLoaded(f(1), m_preparedKey);
    if (row && itemUnchanged(*row, f(5), f(2), f(3)))
        line.id = row->id;
    return line;
}

void GoodsStep::prelude() {
    db::Connection& conn = m_context.conn;
    if (size_t(m_out.lines) > m_items.size())
        m_bulkIndex.emplace(conn);
    m_refill.markAll();
    price_history::keepPricesBeforeReload(conn);
    conn.execute(QStringLiteral("delete from OUR_ITEMS"));
    m_insert.emplace(conn, QStringLiteral("INSERT INTO OUR_ITEMS(ID, GR_ID) VALUES(:ID, :GR_ID)"));
}

void GoodsStep::apply(const Prepared& line, const LineSource& source) {
    qint64 id = line.id;
    if (id == 0) {
        LineFields& f = source.fields();
        id = findOrAddItem(m_context.conn, m_items, f(1), f(5), f(2), f(3), m_context.progress,
                           &m_out.failedStatements);
    }
    // An item that could not be written gets no price-list row.
    if (id == 0)
        return;
    if (!m_insert->integer(":ID", id).integer(":GR_ID", line.group).run())
        ++m_out.failedStatements;
}
