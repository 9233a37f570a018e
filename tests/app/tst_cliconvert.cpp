/*
 * Checks velotrix-cli convert and its refusals against a home that holds a delivered
 * DB/DataBase.mdb, running the real executable each time. deliver writes that file with two ITEMS
 * rows and one Exchange row. The success test converts it, follows the converted pair with
 * analogs, and shows that a second convert is refused. The data-driven refusals test sets up no
 * file, a damaged file or delivered tables, and checks the code, the message and that DataBase.db
 * never appears.
 */
#include "support/CliRunner.h"
#include "support/TestHome.h"

#include "platform/db/Connection.h"

#include <QFile>
#include <QtTest>

// velotrix-cli convert and init beside a delivered DB/DataBase.mdb, run as the real executable.
class TstCliConvert : public QObject {
    Q_OBJECT

    static QString mdb(const TestHome& home) { return home.filePath(QStringLiteral("DB/DataBase.mdb")); }

    static void deliver(const TestHome& home) {
        db::Connection conn;
        conn.open(mdb(home), true);
        // Item 10 is paired with item 11 through one Exchange row; the table names use mixed case
        // on purpose to check what convert does with them.
        conn.execScript(QStringLiteral("create table ITEMS (ID integer, NUM text, PROD_NAME text);"
                                       "insert into ITEMS values (10, 'KV-1', 'Алтера');"
                                       "insert into ITEMS values (11, 'KV-2', 'Бореал');"
                                       "create table Exchange (ID integer, IID_1 integer, IID_2 integer);"
                                       "insert into Exchange values (1, 10, 11);"
                                       "pragma journal_mode=delete;"));
    }

private Q_SLOTS:
    void convertsDeliveredDatabase() {
        TestHome home;
        deliver(home);
        CliResult r = runCli(home.path(), {QStringLiteral("convert")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The report counts two tables with their rows, and Exchange arrives under the lower-case
        // name exchange.
        QVERIFY2(r.out.contains(QStringLiteral("Перенесено таблиц: 2\n  ITEMS: 2\n  exchange: 1\n")),
                 qPrintable(r.out));
        r = runCli(home.path(), {QStringLiteral("analogs"), QStringLiteral("KV-1"), QStringLiteral("--tsv")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // After conversion, the delivered pair 10–11 shows up as a direct analog.
        QCOMPARE(r.out, QStringLiteral("direct\t11\tKV-2\tБореал\n"));
        // Once only.
        r = runCli(home.path(), {QStringLiteral("convert")});
        // DataBase.db now exists, so a second convert is refused with code 1.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("База данных уже существует")), qPrintable(r.err));
    }

    void refusals_data() {
        // "none" leaves the home bare, "tables" runs deliver, and "damaged" writes plain text in
        // place of the .mdb.
        QTest::addColumn<QString>("delivered"); // none, tables, damaged
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing delivered")
            << "none" << QStringList{"convert"} << 1 << "Нет поставленной базы данных";
        QTest::newRow("damaged") << "damaged" << QStringList{"convert"} << 1
                                 << "не является базой данных Access или повреждён";
        QTest::newRow("extra parameter")
            << "tables" << QStringList{"convert", "x.mdb"} << 2 << "Лишний параметр";
        // While an unconverted .mdb is present, init and init --demo refuse to create a new
        // catalogue and point to convert instead.
        QTest::newRow("init would hide it") << "tables" << QStringList{"init"} << 1 << "velotrix-cli convert";
        QTest::newRow("demo would hide it")
            << "tables" << QStringList{"init", "--demo", "--scale", "10"} << 1 << "velotrix-cli convert";
    }
    void refusals() {
        QFETCH(QString, delivered);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        TestHome home;
        if (delivered == QLatin1String("tables")) {
            deliver(home);
        } else if (delivered == QLatin1String("damaged")) {
            QFile f(mdb(home));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not an Access file at all");
        }
        const CliResult r = runCli(home.path(), args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // No refusal may leave a DataBase.db behind, which would block a later convert.
        QVERIFY(!QFile::exists(home.dbPath()));
    }
};

QTEST_GUILESS_MAIN(TstCliConvert)
#include "tst_cliconvert.moc"
