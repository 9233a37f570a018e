/*
 * Drives ConversionWindow over a source database written into a temporary home, at the path of the
 * delivered database. One test checks the progress texts emitted while converting 4500 item rows
 * and one tree row, and the files left afterwards. Another checks that Esc and close() do not hide
 * the window before run() ends. The last checks that an unreadable source gives one error prompt
 * and leaves only the source file, still awaiting conversion.
 */
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/DatabaseConversion.h"
#include "platform/db/Connection.h"
#include "shell/ConversionWindow.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

// The conversion window at start, on real files in a temporary home.
class TstConversionWindow : public QObject {
    Q_OBJECT

    static void writeSource(const QString& path, const QString& script) {
        // Switching the journal back to DELETE last keeps stray journal files out of the DB
        // folder, whose full file list the tests compare.
        db::Connection conn;
        conn.open(path, true);
        conn.execScript(script);
        conn.execScript(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }

    static QStringList dbFiles(const TestHome& home) {
        return QDir(home.filePath(QStringLiteral("DB"))).entryList(QDir::Files, QDir::Name);
    }

private Q_SLOTS:
    void showsTablesAndCountsWhileConverting() {
        TestHome home;
        QString script = QStringLiteral("create table ITEMS (ID integer, NUM text, PROD_NAME text);");
        // The test expects progress counts at 2000, 4000 and 4500 among the texts this table
        // produces.
        for (int i = 1; i <= 4500; ++i)
            script += QStringLiteral("insert into ITEMS values (%1, 'N-%1', 'Алтера');").arg(i);
        script += QStringLiteral("create table ITREE (ID integer, PARENT_ID integer, ORD integer, NAME text);"
                                 "insert into ITREE values (1, 0, 1, 'Каталог');");
        writeSource(deliveredAccessDatabasePath(home.path()), script);
        ScriptedPrompts prompts;

        ConversionWindow window(home.path());
        QSignalSpy shown(&window, &ConversionWindow::progressShown);
        QSignalSpy finished(&window, &ConversionWindow::conversionFinished);
        window.start();
        QVERIFY(window.isVisible());
        QVERIFY(window.labelText().startsWith(QStringLiteral("Преобразование базы данных…")));
        // Either the signal arrives within 60 s or the window already reports finished, which
        // covers a signal emitted before wait() began.
        QVERIFY(finished.wait(60000) || window.isFinished());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(window.failure().isEmpty());

        QStringList texts;
        for (const QList<QVariant>& args : shown)
            texts << args.first().toString();
        const QString caption = QStringLiteral("Преобразование базы данных…\n");
        // Counts are formatted with the Russian locale, so the expected texts carry that locale's
        // group separator, as the window's own texts must.
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        const auto count = [&](int done, int total) {
            return caption + QStringLiteral("Таблица ITEMS: %1 из %2")
                                 .arg(russian.toString(done), russian.toString(total));
        };
        QVERIFY(texts.contains(caption + QStringLiteral("Таблица ITREE: чтение")));
        QVERIFY(texts.contains(caption + QStringLiteral("Таблица ITREE: 1 из 1")));
        QVERIFY2(texts.contains(count(2000, 4500)), qPrintable(texts.join(QLatin1Char(','))));
        QVERIFY(texts.contains(count(4000, 4500)));
        QVERIFY(texts.contains(count(4500, 4500)));
        // The index step at 100% is the final text, and the label must still show it after
        // finishing.
        QCOMPARE(texts.last(), caption + QStringLiteral("Построение индекса номеров: 100%"));
        QCOMPARE(window.labelText(), texts.last());
        QCOMPARE(prompts.count(), 0);
        // The converted database is written beside the source, which is kept.
        QCOMPARE(dbFiles(home), (QStringList{QStringLiteral("DataBase.db"), QStringLiteral("DataBase.mdb")}));
    }

    // Esc and the window's close button do not stop a conversion half-way.
    void cannotBeClosedWhileRunning() {
        TestHome home;
        writeSource(deliveredAccessDatabasePath(home.path()),
                    QStringLiteral("create table ITEMS (ID integer);"));
        ConversionWindow window(home.path());
        window.start();
        // Both attempts come before run(); the window must stay visible unless the conversion had
        // already ended.
        QTest::keyClick(&window, Qt::Key_Escape);
        window.close();
        QVERIFY(window.isVisible() || window.isFinished());
        // run() returns true on success, and the window is hidden by the time it returns.
        QVERIFY(window.run());
        QVERIFY(!window.isVisible());
        QVERIFY(QFileInfo::exists(home.dbPath()));
    }

    void failureIsReportedAndLeavesNoDatabase() {
        TestHome home;
        QFile f(deliveredAccessDatabasePath(home.path()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Writes 21 fixed bytes followed by 100 zero bytes, a file the converter must reject as
        // unreadable.
        f.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00\x00", 21) + QByteArray(100, '\0'));
        f.close();
        ScriptedPrompts prompts;

        ConversionWindow window(home.path());
        QVERIFY(!window.run());

        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        QCOMPARE(prompts.last().caption, QStringLiteral("Ошибка"));
        QVERIFY2(
            prompts.last().text.contains(QStringLiteral("не является базой данных Access или повреждён")),
            qPrintable(prompts.last().text));
        // No partial database is left, and the source still counts as awaiting conversion.
        QCOMPARE(dbFiles(home), QStringList{QStringLiteral("DataBase.mdb")});
        QVERIFY(deliveredDatabaseAwaitsConversion(home.path()));
    }
};

QTEST_MAIN(TstConversionWindow)
#include "tst_conversionwindow.moc"
