/*
 * Writes a remains file into OUR_ITEMS and REMS_DEPART. The constructor chooses a branch table
 * from the file name and the detailed setting. prelude() clears the old remains. apply() updates
 * an item's remains for each line and inserts one REMS_DEPART row per branch.
 */
#include "RemainsStep.h"

#include <iterator>

namespace {

using BranchRow = RemainsStep::BranchRow;

// Each row gives a branch name, the line field holding its value, and its ORD. This table reads
// fields 4 to 10, which matches the 10-field lines accepts() allows.
constexpr BranchRow kAllBranches[] = {{"Ожидается", 4, 11}, {"Луганск", 5, 2}, {"Запорожье", 6, 3},
                                      {"Львов", 7, 4},      {"Донецк", 8, 5},  {"Харьков", 9, 6},
                                      {"Днепр", 10, 7}};
constexpr BranchRow kKievBranches[] = {{"Ожидается", 4, 11}, {"Прочие филиалы", 5, 10}};
constexpr BranchRow kOtherBranches[] = {{"Ожидается", 4, 11}, {"Прочие филиалы", 5, 10}, {"Киев", 6, 1}};

const QString kItemIdsSql = QStringLiteral("SELECT ID, NUM from ITEMS");

} // namespace

RemainsStep::RemainsStep(const StepContext& context, UpdateFileOutcome& out, bool goodsReloaded)
    : m_context(context), m_out(out), m_goodsReloaded(goodsReloaded),
      m_detailed(context.settings.detailedRemains) {
    const QString& name = out.file.fileName;
    // All.prm always gets the full table. Other files get a table only when remains are detailed;
    // otherwise m_rowCount stays 0 and no REMS_DEPART rows are inserted.
    if (name == QLatin1String("All.prm")) {
        m_rows = kAllBranches;
        m_rowCount = std::size(kAllBranches);
    } else if (m_detailed && (name == QLatin1String("KievCO.prm") || name == QLatin1String("KievKF.prm") ||
                              name == QLatin1String("KievCO1.prm"))) {
        m_rows = kKievBranches;
        m_rowCount = std::size(kKievBranches);
    } else if (m_detailed) {
        m_rows = kOtherBranches;
        m_rowCount = std::size(kOtherBranches);
    }
    // The names are converted once here, so apply() binds the bytes without converting them on
    // every line.
    for (size_t i = 0; i < m_rowCount; ++i)
        m_departNames.push_back(QByteArray(m_rows[i].name));
}

void RemainsStep::load() {
    m_items.load(m_context.conn, kItemIdsSql);
}

void RemainsStep::prelude() {
    db::Connection& conn = m_context.conn;
    conn.execute(QStringLiteral("DELETE FROM REMS_DEPART"));
    conn.execute(QStringLiteral("UPDATE OUR_ITEMS SET OST=0, OST_DEP=0"));
    // IDs restart at 1 because REMS_DEPART was just emptied.
    m_nextId = 1;
    m_update.emplace(
        conn, m_detailed ? QStringLiteral("UPDATE OUR_ITEMS SET OST=:OST, OST_DEP=:OST_DEP WHERE ID = :ID")
                         : QStringLiteral("UPDATE OUR_ITEMS SET OST=:OST WHERE ID = :ID"));
    m_insert.emplace(conn, QStringLiteral("INSERT INTO REMS_DEPART(ID, OUR_ITEMS_ID, DEPART_NAME, VAL, ORD) "
                                          "VALUES(:ID, :OUR_ITEMS_ID, :DEPART_NAME, :VAL, :ORD)"));
}

void RemainsStep::apply(LineFields& f, int) {
    const ItemSnapshot::Row* item = m_items.find(f(1));
    const qint64 id = item ? item->id : 0;
    // As "WHERE ID = (SELECT ID FROM ITEMS WHERE NUM = ...)": an unknown number changes no row.
    if (item) {
        // OST_DEP is bound only in detailed mode, since the plain statement has no such parameter.
        m_update->text(":OST", f(2)).integer(":ID", id);
        if (m_detailed)
            m_update->text(":OST_DEP", f(3));
        if (!m_update->run())
            ++m_out.failedStatements;
    }
    // Branch rows are inserted even for an unknown number, with OUR_ITEMS_ID 0.
    for (size_t i = 0; i < m_rowCount; ++i) {
        const QByteArray& depart = m_departNames[i];
        m_insert->integer(":ID", m_nextId)
            .integer(":OUR_ITEMS_ID", id)
            .text(":DEPART_NAME", {depart.constData(), size_t(depart.size())})
            .text(":VAL", f(m_rows[i].field))
            .integer(":ORD", m_rows[i].ord);
        // The ID advances before the run, so a failed insert does not reuse it. For example,
        // All.prm with n lines uses IDs 1 to 7n.
        ++m_nextId;
        if (!m_insert->run())
            ++m_out.failedStatements;
    }
}
