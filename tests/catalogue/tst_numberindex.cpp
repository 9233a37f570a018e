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
#include <set>

namespace {

class SilentProgress : public UpdateProgress {
public:
    void setStageText(const QString&, bool) override {}
    void setFilePercent(int) override {}
    void setPassPercent(int) override {}
    void showError(const QString& text, const QString&) override { errors << text; }
    QStringList errors;
};

QList<int> ids(db::Connection& conn, const QString& sql, const QVariantMap& params = {}) {
    db::Query q(conn, sql);
    for (auto [k, v] : params.asKeyValueRange())
        q.setParam(k, v);
    q.open();
    QList<int> out;
    for (; !q.eof(); q.next())
        out << q.field(0).asInt();
    return out;
}

QList<int> indexAnswer(db::Connection& conn, const QString& key) {
    return ids(conn,
               QStringLiteral("select rowid from ITEMS_NUM_KEY where ITEMS_NUM_KEY match :P order by rowid"),
               {{QStringLiteral("P"), db::numberKeyPhrase(key)}});
}

// The keys of every item, computed here rather than by the database.
std::map<int, QString> itemKeys(db::Connection& conn) {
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
    QVERIFY(db::numberIndexIsExact(conn));
    const std::map<int, QString> keys = itemKeys(conn);
    std::set<QString> probes;
    QStringList sources;
    for (const auto& [id, key] : keys)
        sources << key;
    for (const QString& n : extraNumbers)
        sources << db::numberKey(n);
    for (const QString& key : sources) {
        for (int from = 0; from + db::kNumberKeyMinLength <= key.size(); ++from)
            for (int len = db::kNumberKeyMinLength; from + len <= key.size(); ++len)
                probes.insert(key.mid(from, len));
    }
    QVERIFY(!probes.empty());
    for (const QString& probe : probes) {
        QList<int> expected;
        for (const auto& [id, key] : keys)
            if (key.contains(probe))
                expected << id;
        QCOMPARE(indexAnswer(conn, probe), expected);
    }
}

QString squeezed(QString sql) {
    sql.remove(QRegularExpression(QStringLiteral("\\s+")));
    return sql;
}

// name -> statement of the index's objects (view, table, triggers).
QMap<QString, QString> indexObjects(db::Connection& conn) {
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
    conn.execScript(QStringLiteral("DROP INDEX DESCRS_DESCR; "
                                   "DROP TRIGGER ITEMS_NUM_KEY_INSERT; DROP TRIGGER ITEMS_NUM_KEY_DELETE; "
                                   "DROP TRIGGER ITEMS_NUM_KEY_UPDATE; DROP TABLE ITEMS_NUM_KEY; "
                                   "DROP VIEW ITEMS_NUM_KEY_SOURCE; "
                                   "UPDATE meta SET value='1' WHERE key='schema_version';"));
}

// name -> statement of the objects of schema version 4: the numbers' change counter and its triggers, and
// the files pending a refill.
QMap<QString, QString> versionFourObjects(db::Connection& conn) {
    db::Query q(conn,
                QStringLiteral("select name, sql from sqlite_master where name like 'ITEMS_NUM_CHANGES%' "
                               "or name = 'UPDPENDING' order by name"));
    q.open();
    QMap<QString, QString> out;
    for (; !q.eof(); q.next())
        out.insert(q.field(0).asString(), squeezed(q.field(1).asString()));
    return out;
}

// A catalogue of version 3: no change counter; UPDPENDING only where an update pass had created it.
void makeVersionThree(db::Connection& conn, bool passLeftPendingFiles) {
    conn.execScript(
        QStringLiteral("DROP TRIGGER ITEMS_NUM_CHANGES_INSERT; DROP TRIGGER ITEMS_NUM_CHANGES_DELETE; "
                       "DROP TRIGGER ITEMS_NUM_CHANGES_UPDATE; DROP TABLE ITEMS_NUM_CHANGES; "
                       "DROP TABLE UPDPENDING; "
                       "UPDATE meta SET value='3' WHERE key='schema_version';"));
    if (passLeftPendingFiles)
        conn.execScript(QStringLiteral("CREATE TABLE UPDPENDING (FNAME TEXT PRIMARY KEY); "
                                       "INSERT INTO UPDPENDING VALUES ('Price.pdb');"));
}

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

const QStringList kNumbers = {QStringLiteral("РТ-45.120"),    QStringLiteral("0 492 563 753"),
                              QStringLiteral("0492-563-754"), QStringLiteral("KV-1234"),
                              QStringLiteral("kv 1234-a"),    QStringLiteral("ST12987"),
                              QStringLiteral("жбд/77"),       QStringLiteral("x")};

} // namespace

class TstNumberIndex : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<db::Connection> m_conn;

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
        m_conn.reset();
        m_home.reset();
    }

    void freshCatalogueHasTheIndex() {
        QCOMPARE(db::schemaVersion(*m_conn), db::kSchemaVersion);
        QCOMPARE(indexObjects(*m_conn).keys(),
                 QStringList({"ITEMS_NUM_KEY", "ITEMS_NUM_KEY_DELETE", "ITEMS_NUM_KEY_INSERT",
                              "ITEMS_NUM_KEY_SOURCE", "ITEMS_NUM_KEY_UPDATE"}));
        fill();
        verifyIndexExact(*m_conn);
        QCOMPARE(indexAnswer(*m_conn, QStringLiteral("PT45")), QList<int>{1});
        QCOMPARE(indexAnswer(*m_conn, QStringLiteral("0492563")), QList<int>({2, 3}));
    }

    // Statements of every kind on ITEMS, as the editors and imports write them.
    void keptByStatements_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("number changed") << "update ITEMS set NUM='AB-999' where ID=4";
        QTest::newRow("number emptied") << "update ITEMS set NUM=NULL where ID=2";
        QTest::newRow("number set where there was none")
            << "update ITEMS set NUM=NULL where ID=2; update ITEMS set NUM='0 492 000' where ID=2";
        QTest::newRow("key changed") << "update ITEMS set ID=100 where ID=1";
        QTest::newRow("other columns") << "update ITEMS set PROD_NAME='VELMOTT', DESCR='x'";
        QTest::newRow("one deleted") << "delete from ITEMS where ID=3";
        QTest::newRow("all deleted") << "delete from ITEMS";
        QTest::newRow("replaced") << "insert or replace into ITEMS (ID, NUM) values (5, 'PT-45.999')";
        QTest::newRow("inserted, then rolled back")
            << "begin; insert into ITEMS (ID, NUM) values (50, 'ZZZ-1'); rollback";
    }
    void keptByStatements() {
        QFETCH(QString, sql);
        fill();
        m_conn->execScript(sql);
        verifyIndexExact(*m_conn, kNumbers + QStringList{QStringLiteral("ZZZ-1")});
    }

    void keptByCrossReferenceWrites() {
        fill();
        int id = 0;
        QCOMPARE(addItem(*m_conn, QStringLiteral("VELMOTT"), QStringLiteral("рт 45-777"), id), 2);
        QCOMPARE(id, kNumbers.size() + 1);
        QCOMPARE(addItem(*m_conn, QStringLiteral("VELMOTT"), QStringLiteral("KV-1234"), id), 1);
        verifyIndexExact(*m_conn);
        QCOMPARE(indexAnswer(*m_conn, QStringLiteral("PT45")), QList<int>({1, int(kNumbers.size()) + 1}));
    }

    // A goods file with fewer lines than items is written row by row through the triggers; one with more
    // lines rebuilds the index once.
    void keptByTheGoodsStep_data() {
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
        const QMap<QString, QString> fresh = indexObjects(*m_conn);
        makePreviousVersion(*m_conn);
        for (int i = 1; i <= 500; ++i)
            m_conn->execute(QStringLiteral("insert into ITEMS (ID, NUM) values (:ID, :NUM)"),
                            {{QStringLiteral("ID"), i * 3},
                             {QStringLiteral("NUM"), QStringLiteral("рт-%1.%2").arg(i).arg(i % 7)}});
        QVERIFY(indexObjects(*m_conn).isEmpty());
        QList<int> percents;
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
        db::requireCurrentSchema(*m_conn, [&](int p) { percents << p; });
        QVERIFY(percents.isEmpty());
    }

    void upgradeFailureLeavesThePreviousVersion() {
        makePreviousVersion(*m_conn);
        m_conn->execute(QStringLiteral("insert into ITEMS (ID, NUM) values (1, 'AB-1')"));
        // an object in the way makes the upgrade fail half-way
        m_conn->execScript(QStringLiteral("CREATE TABLE ITEMS_NUM_KEY_SOURCE (x)"));
        QVERIFY_THROWS_EXCEPTION(db::Error, db::requireCurrentSchema(*m_conn));
        QCOMPARE(db::schemaVersion(*m_conn), 1);
        QVERIFY(indexObjects(*m_conn).isEmpty());
    }

    // The number order in memory is current exactly while nobody changed the numbers of ITEMS, whichever
    // connection wrote.
    void orderStaleAfterNumberChanges_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("stale");
        QTest::newRow("item added") << "insert into ITEMS (ID, NUM) values (100, 'QQ-777')" << true;
        QTest::newRow("item removed") << "delete from ITEMS where ID = 3" << true;
        QTest::newRow("number changed") << "update ITEMS set NUM = 'ZZ-1' where ID = 2" << true;
        QTest::newRow("id changed") << "update ITEMS set ID = 200 where ID = 4" << true;
        QTest::newRow("item replaced") << "insert or replace into ITEMS (ID, NUM) values (5, 'x')" << true;
        QTest::newRow("description") << "update ITEMS set DESCR = 'Фильтр', CID = 7 where ID = 2" << false;
        QTest::newRow("price list") << "insert into OUR_ITEMS (ID, PRICE) values (1, 10.5)" << false;
        QTest::newRow("no row matched") << "update ITEMS set NUM = 'A' where ID = 999" << false;
    }
    void orderStaleAfterNumberChanges() {
        QFETCH(QString, write);
        QFETCH(bool, stale);
        fill();
        NumberOrder order(m_home->dbPath());
        QVERIFY(!order.current(*m_conn));
        order.wait();
        const auto snapshot = order.current(*m_conn);
        QVERIFY(snapshot);
        QCOMPARE(snapshot->items, qint64(kNumbers.size()));

        db::Connection other;
        other.open(m_home->dbPath());
        other.execute(write);
        QCOMPARE(!order.current(*m_conn), stale);
        QCOMPARE(NumberOrder::stamp(*m_conn) != snapshot->stamp, stale);
    }

    // A bulk load counts one change for all its rows, and leaves the counter's triggers in place.
    void bulkLoadCountsOnce() {
        fill();
        const qint64 before = db::numberChangeCount(*m_conn);
        const QMap<QString, QString> objects = versionFourObjects(*m_conn);
        {
            db::Transaction tr(*m_conn);
            db::NumberIndexBulkLoad load(*m_conn);
            for (int id = 50; id < 60; ++id)
                m_conn->execute(QStringLiteral("insert into ITEMS (ID, NUM) values (:ID, 'BULK-' || :ID)"),
                                {{QStringLiteral("ID"), id}});
            QCOMPARE(db::numberChangeCount(*m_conn), before);
            load.finish();
            tr.commit();
        }
        QCOMPARE(db::numberChangeCount(*m_conn), before + 1);
        QCOMPARE(versionFourObjects(*m_conn), objects);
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
        QCOMPARE(fresh.size(), 5);
        makeVersionThree(*m_conn, passLeftPendingFiles);
        QCOMPARE(db::schemaVersion(*m_conn), 3);
        QVERIFY_THROWS_EXCEPTION(db::Error, db::numberChangeCount(*m_conn));

        db::requireCurrentSchema(*m_conn);
        QCOMPARE(db::schemaVersion(*m_conn), db::kSchemaVersion);
        QCOMPARE(versionFourObjects(*m_conn), fresh);
        QCOMPARE(ids(*m_conn, QStringLiteral("select count(*) from UPDPENDING")),
                 QList<int>{passLeftPendingFiles ? 1 : 0});
        const qint64 before = db::numberChangeCount(*m_conn);
        m_conn->execute(QStringLiteral("update ITEMS set NUM = 'NEW-1' where ID = 1"));
        QCOMPARE(db::numberChangeCount(*m_conn), before + 1);
    }

    // The command-line tool opens an older catalogue through the same upgrade and then finds by key.
    void cliUpgradesAndSearches() {
        fill();
        makePreviousVersion(*m_conn);
        m_conn.reset();
        const CliResult r = runCli(
            m_home->path(), {QStringLiteral("search"), QStringLiteral("pt45"), QStringLiteral("--tsv")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("1\tРТ-45.120\tORSENTA\t0\n"));
        QVERIFY(r.err.contains(QStringLiteral("100%")));
    }
};

QTEST_GUILESS_MAIN(TstNumberIndex)
#include "tst_numberindex.moc"
