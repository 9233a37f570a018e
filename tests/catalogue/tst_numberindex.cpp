/*
 * Tests the number index on ITEMS, the schema upgrades that add it together with the number change
 * counter and log, and the in-memory NumberOrder snapshot that follows number changes. The index
 * is a virtual table queried with MATCH and kept by triggers. Each test starts from a fresh
 * catalogue and one open connection made in init. The helpers compare what the database answers
 * with what is computed here from ITEMS. Older schema versions are imitated by dropping objects
 * and rewriting schema_version in meta, and are then brought up with requireCurrentSchema.
 */
#include "support/CatalogueBuilder.h"
#include "support/CliRunner.h"
#include "support/TestHome.h"

#include "catalogue/NumberOrder.h"
#include "crossref/CrossReferenceWrites.h"
#include "platform/db/Connection.h"
#include "platform/db/NumberIndex.h"
#include "platform/db/NumberKey.h"
#include "platform/db/Query.h"
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"
#include "platform/text/Cp1251.h"
#include "update/ApplyUpdates.h"
#include "update/UpdateFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <set>
#include <tuple>

namespace {

// Progress sink for applyUpdates that discards stage and percent reports and keeps only error
// texts, so a test can assert that an update pass reported none.
class SilentProgress : public UpdateProgress {
public:
    void setStageText(const QString&, bool) override {}
    void setFilePercent(int) override {}
    void setPassPercent(int) override {}
    // Only the first argument is kept; the second is ignored.
    void showError(const QString& text, const QString&) override { errors << text; }
    QStringList errors;
};

// Runs a query with named parameters and returns column 0 of each row as int; for a count(*) query
// the list has one element.
QList<int> ids(db::Connection& conn, const QString& sql, const QVariantMap& params = {}) {
    db::Query q(conn, sql);
    // Each map key binds the placeholder of that name without its colon, e.g. "P" for :P.
    for (auto [k, v] : params.asKeyValueRange())
        q.setParam(k, v);
    q.open();
    QList<int> out;
    for (; !q.eof(); q.next())
        out << q.field(0).asInt();
    return out;
}

// Sorted by rowid so the list compares directly with the ascending ID lists built in
// verifyIndexExact; the comparison relies on the index rowid being the item's ID.
QList<int> indexAnswer(db::Connection& conn, const QString& key) {
    return ids(conn,
               QStringLiteral("select rowid from ITEMS_NUM_KEY where ITEMS_NUM_KEY match :P order by rowid"),
               {{QStringLiteral("P"), db::numberKeyPhrase(key)}});
}

// The keys of every item, computed here rather than by the database.
std::map<int, QString> itemKeys(db::Connection& conn) {
    // Ordered by ID, and std::map keeps that ascending order, which the expected lists in
    // verifyIndexExact depend on.
    db::Query q(conn, QStringLiteral("select ID, NUM from ITEMS order by ID"));
    q.open();
    std::map<int, QString> out;
    for (; !q.eof(); q.next())
        out[q.field(0).asInt()] = db::numberKey(q.field(1).asString());
    return out;
}

// Every piece of three characters or more of every key, and of the extra texts (numbers that were there
// before), answered by the index exactly as a scan of ITEMS answers it.
void verifyIndexExact(db::Connection& conn, const QStringList& extraNumbers = {}) {
    // The database's own consistency check comes first; the probes below then check the content
    // substring by substring.
    QVERIFY(db::numberIndexIsExact(conn));
    const std::map<int, QString> keys = itemKeys(conn);
    // A set so that a substring shared by several keys is asked only once.
    std::set<QString> probes;
    QStringList sources;
    for (const auto& [id, key] : keys)
        sources << key;
    // Numbers no longer in ITEMS still give probes, so an index entry left behind by an update or
    // delete shows up as an extra hit where the scan finds nothing.
    for (const QString& n : extraNumbers)
        sources << db::numberKey(n);
    for (const QString& key : sources) {
        // Every start with room for the minimum length, then every length to the end: if
        // kNumberKeyMinLength is 3, a 5-character key gives starts 0, 1 and 2 with 3, 2 and 1
        // lengths, 6 probes in all.
        for (int from = 0; from + db::kNumberKeyMinLength <= key.size(); ++from)
            for (int len = db::kNumberKeyMinLength; from + len <= key.size(); ++len)
                probes.insert(key.mid(from, len));
    }
    // Guards against a pass with nothing checked, as when every key is shorter than the minimum.
    QVERIFY(!probes.empty());
    for (const QString& probe : probes) {
        QList<int> expected;
        for (const auto& [id, key] : keys)
            if (key.contains(probe))
                expected << id;
        QCOMPARE(indexAnswer(conn, probe), expected);
    }
}

// Removes all whitespace so a statement written by a fresh creation and one written by an upgrade
// compare equal despite different formatting.
QString squeezed(QString sql) {
    sql.remove(QRegularExpression(QStringLiteral("\\s+")));
    return sql;
}

// name -> statement of the index's objects (view, table, triggers).
QMap<QString, QString> indexObjects(db::Connection& conn) {
    // Keeps views, triggers and the virtual table itself, but leaves out ordinary tables whose
    // names share the prefix.
    db::Query q(conn,
                QStringLiteral("select name, sql from sqlite_master where name like 'ITEMS_NUM_KEY%' and "
                               "(type <> 'table' or sql like 'CREATE VIRTUAL%') order by name"));
    q.open();
    QMap<QString, QString> out;
    for (; !q.eof(); q.next())
        out.insert(q.field(0).asString(), squeezed(q.field(1).asString()));
    return out;
}

// A catalogue as the first version of the program left it: no number index, no description index.
void makePreviousVersion(db::Connection& conn) {
    // Triggers go before the table they write to. Setting schema_version to 1 makes
    // requireCurrentSchema take the whole upgrade path.
    conn.execScript(QStringLiteral("DROP INDEX DESCRS_DESCR; "
                                   "DROP TRIGGER ITEMS_NUM_KEY_INSERT; DROP TRIGGER ITEMS_NUM_KEY_DELETE; "
                                   "DROP TRIGGER ITEMS_NUM_KEY_UPDATE; DROP TABLE ITEMS_NUM_KEY; "
                                   "DROP VIEW ITEMS_NUM_KEY_SOURCE; "
                                   "UPDATE meta SET value='1' WHERE key='schema_version';"));
}

// name -> statement of the objects of schema version 4, as version 7 has them: the numbers' change counter,
// its log and their triggers, and the files pending a refill.
QMap<QString, QString> versionFourObjects(db::Connection& conn) {
    // Exact name match for UPDPENDING and prefix matches for the others; a fresh catalogue gives
    // seven entries, as upgradeFromVersionThree asserts.
    db::Query q(conn,
                QStringLiteral("select name, sql from sqlite_master where name like 'ITEMS_NUM_CHANGES%' "
                               "or name like 'ITEMS_NUM_LOG%' or name = 'UPDPENDING' order by name"));
    q.open();
    QMap<QString, QString> out;
    for (; !q.eof(); q.next())
        out.insert(q.field(0).asString(), squeezed(q.field(1).asString()));
    return out;
}

// A catalogue of version 3: no change counter; UPDPENDING only where an update pass had created it.
void makeVersionThree(db::Connection& conn, bool passLeftPendingFiles) {
    // Drops the counter's triggers, the counter, the log and UPDPENDING, and marks the schema as
    // version 3.
    conn.execScript(
        QStringLiteral("DROP TRIGGER ITEMS_NUM_CHANGES_INSERT; DROP TRIGGER ITEMS_NUM_CHANGES_DELETE; "
                       "DROP TRIGGER ITEMS_NUM_CHANGES_UPDATE; DROP TABLE ITEMS_NUM_CHANGES; "
                       "DROP TABLE ITEMS_NUM_LOG; DROP TABLE UPDPENDING; "
                       "UPDATE meta SET value='3' WHERE key='schema_version';"));
    // With passLeftPendingFiles, UPDPENDING is recreated holding one file name, and the upgrade
    // must keep that row.
    if (passLeftPendingFiles)
        conn.execScript(QStringLiteral("CREATE TABLE UPDPENDING (FNAME TEXT PRIMARY KEY); "
                                       "INSERT INTO UPDPENDING VALUES ('Price.pdb');"));
}

// Writes each line through toAnsi with CRLF endings, then sets a fixed local modification time on
// the file. Returns false if the file cannot be opened, if the write is short, or if the date
// cannot be set.
bool writeGoodsFile(const QString& path, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& l : lines)
        bytes += toAnsi(l) + "\r\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return setLocalFileDate(path, QDateTime(QDate(2024, 1, 15), QTime(10, 0)));
}

// Item IDs 1 to 8 get these numbers in order through fill(). Two numbers differ only in case and
// separators, two share digits with different separators, and "x" is shorter than the minimum key
// length, so it adds no probes.
const QStringList kNumbers = {QStringLiteral("РТ-45.120"),    QStringLiteral("0 492 563 753"),
                              QStringLiteral("0492-563-754"), QStringLiteral("KV-1234"),
                              QStringLiteral("kv 1234-a"),    QStringLiteral("ST12987"),
                              QStringLiteral("жбд/77"),       QStringLiteral("x")};

// The snapshot's items in its order, each with its key length; ranks must differ.
std::vector<std::pair<qint64, quint16>> listed(const NumberOrder::Snapshot& s) {
    // Gathers (rank, id, key length) from the dense slots, where slot i is item firstId + i and
    // kMissing marks no item, and from the scattered map of id to (rank, key length). Sorting the
    // tuples puts them in rank order.
    std::vector<std::tuple<quint32, qint64, quint16>> all;
    for (size_t slot = 0; slot < s.rank.size(); ++slot)
        if (s.rank[slot] != NumberOrder::Snapshot::kMissing)
            all.emplace_back(s.rank[slot], s.firstId + qint64(slot), s.keyLength[slot]);
    for (const auto& [id, value] : s.scattered)
        all.emplace_back(value.first, id, value.second);
    std::sort(all.begin(), all.end());
    std::vector<std::pair<qint64, quint16>> out;
    for (size_t i = 0; i < all.size(); ++i) {
        // After the sort, equal ranks are adjacent. Any repeat returns a single sentinel pair in
        // place of an order.
        if (i > 0 && std::get<0>(all[i]) == std::get<0>(all[i - 1]))
            return {{-1, 0}}; // two items share a rank: no order
        out.emplace_back(std::get<1>(all[i]), std::get<2>(all[i]));
    }
    return out;
}

// A snapshot brought up from the log holds what a fresh read holds, in the same order.
void verifyAsFreshRead(db::Connection& conn, const NumberOrder::Snapshot& kept) {
    // The fresh read comes from the database now, so stamp, item count and the full ranked list
    // must all match the kept snapshot.
    const auto fresh = NumberOrder::read(conn);
    QCOMPARE(kept.stamp, fresh->stamp);
    QCOMPARE(kept.items, fresh->items);
    QCOMPARE(listed(kept), listed(*fresh));
}

// Numbers of every shape the order meets: equal but for the case, Cyrillic, separators, none.
QString sampleNumber(quint32& seed) {
    // Linear congruential step with wraparound modulo 2^32, so a given seed always yields the same
    // numbers. From seed 7 the step gives 3429651764; bits 16 and up give 52332, which is case 0
    // modulo 6, and (seed >> 8) % 40 is 37, so the number is "AB-37".
    seed = seed * 1103515245u + 12345u;
    switch ((seed >> 16) % 6) {
    case 0:
        return QStringLiteral("AB-%1").arg((seed >> 8) % 40);
    case 1:
        return QStringLiteral("ab-%1").arg((seed >> 8) % 40);
    case 2:
        return QStringLiteral("РТ %1").arg((seed >> 8) % 500);
    case 3:
        return QStringLiteral("рт %1").arg((seed >> 8) % 500);
    case 4:
        // A null string, which numberOf turns into SQL NULL where it is written directly.
        return QString();
    default:
        // Case 5: plain digits below 100000, taken from bits 4 and up.
        return QString::number((seed >> 4) % 100000);
    }
}

} // namespace

// Each test gets its own TestHome with a new catalogue and one connection, both made in init and
// dropped in cleanup.
class TstNumberIndex : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<db::Connection> m_conn;

    // kNumbers[i] becomes item ID i + 1; the tests rely on these IDs, e.g. ID 1 for the first
    // number.
    void fill() {
        CatalogueBuilder b(*m_conn);
        for (int i = 0; i < kNumbers.size(); ++i)
            b.item(i + 1, kNumbers[i], QStringLiteral("ORSENTA"));
    }

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        m_conn = std::make_unique<db::Connection>();
        m_conn->open(m_home->dbPath());
    }
    void cleanup() {
        // The connection is closed before the TestHome that holds its database file is destroyed.
        m_conn.reset();
        m_home.reset();
    }

    void freshCatalogueHasTheIndex() {
        QCOMPARE(db::schemaVersion(*m_conn), db::kSchemaVersion);
        // The five objects that indexObjects reports: the virtual table, its source view and its
        // three triggers.
        QCOMPARE(indexObjects(*m_conn).keys(),
                 QStringList({"ITEMS_NUM_KEY", "ITEMS_NUM_KEY_DELETE", "ITEMS_NUM_KEY_INSERT",
                              "ITEMS_NUM_KEY_SOURCE", "ITEMS_NUM_KEY_UPDATE"}));
        fill();
        verifyIndexExact(*m_conn);
        // A Latin query finds item 1, written in Cyrillic with separators. The digits-only query
        // finds items 2 and 3, whose separators differ.
        QCOMPARE(indexAnswer(*m_conn, QStringLiteral("PT45")), QList<int>{1});
        QCOMPARE(indexAnswer(*m_conn, QStringLiteral("0492563")), QList<int>({2, 3}));
    }

    // Statements of every kind on ITEMS, as the editors and imports write them.
    void keptByStatements_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("number changed") << "update ITEMS set NUM='AB-999' where ID=4";
        QTest::newRow("number emptied") << "update ITEMS set NUM=NULL where ID=2";
        // Two statements: the number is cleared and then set again, so the trigger path from NULL
        // to a value is exercised.
        QTest::newRow("number set where there was none")
            << "update ITEMS set NUM=NULL where ID=2; update ITEMS set NUM='0 492 000' where ID=2";
        QTest::newRow("key changed") << "update ITEMS set ID=100 where ID=1";
        QTest::newRow("other columns") << "update ITEMS set PROD_NAME='VELMOTT', DESCR='x'";
        QTest::newRow("one deleted") << "delete from ITEMS where ID=3";
        QTest::newRow("all deleted") << "delete from ITEMS";
        // The row with ID 5 already exists, so the replace removes it and inserts a new row with
        // the same ID.
        QTest::newRow("replaced") << "insert or replace into ITEMS (ID, NUM) values (5, 'PT-45.999')";
        // The rolled-back insert must leave no entry; its number is passed as an extra to
        // keptByStatements so its probes must find nothing.
        QTest::newRow("inserted, then rolled back")
            << "begin; insert into ITEMS (ID, NUM) values (50, 'ZZZ-1'); rollback";
    }
    void keptByStatements() {
        QFETCH(QString, sql);
        fill();
        m_conn->execScript(sql);
        // The original numbers are passed too, so substrings of a changed or deleted number must
        // return only items that still hold them.
        verifyIndexExact(*m_conn, kNumbers + QStringList{QStringLiteral("ZZZ-1")});
    }

    void keptByCrossReferenceWrites() {
        fill();
        int id = 0;
        // A new number gets the next ID, 9. The return values 2 and 1 are checked as they stand
        // for a new number and for one already present.
        QCOMPARE(addItem(*m_conn, QStringLiteral("VELMOTT"), QStringLiteral("рт 45-777"), id), 2);
        QCOMPARE(id, kNumbers.size() + 1);
        QCOMPARE(addItem(*m_conn, QStringLiteral("VELMOTT"), QStringLiteral("KV-1234"), id), 1);
        verifyIndexExact(*m_conn);
        // The query now finds item 1 and the new item, whose number is in lower-case Cyrillic with
        // a space and a hyphen.
        QCOMPARE(indexAnswer(*m_conn, QStringLiteral("PT45")), QList<int>({1, int(kNumbers.size()) + 1}));
    }

    // A goods file with fewer lines than items is written row by row through the triggers; one with more
    // lines rebuilds the index once.
    void keptByTheGoodsStep_data() {
        // With items first, the three-line file is smaller than the eight items and goes through
        // the triggers. With an empty catalogue it is larger, and the index is rebuilt.
        QTest::addColumn<bool>("itemsFirst");
        QTest::newRow("catalogue with items") << true;
        QTest::newRow("empty catalogue") << false;
    }
    void keptByTheGoodsStep() {
        QFETCH(bool, itemsFirst);
        if (itemsFirst)
            fill();
        UpdateSettings settings;
        settings.homeFolder = m_home->path();
        settings.customerCode = QStringLiteral("C1");
        settings.customerCodeVersion = QStringLiteral("01");
        // applyUpdates reads GoodsBase.pdb from this folder, which must exist before the file is
        // written.
        QDir().mkpath(settings.updateFolder());
        QVERIFY(writeGoodsFile(settings.updateFolder() + QStringLiteral("GoodsBase.pdb"),
                               {QStringLiteral("РТ-45.120;Колодка;ORSENTA;Тормоза;4"),
                                QStringLiteral("PT 45.121;Колодка;VELMOTT;Тормоза;4"),
                                QStringLiteral("0492 563 753;Свеча;KRONWELD;Тормоза;3")}));
        SilentProgress progress;
        const UpdateReport report = applyUpdates(*m_conn, settings, progress);
        QVERIFY2(progress.errors.isEmpty(), qPrintable(progress.errors.join(QLatin1Char('\n'))));
        QCOMPARE(ids(*m_conn, QStringLiteral("select count(*) from ITEMS")).value(0),
                 itemsFirst ? kNumbers.size() + 2 : 3);
        verifyIndexExact(*m_conn, kNumbers);
        // the triggers are back after a rebuild: a later insert is indexed
        m_conn->execute(QStringLiteral("insert into ITEMS (ID, NUM) values (1000, 'PT-45.5')"));
        QVERIFY(indexAnswer(*m_conn, QStringLiteral("PT455")).contains(1000));
        verifyIndexExact(*m_conn, kNumbers);
    }

    // Leaving the scope without commit or finish rolls the load back. The five index objects must
    // still exist, and fill() afterwards must be indexed by them.
    void bulkLoadRolledBackKeepsTheTriggers() {
        {
            db::Transaction tr(*m_conn);
            db::NumberIndexBulkLoad load(*m_conn);
            m_conn->execute(QStringLiteral("insert into ITEMS (ID, NUM) values (1, 'AB-123')"));
        }
        QCOMPARE(indexObjects(*m_conn).size(), 5);
        fill();
        verifyIndexExact(*m_conn);
    }

    // An older catalogue gets the index once, in one transaction, with progress; the result is the same as
    // a fresh catalogue's.
    void upgradeBuildsTheIndex() {
        // Captured before the downgrade, so the upgraded objects can be compared with a fresh
        // catalogue's statement by statement.
        const QMap<QString, QString> fresh = indexObjects(*m_conn);
        makePreviousVersion(*m_conn);
        // 500 rows with IDs 3, 6, … 1500, so rowids are sparse and the rebuild must keep each
        // item's own ID.
        for (int i = 1; i <= 500; ++i)
            m_conn->execute(QStringLiteral("insert into ITEMS (ID, NUM) values (:ID, :NUM)"),
                            {{QStringLiteral("ID"), i * 3},
                             {QStringLiteral("NUM"), QStringLiteral("рт-%1.%2").arg(i).arg(i % 7)}});
        QVERIFY(indexObjects(*m_conn).isEmpty());
        QList<int> percents;
        // The callback records each reported percent. The checks below expect more than two
        // reports, ending at 100 and never going down.
        db::requireCurrentSchema(*m_conn, [&](int p) { percents << p; });
        QCOMPARE(db::schemaVersion(*m_conn), db::kSchemaVersion);
        QCOMPARE(indexObjects(*m_conn), fresh);
        QCOMPARE(
            m_conn->scalar(QStringLiteral("select count(*) from sqlite_master where name='DESCRS_DESCR'"))
                .toInt(),
            1);
        QVERIFY(percents.size() > 2);
        QCOMPARE(percents.last(), 100);
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        verifyIndexExact(*m_conn);
        // once only
        percents.clear();
        // At the current version the call does no work and reports no progress.
        db::requireCurrentSchema(*m_conn, [&](int p) { percents << p; });
        QVERIFY(percents.isEmpty());
    }

    void upgradeFailureLeavesThePreviousVersion() {
        makePreviousVersion(*m_conn);
        m_conn->execute(QStringLiteral("insert into ITEMS (ID, NUM) values (1, 'AB-1')"));
        // an object in the way makes the upgrade fail half-way
        m_conn->execScript(QStringLiteral("CREATE TABLE ITEMS_NUM_KEY_SOURCE (x)"));
        QVERIFY_THROWS_EXCEPTION(db::Error, db::requireCurrentSchema(*m_conn));
        // Version 1 and no index objects show that the steps done before the failure were rolled
        // back too.
        QCOMPARE(db::schemaVersion(*m_conn), 1);
        QVERIFY(indexObjects(*m_conn).isEmpty());
    }

    // The number order in memory follows every change to the numbers of ITEMS, whichever connection wrote:
    // the caller's current() brings it up from the log at once, and a change elsewhere in ITEMS keeps it.
    void orderFollowsNumberChanges_data() {
        // write is the statement, changed says whether the stamp must move, and thisConnection
        // picks the connection that writes.
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("thisConnection");
        QTest::newRow("item added") << "insert into ITEMS (ID, NUM) values (100, 'QQ-777')" << true << false;
        QTest::newRow("item removed") << "delete from ITEMS where ID = 3" << true << false;
        QTest::newRow("number changed") << "update ITEMS set NUM = 'ZZ-1' where ID = 2" << true << false;
        QTest::newRow("number changed here") << "update ITEMS set NUM = 'ZZ-1' where ID = 2" << true << true;
        QTest::newRow("number emptied") << "update ITEMS set NUM = null where ID = 6" << true << true;
        QTest::newRow("id changed") << "update ITEMS set ID = 200 where ID = 4" << true << false;
        QTest::newRow("item replaced")
            << "insert or replace into ITEMS (ID, NUM) values (5, 'x')" << true << false;
        // Non-number columns, another table, and an update matching no row must all leave the
        // stamp where it was.
        QTest::newRow("description") << "update ITEMS set DESCR = 'Фильтр', CID = 7 where ID = 2" << false
                                     << false;
        QTest::newRow("price list") << "insert into OUR_ITEMS (ID, PRICE) values (1, 10.5)" << false << false;
        QTest::newRow("no row matched") << "update ITEMS set NUM = 'A' where ID = 999" << false << false;
    }
    void orderFollowsNumberChanges() {
        QFETCH(QString, write);
        QFETCH(bool, changed);
        QFETCH(bool, thisConnection);
        fill();
        NumberOrder order(m_home->dbPath());
        // The first current() has no snapshot yet; wait() lets the read finish, after which
        // current() has one.
        QVERIFY(!order.current(*m_conn));
        order.wait();
        const qint64 stamp = order.current(*m_conn)->stamp;

        db::Connection other;
        other.open(m_home->dbPath());
        (thisConnection ? *m_conn : other).execute(write);
        // The stamp read from the database moves exactly when the numbers changed.
        QCOMPARE(NumberOrder::stamp(*m_conn) != stamp, changed);
        // No wait here: the snapshot must be brought up from the log by this call.
        const auto kept = order.current(*m_conn);
        QVERIFY(kept);
        verifyAsFreshRead(*m_conn, *kept);
    }

    // Rounds of additions (runs of neighbours included), renumberings, removals and new ids, written by this
    // connection and by another one, each brought up from the log on the caller's thread; a round larger
    // than that goes to the worker, which still reads only the log. The order then equals a fresh read.
    void orderFromTheLogEqualsAFreshRead() {
        CatalogueBuilder b(*m_conn);
        quint32 seed = 7;
        for (int id = 1; id <= 300; ++id)
            b.item(id, sampleNumber(seed), QStringLiteral("ORSENTA"));
        NumberOrder order(m_home->dbPath());
        // Starts the first read, which wait() then lets finish.
        order.current(*m_conn);
        order.wait();
        QVERIFY(order.current(*m_conn));

        db::Connection other;
        other.open(m_home->dbPath());
        int nextId = 1000;
        // A null sampled number becomes a null QVariant, written as SQL NULL.
        const auto numberOf = [&](const QString& num) { return num.isNull() ? QVariant() : QVariant(num); };
        for (int round = 0; round < 5; ++round) {
            // Even rounds write through the other connection, odd rounds through this one.
            db::Connection& writer = round % 2 == 0 ? other : *m_conn;
            // Only the last round adds more rows than kChangesInPlace, as the check after the
            // commit expects.
            const int added = round == 4 ? 300 : 40;
            {
                db::Transaction tr(writer);
                // Zero-padded numbers AB-5.000, AB-5.001, … sort next to each other, so the whole
                // run falls into one gap of the order.
                for (int i = 0; i < added; ++i) // neighbours in the order: one gap shared
                    writer.execute(
                        QStringLiteral("insert into ITEMS (ID, NUM) values (:ID, :NUM)"),
                        {{QStringLiteral("ID"), nextId++},
                         {QStringLiteral("NUM"), QStringLiteral("AB-5.%1").arg(i, 3, 10, QLatin1Char('0'))}});
                for (int i = 0; i < 12; ++i) {
                    writer.execute(QStringLiteral("insert into ITEMS (ID, NUM) values (:ID, :NUM)"),
                                   {{QStringLiteral("ID"), nextId++},
                                    {QStringLiteral("NUM"), numberOf(sampleNumber(seed))}});
                    // The target is one of the original IDs 1 to 300 and may already be deleted,
                    // in which case no row matches.
                    writer.execute(QStringLiteral("update ITEMS set NUM = :NUM where ID = :ID"),
                                   {{QStringLiteral("ID"), int(seed % 300) + 1},
                                    {QStringLiteral("NUM"), numberOf(sampleNumber(seed))}});
                    // int(seed >> 7) % 300 + 1 is again an original ID, possibly one already gone.
                    writer.execute(QStringLiteral("delete from ITEMS where ID = :ID"),
                                   {{QStringLiteral("ID"), int(seed >> 7) % 300 + 1}});
                }
                // Renumbering the largest and then the smallest ID gives log entries where an item
                // moves to a new ID.
                writer.execute(
                    QStringLiteral("update ITEMS set ID = :NEW where ID = (select max(ID) from ITEMS)"),
                    {{QStringLiteral("NEW"), nextId++}});
                writer.execute(
                    QStringLiteral("update ITEMS set ID = :NEW where ID = (select min(ID) from ITEMS)"),
                    {{QStringLiteral("NEW"), nextId++}});
                tr.commit();
            }
            auto kept = order.current(*m_conn);
            // current() returns no snapshot exactly when the round's additions exceed
            // kChangesInPlace. The worker then brings it up, and wait() is needed before reading
            // it.
            QCOMPARE(!kept, added > NumberOrder::kChangesInPlace);
            if (!kept) {
                order.wait();
                kept = order.current(*m_conn);
                QVERIFY(kept);
            }
            verifyAsFreshRead(*m_conn, *kept);
        }
    }

    // The log cannot bring a snapshot up past a bulk load or a trimmed stretch: the snapshot stays as it was
    // and the order is read anew.
    void orderReadAnewWithoutTheLog_data() {
        QTest::addColumn<bool>("bulkLoad");
        QTest::newRow("bulk load") << true;
        QTest::newRow("log trimmed") << false;
    }
    void orderReadAnewWithoutTheLog() {
        QFETCH(bool, bulkLoad);
        fill();
        // Read directly, without a NumberOrder; before keeps its order to show later that a failed
        // update left it untouched.
        auto snapshot = NumberOrder::read(*m_conn);
        const auto before = listed(*snapshot);
        // An ordinary logged change before the stretch the log cannot bridge.
        m_conn->execute(QStringLiteral("insert into ITEMS (ID, NUM) values (60, 'KV-1')"));
        if (bulkLoad) {
            db::Transaction tr(*m_conn);
            db::NumberIndexBulkLoad load(*m_conn);
            m_conn->execute(QStringLiteral("insert into ITEMS (ID, NUM) values (61, 'KV-2')"));
            load.finish();
            tr.commit();
        } else {
            m_conn->execute(QStringLiteral("insert into ITEMS (ID, NUM) values (61, 'KV-2')"));
            // Deletes the first log entry after the snapshot, the insert of ID 60, leaving a gap
            // in the log.
            m_conn->execute(QStringLiteral("delete from ITEMS_NUM_LOG where STAMP = (select min(STAMP) from "
                                           "ITEMS_NUM_LOG where STAMP > :S)"),
                            {{QStringLiteral("S"), snapshot->stamp}});
        }
        // A logged change after the gap; the log alone still cannot reach it from the snapshot.
        m_conn->execute(QStringLiteral("insert into ITEMS (ID, NUM) values (62, 'KV-3')"));
        // The update by the log fails, and the next line shows that the snapshot's order did not
        // change.
        QVERIFY(!NumberOrder::update(*m_conn, *snapshot, NumberOrder::kChangesByLog));
        QCOMPARE(listed(*snapshot), before);

        // A new NumberOrder has to read the order anew, and the result must still equal a fresh
        // read.
        NumberOrder order(m_home->dbPath());
        order.current(*m_conn);
        order.wait();
        const auto kept = order.current(*m_conn);
        QVERIFY(kept);
        verifyAsFreshRead(*m_conn, *kept);
    }

    // A bulk load counts one change for all its rows, and leaves the counter's triggers in place.
    void bulkLoadCountsOnce() {
        fill();
        const qint64 before = db::numberChangeCount(*m_conn);
        // Kept to show that the bulk load restores the counter's objects exactly.
        const QMap<QString, QString> objects = versionFourObjects(*m_conn);
        {
            db::Transaction tr(*m_conn);
            db::NumberIndexBulkLoad load(*m_conn);
            for (int id = 50; id < 60; ++id)
                m_conn->execute(QStringLiteral("insert into ITEMS (ID, NUM) values (:ID, 'BULK-' || :ID)"),
                                {{QStringLiteral("ID"), id}});
            // Inside the load the ten inserts have not moved the counter; finish() adds the one
            // change.
            QCOMPARE(db::numberChangeCount(*m_conn), before);
            load.finish();
            tr.commit();
        }
        QCOMPARE(db::numberChangeCount(*m_conn), before + 1);
        QCOMPARE(versionFourObjects(*m_conn), objects);
        // After the load a plain delete counts one more, so the counter's triggers work again.
        m_conn->execute(QStringLiteral("delete from ITEMS where ID = 50"));
        QCOMPARE(db::numberChangeCount(*m_conn), before + 2);
        verifyIndexExact(*m_conn);
    }

    // A catalogue of version 3 gets the counter and UPDPENDING as a fresh one has them; pending files that a
    // pass recorded stay.
    void upgradeFromVersionThree_data() {
        QTest::addColumn<bool>("passLeftPendingFiles");
        QTest::newRow("no pass yet") << false;
        QTest::newRow("pending files") << true;
    }
    void upgradeFromVersionThree() {
        QFETCH(bool, passLeftPendingFiles);
        fill();
        const QMap<QString, QString> fresh = versionFourObjects(*m_conn);
        QCOMPARE(fresh.size(), 7);
        makeVersionThree(*m_conn, passLeftPendingFiles);
        QCOMPARE(db::schemaVersion(*m_conn), 3);
        // Without the counter table, reading the count throws db::Error.
        QVERIFY_THROWS_EXCEPTION(db::Error, db::numberChangeCount(*m_conn));

        db::requireCurrentSchema(*m_conn);
        QCOMPARE(db::schemaVersion(*m_conn), db::kSchemaVersion);
        QCOMPARE(versionFourObjects(*m_conn), fresh);
        // The pending file's row survives the upgrade when UPDPENDING existed; otherwise the table
        // is created empty.
        QCOMPARE(ids(*m_conn, QStringLiteral("select count(*) from UPDPENDING")),
                 QList<int>{passLeftPendingFiles ? 1 : 0});
        const qint64 before = db::numberChangeCount(*m_conn);
        m_conn->execute(QStringLiteral("update ITEMS set NUM = 'NEW-1' where ID = 1"));
        QCOMPARE(db::numberChangeCount(*m_conn), before + 1);
    }

    // A catalogue of version 6 counts without a log: the upgrade adds the log and its triggers as a fresh
    // catalogue has them, and the next change is logged.
    void upgradeFromVersionSix() {
        fill();
        const QMap<QString, QString> fresh = versionFourObjects(*m_conn);
        // Version 6 is imitated by removing the log and replacing the counter's triggers with ones
        // that only add one to COUNTER.
        m_conn->execScript(
            QStringLiteral("DROP TABLE ITEMS_NUM_LOG; DROP TRIGGER ITEMS_NUM_CHANGES_INSERT; DROP TRIGGER "
                           "ITEMS_NUM_CHANGES_DELETE; "
                           "DROP TRIGGER ITEMS_NUM_CHANGES_UPDATE; "
                           "CREATE TRIGGER ITEMS_NUM_CHANGES_INSERT AFTER INSERT ON ITEMS BEGIN "
                           "UPDATE ITEMS_NUM_CHANGES SET COUNTER = COUNTER + 1; END; "
                           "CREATE TRIGGER ITEMS_NUM_CHANGES_DELETE AFTER DELETE ON ITEMS BEGIN "
                           "UPDATE ITEMS_NUM_CHANGES SET COUNTER = COUNTER + 1; END; "
                           "CREATE TRIGGER ITEMS_NUM_CHANGES_UPDATE AFTER UPDATE OF ID, NUM ON ITEMS BEGIN "
                           "UPDATE ITEMS_NUM_CHANGES SET COUNTER = COUNTER + 1; END; "
                           "UPDATE meta SET value='6' WHERE key='schema_version';"));
        db::requireCurrentSchema(*m_conn);
        QCOMPARE(db::schemaVersion(*m_conn), db::kSchemaVersion);
        QCOMPARE(versionFourObjects(*m_conn), fresh);
        m_conn->execute(QStringLiteral("update ITEMS set ID = 40 where ID = 1"));
        // The ID change is logged under the old ID 1 with NEW_ID 40 and the counter's current
        // value as its STAMP.
        QCOMPARE(
            ids(*m_conn, QStringLiteral("select NEW_ID from ITEMS_NUM_LOG where ID = 1 and STAMP = (select "
                                        "COUNTER from ITEMS_NUM_CHANGES)")),
            QList<int>{40});
    }

    // The command-line tool opens an older catalogue through the same upgrade and then finds by key.
    void cliUpgradesAndSearches() {
        fill();
        makePreviousVersion(*m_conn);
        // The connection is closed before the command-line tool opens the database.
        m_conn.reset();
        const CliResult r = runCli(
            m_home->path(), {QStringLiteral("search"), QStringLiteral("pt45"), QStringLiteral("--tsv")});
        QCOMPARE(r.code, 0);
        // One tab-separated line for item 1; the lower-case Latin query matched its Cyrillic
        // number.
        QCOMPARE(r.out, QStringLiteral("1\tРТ-45.120\tORSENTA\t0\n"));
        // The upgrade's progress goes to stderr and must reach 100%.
        QVERIFY(r.err.contains(QStringLiteral("100%")));
    }
};

// Runs the test class without a GUI application. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstNumberIndex)
#include "tst_numberindex.moc"
