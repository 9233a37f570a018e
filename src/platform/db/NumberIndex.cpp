#include "NumberIndex.h"

#include "Connection.h"
#include "Query.h"

namespace db {

namespace {

constexpr int kProgressSteps = 50;

const QString kIndexSql =
    QStringLiteral("CREATE VIEW ITEMS_NUM_KEY_SOURCE AS SELECT ID, number_key(NUM) AS NUM_KEY FROM ITEMS;\n"
                   "CREATE VIRTUAL TABLE ITEMS_NUM_KEY USING fts5(NUM_KEY, content='ITEMS_NUM_KEY_SOURCE', "
                   "content_rowid='ID', tokenize='trigram case_sensitive 1', columnsize=0);\n"
                   "CREATE TRIGGER ITEMS_NUM_KEY_INSERT AFTER INSERT ON ITEMS BEGIN\n"
                   "    INSERT INTO ITEMS_NUM_KEY(rowid, NUM_KEY) VALUES (new.ID, number_key(new.NUM));\n"
                   "END;\n"
                   "CREATE TRIGGER ITEMS_NUM_KEY_DELETE AFTER DELETE ON ITEMS BEGIN\n"
                   "    INSERT INTO ITEMS_NUM_KEY(ITEMS_NUM_KEY, rowid, NUM_KEY) VALUES ('delete', old.ID, "
                   "number_key(old.NUM));\n"
                   "END;\n"
                   "CREATE TRIGGER ITEMS_NUM_KEY_UPDATE AFTER UPDATE OF ID, NUM ON ITEMS BEGIN\n"
                   "    INSERT INTO ITEMS_NUM_KEY(ITEMS_NUM_KEY, rowid, NUM_KEY) VALUES ('delete', old.ID, "
                   "number_key(old.NUM));\n"
                   "    INSERT INTO ITEMS_NUM_KEY(rowid, NUM_KEY) VALUES (new.ID, number_key(new.NUM));\n"
                   "END;\n");

// One row. The triggers count in the writing statement's transaction, so a reader sees the counter and the
// rows it counts change together, and log the ids they touched under the counter's new value, so that a
// reader of an older value can read only what changed. A row trigger costs a one-row update and a log row
// per item written; the loads that write many items (conversion, demo, a goods reload that adds more items
// than there were) drop these triggers with the index's and count once, logging nothing
// (NumberIndexBulkLoad). The log keeps the last 65536 counter values.
// IF NOT EXISTS: an upgrade may meet a catalogue that has them already.
const QString kChangeCounterSql = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS ITEMS_NUM_CHANGES (COUNTER INTEGER NOT NULL);\n"
    "INSERT INTO ITEMS_NUM_CHANGES (COUNTER) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM ITEMS_NUM_CHANGES);\n"
    "CREATE TABLE IF NOT EXISTS ITEMS_NUM_LOG (STAMP INTEGER PRIMARY KEY, ID INTEGER NOT NULL, NEW_ID "
    "INTEGER);\n"
    "CREATE TRIGGER IF NOT EXISTS ITEMS_NUM_LOG_TRIM AFTER INSERT ON ITEMS_NUM_LOG WHEN new.STAMP % 1024 = 0 "
    "BEGIN\n"
    "    DELETE FROM ITEMS_NUM_LOG WHERE STAMP <= new.STAMP - 65536;\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS ITEMS_NUM_CHANGES_INSERT AFTER INSERT ON ITEMS BEGIN\n"
    "    UPDATE ITEMS_NUM_CHANGES SET COUNTER = COUNTER + 1;\n"
    "    INSERT INTO ITEMS_NUM_LOG (STAMP, ID) SELECT COUNTER, new.ID FROM ITEMS_NUM_CHANGES;\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS ITEMS_NUM_CHANGES_DELETE AFTER DELETE ON ITEMS BEGIN\n"
    "    UPDATE ITEMS_NUM_CHANGES SET COUNTER = COUNTER + 1;\n"
    "    INSERT INTO ITEMS_NUM_LOG (STAMP, ID) SELECT COUNTER, old.ID FROM ITEMS_NUM_CHANGES;\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS ITEMS_NUM_CHANGES_UPDATE AFTER UPDATE OF ID, NUM ON ITEMS BEGIN\n"
    "    UPDATE ITEMS_NUM_CHANGES SET COUNTER = COUNTER + 1;\n"
    "    INSERT INTO ITEMS_NUM_LOG (STAMP, ID, NEW_ID) SELECT COUNTER, old.ID, nullif(new.ID, old.ID) FROM "
    "ITEMS_NUM_CHANGES;\n"
    "END;\n");

const QString kCountChangeSql = QStringLiteral("UPDATE ITEMS_NUM_CHANGES SET COUNTER = COUNTER + 1");

} // namespace

void rebuildNumberIndex(Connection& conn, const ProgressCallback& progress) {
    conn.execute(QStringLiteral("INSERT INTO ITEMS_NUM_KEY(ITEMS_NUM_KEY) VALUES('delete-all')"));
    const qint64 low = conn.scalar(QStringLiteral("SELECT min(ID) FROM ITEMS")).toLongLong();
    const qint64 high = conn.scalar(QStringLiteral("SELECT max(ID) FROM ITEMS")).toLongLong();
    // Ranges of keys, so that a large catalogue reports its progress on the way.
    const qint64 step = std::max<qint64>(1, (high - low) / kProgressSteps + 1);
    const QString fill =
        QStringLiteral("INSERT INTO ITEMS_NUM_KEY(rowid, NUM_KEY) SELECT ID, number_key(NUM) FROM ITEMS "
                       "WHERE ID >= :FROM AND ID < :TO");
    int reported = -1;
    for (qint64 from = low; from <= high; from += step) {
        conn.execute(fill, {{QStringLiteral("FROM"), from}, {QStringLiteral("TO"), from + step}});
        const int percent = high > low ? int((from + step - low) * 100 / (high - low + 1)) : 100;
        if (progress && std::min(percent, 100) != reported) {
            reported = std::min(percent, 100);
            progress(reported);
        }
    }
    // Merged into one segment: searches then read one b-tree per trigram.
    conn.execute(QStringLiteral("INSERT INTO ITEMS_NUM_KEY(ITEMS_NUM_KEY) VALUES('optimize')"));
    if (progress && reported != 100)
        progress(100);
}

void createNumberIndex(Connection& conn, const ProgressCallback& progress) {
    conn.execScript(kIndexSql);
    rebuildNumberIndex(conn, progress);
}

NumberIndexBulkLoad::NumberIndexBulkLoad(Connection& conn) : m_conn(conn) {
    std::vector<QString> names;
    {
        Query q(conn, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='trigger' AND "
                                     "tbl_name='ITEMS' AND (name LIKE 'ITEMS_NUM_KEY_%' OR name LIKE "
                                     "'ITEMS_NUM_CHANGES_%') ORDER BY name"));
        q.open();
        for (; !q.eof(); q.next()) {
            names.push_back(q.field(0).asString());
            m_triggers.push_back(q.field(1).asString());
        }
    }
    for (const QString& name : names)
        conn.execScript(QStringLiteral("DROP TRIGGER \"%1\"").arg(name)); // names from our own schema
}

void NumberIndexBulkLoad::finish(const ProgressCallback& progress) {
    if (m_finished)
        return;
    m_finished = true;
    if (m_triggers.empty())
        return;
    rebuildNumberIndex(m_conn, progress);
    m_conn.execute(kCountChangeSql);
    m_conn.execute(QStringLiteral("DELETE FROM ITEMS_NUM_LOG")); // the new value has no list of ids
    for (const QString& sql : m_triggers)
        m_conn.execScript(sql);
}

qint64 numberChangeCount(Connection& conn) {
    return conn.scalar(QStringLiteral("SELECT COUNTER FROM ITEMS_NUM_CHANGES")).toLongLong();
}

void createNumberChangeCounter(Connection& conn) {
    conn.execScript(kChangeCounterSql);
}

void addNumberChangeLog(Connection& conn) {
    conn.execScript(QStringLiteral("DROP TRIGGER IF EXISTS ITEMS_NUM_CHANGES_INSERT; "
                                   "DROP TRIGGER IF EXISTS ITEMS_NUM_CHANGES_DELETE; "
                                   "DROP TRIGGER IF EXISTS ITEMS_NUM_CHANGES_UPDATE;"));
    conn.execScript(kChangeCounterSql);
}

bool numberIndexIsExact(Connection& conn) {
    try {
        conn.execute(
            QStringLiteral("INSERT INTO ITEMS_NUM_KEY(ITEMS_NUM_KEY, rank) VALUES('integrity-check', 1)"));
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace db
