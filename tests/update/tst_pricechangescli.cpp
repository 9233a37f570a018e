/*
 * Checks the price-changes command end to end through runCli. initTestCase runs init, writes a
 * goods file and a price file, and applies them. It then applies a second price file with a later
 * listing time. The other slots read the changes that pass recorded: as TSV, as a readable table,
 * filtered by --since, and with dates that must be refused. All slots share one TestHome, so each
 * one depends on both passes in initTestCase having succeeded.
 */
#include "support/CliRunner.h"
#include "support/TestHome.h"

#include "platform/text/Cp1251.h"
#include "update/UpdateFiles.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Windows-1251, CR LF, with the listing time given, so that each new file is applied.
bool writeAnsi(const QString& path, const QStringList& lines, const QDateTime& listed) {
    // QFile::open does not create folders, so the parent path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(toAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) <= 0)
        return false;
    f.close();
    // The date is set only after close, so the write cannot leave the file with the current time
    // instead.
    return setLocalFileDate(path, listed);
}

} // namespace

class TstPriceChangesCli : public QObject {
    Q_OBJECT

    TestHome m_home;

    QString prices() const { return m_home.filePath(QStringLiteral("FTPUpdate/GoodsBasePR.ppr")); }

private Q_SLOTS:
    // Two updates through the CLI: the second raises one price, lowers one, keeps one and prices a new item.
    void initTestCase() {
        QCOMPARE(runCli(m_home.path(), {QStringLiteral("init")}).code, 0);
        const QDateTime listed(QDate(2024, 3, 1), QTime(9, 0));
        QVERIFY(
            writeAnsi(m_home.filePath(QStringLiteral("FTPUpdate/GoodsBase.pdb")),
                      {"TR-001;Колодка тормозная;ORSENTA;Тормоза;2", "FL-7;Фильтр салона;VELMOTT;Фильтры;2",
                       "OIL-5;Масло;VELMOTT;Масла;2", "NEW-1;Новинка;ORSENTA;Тормоза;2"},
                      listed));
        // NEW-1 has no price in this first file.
        QVERIFY(writeAnsi(prices(), {"TR-001;1000", "FL-7;250.50", "OIL-5;80"}, listed));
        CliResult r = runCli(m_home.path(), {QStringLiteral("apply")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(
            writeAnsi(prices(), {"TR-001;1100", "FL-7;200.40", "OIL-5;80", "NEW-1;5"}, listed.addDays(1)));
        r = runCli(m_home.path(), {QStringLiteral("apply")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }

    void lastUpdateAsTsv() {
        const CliResult r = runCli(m_home.path(), {QStringLiteral("price-changes"), QStringLiteral("--tsv")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Only the rise and the fall produce rows: the unchanged OIL-5 and the first price for
        // NEW-1 are not listed.
        QCOMPARE(lines.size(), 2);
        // The date column holds the day the apply ran, not the listing date.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QVERIFY2(
            lines[0].startsWith(
                QStringLiteral("TR-001\tORSENTA\tКолодка тормозная\t1000.00\t1100.00\t+10.00\t") + today),
            qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(
                     QStringLiteral("FL-7\tVELMOTT\tФильтр салона\t250.50\t200.40\t-20.00\t") + today),
                 qPrintable(lines[1]));
    }

    void readableTableWithHeader() {
        const CliResult r = runCli(m_home.path(), {QStringLiteral("price-changes")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0],
                 QStringLiteral("Номер\tПроизводитель\tОписание\tСтарая цена\tНовая цена\t%\tДата"));
        // The readable form groups thousands with a space and uses a decimal comma.
        QVERIFY2(lines[1].contains(QStringLiteral("\t1 000,00\t1 100,00\t+10,00\t")), qPrintable(lines[1]));
    }

    void since_data() {
        QTest::addColumn<QString>("since");
        QTest::addColumn<int>("rows");
        QTest::newRow("today ISO") << QDate::currentDate().toString(Qt::ISODate) << 2;
        // The ISO form and the dd.MM.yyyy form are both accepted. Since the changes were recorded
        // today, tomorrow gives no rows.
        QTest::newRow("today Russian") << QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) << 2;
        QTest::newRow("tomorrow") << QDate::currentDate().addDays(1).toString(Qt::ISODate) << 0;
    }
    void since() {
        QFETCH(QString, since);
        QFETCH(int, rows);
        const CliResult r = runCli(m_home.path(), {QStringLiteral("price-changes"), QStringLiteral("--since"),
                                                   since, QStringLiteral("--tsv")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), rows);
    }

    void badDateIsRefused_data() {
        QTest::addColumn<QString>("since");
        // This date has a valid shape but names a day that does not exist.
        QTest::newRow("no such day") << "31.02.2024";
        QTest::newRow("words") << "вчера";
    }
    void badDateIsRefused() {
        QFETCH(QString, since);
        const CliResult r =
            runCli(m_home.path(), {QStringLiteral("price-changes"), QStringLiteral("--since"), since});
        // A bad --since gives exit code 2, and nothing is printed on the normal output.
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(QStringLiteral("Неверная дата в --since: «%1»").arg(since)),
                 qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TstPriceChangesCli)
#include "tst_pricechangescli.moc"
