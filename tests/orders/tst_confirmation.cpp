/*
 * Tests applying distributor confirmation files to sent orders. Golden folders each pair a
 * confirmation file with the expected order and line state. Data-driven rows check how the header,
 * the lines and distributor-formatted numbers are parsed. Further tests cover the stored failure
 * record and check that a failing application changes nothing. OrderFixture opens a fresh
 * catalogue for each slot in init() and closes it in cleanup().
 */
#include "OrderFixture.h"

#include "orders/Confirmation.h"
#include "orders/OrderStore.h"

#include <QDir>
#include <QFile>

namespace {
// Every subfolder here becomes one data row of goldenFiles.
const QString kGolden = QStringLiteral(VELOTRIX_SOURCE_DIR "/tests/orders/golden/confirmations");
}

class TestConfirmation : public QObject, OrderFixture {
    Q_OBJECT

    // Order 5 (sent) holds both items numbered "АБ-100", "вг-200/1" and "ZZ-9"; order 6 (sent) one line.
    void storeSentOrders() {
        Basket basket;
        put(basket, 10, 2);
        put(basket, 11, 1);
        put(basket, 12, 12);
        put(basket, 13, 4);
        conn().execute(QStringLiteral("insert into ZAKAZ (ID, STATUS) values (4, 0)"));
        QCOMPARE(saveOrder(conn(), orderLinesOf(basket), OrderStatus::Sent), 5);
        basket.clear();
        put(basket, 10, 3);
        QCOMPARE(saveOrder(conn(), orderLinesOf(basket), OrderStatus::Sent), 6);
        conn().execute(QStringLiteral("delete from ZAKAZ where ID = 4"));
    }

    // Tab-joined rows of orders and lines, ordered by id, compared with golden files and with a
    // snapshot taken before a failing call.
    QStringList state() {
        QStringList out;
        for (const QString& r :
             rows(QStringLiteral("select ID, STATUS, NUM, SUM_CONF from ZAKAZ order by ID")))
            out << QStringLiteral("ZAKAZ\t") + r;
        for (const QString& r :
             rows(QStringLiteral("select ID_ZAKAZA, NUM, QTY, REALQTY, REALPRICE from TOV order by ID")))
            out << QStringLiteral("TOV\t") + r;
        return out;
    }

private Q_SLOTS:
    void init() { openCatalogue(); }
    void cleanup() { closeCatalogue(); }

    void goldenFiles_data() {
        QTest::addColumn<QString>("folder");
        for (const QString& name : QDir(kGolden).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QTest::newRow(name.toUtf8().constData()) << QDir(kGolden).filePath(name);
    }
    void goldenFiles() {
        QFETCH(QString, folder);
        storeSentOrders();
        QStringList actual;
        // A content error adds "ERROR" ahead of the state, so a golden file records both the
        // refusal and the state left behind. Any other error kind fails the test.
        try {
            applyConfirmationFile(conn(), QDir(folder).filePath(QStringLiteral("confirmation.prc")), 5);
        } catch (const ConfirmationError& e) {
            QCOMPARE(e.kind(), ConfirmationError::Kind::Content);
            actual << QStringLiteral("ERROR");
        }
        actual << state();
        QFile expected(QDir(folder).filePath(QStringLiteral("expected.txt")));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        QString wanted = QString::fromUtf8(expected.readAll());
        // Trailing line ends are dropped, so a golden file may end with any number of them.
        while (wanted.endsWith(QLatin1Char('\n')))
            wanted.chop(1);
        QCOMPARE(actual.join(QLatin1Char('\n')), wanted);
    }

    void parsing_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<double>("sum");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("skipped");
        QTest::newRow("letters in the number")
            << QByteArray("a;b;INV-7/b;10\n") << "INV-7/b" << 10.0 << 0 << 0;
        QTest::newRow("no line end") << QByteArray("a;b;1;2.5") << "1" << 2.5 << 0 << 0;
        QTest::newRow("quote in number")
            << QByteArray("a;b;O'Neil;1\nX;1;1;1") << "O'Neil;1" << 0.0 << 1 << 0;
        QTest::newRow("comma decimals")
            << QByteArray("a;b;1;12,5\nX;1,5;1;1\nY;1.5;2;1\n") << "1" << 12.5 << 2 << 0;
        // The header sum uses a no-break blank as its thousands separator, while the line uses
        // plain blanks in its fields.
        QTest::newRow("thousands with a no-break blank") << QByteArray("a;b;1;1\xA0"
                                                                       "234,5\nX;2 000;1 000;1\n")
                                                         << "1" << 1234.5 << 1 << 0;
        // A line with five fields is counted as skipped instead of failing the parse.
        QTest::newRow("five fields skipped") << QByteArray("a;b;1;1\nX;1;1;1;1\n") << "1" << 1.0 << 0 << 1;
    }
    void parsing() {
        QFETCH(QByteArray, text);
        const Confirmation c = parseConfirmation(text);
        QTEST(c.invoiceNumber, "invoice");
        QTEST(c.invoiceSum, "sum");
        QTEST(int(c.lines.size()), "lines");
        QTEST(c.skippedLines, "skipped");
    }

    void distributorNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("dot") << " 12.5 " << true << 12.5;
        QTest::newRow("comma") << "12,5" << true << 12.5;
        QTest::newRow("thousands") << "1 234 567,25" << true << 1234567.25;
        QTest::newRow("no-break thousands") << QStringLiteral("1\u00A0234.5") << true << 1234.5;
        QTest::newRow("negative") << "-3,5" << true << -3.5;
        QTest::newRow("no integer part") << ",5" << true << 0.5;
        // "12 34" fails because groups after the first must have three digits; "1.234,5" fails
        // because a dot and a comma cannot appear together.
        QTest::newRow("group of two") << "12 34" << false << 0.0;
        QTest::newRow("two marks") << "1.234,5" << false << 0.0;
        QTest::newRow("letters") << "12a" << false << 0.0;
        QTest::newRow("mark alone") << "," << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
    }
    void distributorNumbers() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        // The -1 sentinel checks that a failing read leaves the output untouched.
        double value = -1;
        QCOMPARE(readDistributorNumber(text, &value), ok);
        if (ok)
            QTEST(value, "value");
        else
            QCOMPARE(value, -1.0);
    }

    // A failure is recorded until the order's confirmation is applied or the order is deleted.
    void failureRecord() {
        storeSentOrders();
        recordConfirmationFailure(conn(), 5, QStringLiteral("s_5.prc"), QStringLiteral("first"));
        // A second record for the same order replaces the first. Applying the confirmation clears
        // only order 5's record, and deleting order 6 removes its record too.
        recordConfirmationFailure(conn(), 5, QStringLiteral("s_5.prc"), QStringLiteral("second"));
        recordConfirmationFailure(conn(), 6, QStringLiteral("s_6.prc"), QStringLiteral("other"));
        QCOMPARE(confirmationFailure(conn(), 5), QStringLiteral("second"));
        Confirmation c;
        c.invoiceNumber = QStringLiteral("7");
        applyConfirmation(conn(), c, 5);
        QCOMPARE(confirmationFailure(conn(), 5), QString());
        QCOMPARE(confirmationFailure(conn(), 6), QStringLiteral("other"));
        deleteOrders(conn(), {6});
        QCOMPARE(rows(QStringLiteral("select count(*) from CONFFAIL")), QStringList{"0"});
    }

    void badHeaders_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty file") << QByteArray();
        // A header with only two fields.
        QTest::newRow("two fields") << QByteArray("a;b\nX;1;1;1\n");
        QTest::newRow("total is no number") << QByteArray("a;b;1;1,5,5\n");
        QTest::newRow("a line's price is no number") << QByteArray("a;b;1;1\nX;1;1;1\nY;abc;1;1\n");
        QTest::newRow("a line's quantity is no number") << QByteArray("a;b;1;1\nX;1;1 0;1\n");
    }
    void badHeaders() {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(ConfirmationError, parseConfirmation(text));
    }

    // An invoice number longer than the column allows fails the whole application, not half of it.
    void failingStatementChangesNothing() {
        storeSentOrders();
        const QStringList before = state();
        Confirmation c;
        // Sixty digits exceed the column, and the database error must roll back every change,
        // including the line update.
        c.invoiceNumber = QString(60, QLatin1Char('9'));
        c.lines.push_back({QStringLiteral("ZZ-9"), 1, 1});
        QVERIFY_THROWS_EXCEPTION(db::Error, applyConfirmation(conn(), c, 5));
        QCOMPARE(state(), before);
    }
};

QTEST_GUILESS_MAIN(TestConfirmation)
#include "tst_confirmation.moc"
