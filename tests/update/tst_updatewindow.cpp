/*
 * Drives the update dialog end to end against a local update server fixture, checking its labels,
 * buttons, progress bars and the database it fills. Each test sets up an UpdateServerFixture with
 * a home directory and usually a started server, then builds a Catalogue over that home. It
 * creates the window, presses the start button and polls until a button re-enables, which marks
 * the end of the run. ScriptedPrompts collects the message boxes raised meanwhile, so each test
 * can assert their number, caption, icon and text. Database effects are read back through a
 * separate connection.
 */
#include "UpdateServerFixture.h"
#include "support/DialogDriver.h"
#include "support/ScriptedPrompts.h"

#include "catalogue/Catalogue.h"
#include "shell/MainWindow.h"
#include "shell/ShellWindows.h"
#include "update/ui/UpdateWindow.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

// Upper bound for each QTRY wait on a whole update run. A run that has not finished by then fails
// the test instead of hanging it.
constexpr int kRunTimeoutMs = 60000;

// Looks a widget up by objectName. findChild returns nullptr when no child matches, so a renamed
// widget makes the test dereference null rather than fail cleanly.
template <typename T> T* child(QWidget& w, const char* name) {
    return w.findChild<T*>(QString::fromLatin1(name));
}

// Opens its own connection to the catalogue database and counts UPDFILES rows. The tests read this
// as the number of files the pass applied: 7 for the demo set, 0 when the run stopped early.
int appliedFiles(const QString& dbPath) {
    db::Connection conn;
    conn.open(dbPath);
    return conn.scalar(QStringLiteral("select count(*) from UPDFILES")).toInt();
}

} // namespace

// Each slot builds its own fixture, catalogue and window, so no state carries over from one test
// to the next.
class TstUpdateWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pressing "Обновить данные" on the demo server: the files arrive, the pass applies them, the time shows.
    void runsToTheEnd() {
        UpdateServerFixture fx;
        QVERIFY(fx.initDemo());
        QVERIFY(fx.startServer());
        ScriptedPrompts prompts;
        Catalogue catalogue(fx.home.path());
        // Cleared first so that the check near the end proves the run itself set the flag.
        catalogue.listsDirty = false;
        std::unique_ptr<UpdateWindow> w = UpdateWindow::create(catalogue, nullptr);
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("TF_UpdateData"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Обновить данные"));
        // With no title-bar close button and Escape ignored during a run, RzBitBtn2 is the only
        // way out of the window.
        QVERIFY(!w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        w->show();
        auto* start = child<QPushButton>(*w, "RzBitBtn1");
        auto* close = child<QPushButton>(*w, "RzBitBtn2");
        auto* time = child<QLabel>(*w, "lblTime");
        QCOMPARE(start->text(), QStringLiteral("Обновить данные"));
        QCOMPARE(close->text(), QStringLiteral("Закрыть"));
        QCOMPARE(time->text(), QStringLiteral("Затрачено времени: 00:00:00"));
        // The elapsed-time label starts hidden and is shown only after a completed run.
        QVERIFY(time->isHidden());

        // The run proceeds while the event loop keeps turning, so both buttons are already
        // disabled right after the click and the end has to be polled for.
        start->click();
        QVERIFY(!start->isEnabled());
        QVERIFY(!close->isEnabled());
        // Escape would normally reject a QDialog. During a run the window must swallow it.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QVERIFY(w->isVisible()); // no closing while the run goes on
        // Close re-enabling is the signal that the run has ended, successfully or not.
        QTRY_VERIFY_WITH_TIMEOUT(close->isEnabled(), kRunTimeoutMs);

        // On failure, the message shows the text of the last unexpected prompt.
        QVERIFY2(prompts.count() == 0, prompts.count() ? qPrintable(prompts.last().text) : "");
        auto* lbl1 = child<QLabel>(*w, "lbl1");
        auto* lbl2 = child<QLabel>(*w, "lbl2");
        QCOMPARE(lbl1->text(), QStringLiteral("Загрузка файлов завершенна"));
        QVERIFY(lbl1->font().bold());
        QCOMPARE(lbl2->text(), QStringLiteral("Обновление завершенно."));
        QVERIFY(lbl2->font().bold());
        // After a successful run, each of the four download and apply bars ends at 100.
        for (const char* bar : {"RzPSCurrFTP", "RzPSAllFTP", "RzPSCurr", "RzPSAll"})
            QVERIFY2(child<QProgressBar>(*w, bar)->value() == 100, bar);
        QVERIFY(time->isVisible());
        QVERIFY(QRegularExpression(QStringLiteral("^Затрачено времени: \\d\\d:\\d\\d:\\d\\d$"))
                    .match(time->text())
                    .hasMatch());
        // On success the start button stays disabled, so a second run needs a new window. After a
        // connection failure it comes back, as connectionFailure shows.
        QVERIFY(!start->isEnabled()); // one run per opening
        QVERIFY(child<QLabel>(*w, "lblSkippedLines")->isHidden());
        QVERIFY(child<QLabel>(*w, "lblNothingNew")->isHidden());
        // The demo server set applies seven files.
        QCOMPARE(appliedFiles(fx.home.dbPath()), 7);
        // The run log is uploaded into the server's Log directory under the customer's file stem
        // with a .log suffix.
        QVERIFY(QFileInfo::exists(fx.serverPath(QStringLiteral("Log/")) + catalogue.customerFileStem +
                                  QStringLiteral(".log")));
        QVERIFY(catalogue.listsDirty);

        close->click();
        QVERIFY(!w->isVisible());
        // Closing through RzBitBtn2 accepts the dialog.
        QCOMPARE(w->result(), int(QDialog::Accepted));
    }

    // A second run over the same files applies nothing and says so beside the final text, which stays.
    void secondRunSaysNothingNew() {
        UpdateServerFixture fx;
        QVERIFY(fx.initDemo());
        QVERIFY(fx.startServer());
        ScriptedPrompts prompts;
        Catalogue catalogue(fx.home.path());
        // Two runs against the same catalogue, each in a fresh window. The second finds the same
        // files already applied.
        for (int run = 0; run < 2; ++run) {
            std::unique_ptr<UpdateWindow> w = UpdateWindow::create(catalogue, nullptr);
            QVERIFY(w);
            w->show();
            child<QPushButton>(*w, "RzBitBtn1")->click();
            QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(*w, "RzBitBtn2")->isEnabled(), kRunTimeoutMs);
            QCOMPARE(prompts.count(), 0);
            QCOMPARE(child<QLabel>(*w, "lbl2")->text(), QStringLiteral("Обновление завершенно."));
            auto* nothingNew = child<QLabel>(*w, "lblNothingNew");
            // The "nothing new" label appears only on the second pass, next to the unchanged final
            // text.
            QCOMPARE(nothingNew->isVisible(), run == 1);
            QCOMPARE(nothingNew->text(), QStringLiteral("Новых данных нет"));
            child<QPushButton>(*w, "RzBitBtn2")->click();
        }
        // The count is still 7 after both runs, so the second run added no duplicate UPDFILES
        // rows.
        QCOMPARE(appliedFiles(fx.home.dbPath()), 7);
    }

    // A server that refuses the run log: the files are applied and a warning says the log did not go.
    void refusedLogStillApplies() {
        UpdateServerFixture fx;
        QVERIFY(fx.initDemo());
        QVERIFY(fx.startServer());
        // Removing the server's Log directory makes the log upload fail, while the data files are
        // still served.
        QVERIFY(QDir(fx.serverPath(QStringLiteral("Log"))).removeRecursively());
        ScriptedPrompts prompts;
        Catalogue catalogue(fx.home.path());
        std::unique_ptr<UpdateWindow> w = UpdateWindow::create(catalogue, nullptr);
        QVERIFY(w);
        w->show();
        child<QPushButton>(*w, "RzBitBtn1")->click();
        QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(*w, "RzBitBtn2")->isEnabled(), kRunTimeoutMs);
        // The failed upload produces exactly one prompt, and it is a warning rather than an error.
        // The run still completes, which the applied count and visible time label confirm.
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Warning);
        QVERIFY2(prompts.last().text.contains(QStringLiteral("не отправлен на сервер")),
                 qPrintable(prompts.last().text));
        QCOMPARE(appliedFiles(fx.home.dbPath()), 7);
        QVERIFY(child<QLabel>(*w, "lblTime")->isVisible());
    }

    // The main window's update command opens the window modally and marks the database for compaction.
    void openedByTheMainWindow() {
        UpdateServerFixture fx;
        QVERIFY(fx.initDemo());
        ScriptedPrompts prompts;
        Catalogue catalogue(fx.home.path());
        MainWindow main(catalogue, standardShellWindows());
        main.show();
        // Waits until the main window reports it has started, so its initial child window exists
        // before counting.
        QVERIFY(QTest::qWaitFor([&main] { return main.started(); }, 10000));
        QString opened;
        qsizetype childrenDuringUpdate = -1;
        // Runs inside the dialog's modal loop. It records the name and modality and the number of
        // MDI children at that moment, then clicks close so the modal call returns. That is why
        // opened is already filled when trigger() comes back.
        onNextDialog<UpdateWindow>([&](UpdateWindow& d) {
            opened = d.objectName() + (d.isModal() ? QStringLiteral(" modal") : QString());
            childrenDuringUpdate = main.childList().size();
            d.findChild<QPushButton*>(QStringLiteral("RzBitBtn2"))->click();
        });
        QVERIFY(!main.compactOnExit());
        // Before the update there is one child, the price window checked at the end.
        QCOMPARE(main.childList().size(), 1);
        main.command(QStringLiteral("Act_Update"))->trigger();
        QCOMPARE(opened, QStringLiteral("TF_UpdateData modal"));
        QVERIFY(main.compactOnExit());
        // Every child is closed while the update runs; the price window comes back after it.
        QCOMPARE(childrenDuringUpdate, 0);
        QCOMPARE(main.childList().size(), 1);
        QCOMPARE(main.childList().first()->widget()->objectName(), QStringLiteral("TF_Price"));
    }

    // While a file arrives the one-second tick moves both download bars.
    void barsMoveWhileFetching() {
        UpdateServerFixture fx;
        // A home with only these parameter values and no demo data. The served files below are the
        // whole update.
        fx.initEmpty({{"POK_ART", "K7"}, {"POK_V", "2"}, {"BRANCH", "ODS"}});
        QStringList goods;
        // 12000 goods lines make the file large enough that, under the server's rate limit, it
        // takes several one-second ticks to arrive.
        for (int i = 0; i < 12000; ++i)
            goods << QStringLiteral("P-%1;Деталь номер %1;ORSENTA;Тормоза;2").arg(i);
        QVERIFY(fx.serve(QStringLiteral("GoodsBase.pdb"), goods));
        QVERIFY(fx.serve(QStringLiteral("Tree.pct"), {QStringLiteral("2;0;1;Тормоза")}));
        // About three seconds for the goods file.
        QVERIFY(
            fx.startServer(QStringLiteral("q7Hn3wZa"), {QStringLiteral("--rate"), QStringLiteral("150000")}));
        ScriptedPrompts prompts;
        Catalogue catalogue(fx.home.path());
        std::unique_ptr<UpdateWindow> w = UpdateWindow::create(catalogue, nullptr);
        w->show();
        // Every value each download bar takes during the run is recorded in order.
        QList<int> file, all;
        connect(child<QProgressBar>(*w, "RzPSCurrFTP"), &QProgressBar::valueChanged, this,
                [&file](int v) { file << v; });
        connect(child<QProgressBar>(*w, "RzPSAllFTP"), &QProgressBar::valueChanged, this,
                [&all](int v) { all << v; });
        child<QPushButton>(*w, "RzBitBtn1")->click();
        QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(*w, "RzBitBtn2")->isEnabled(), kRunTimeoutMs);
        QCOMPARE(prompts.count(), 0);
        // A value strictly between 0 and 100 can only come from an update while the file was still
        // arriving.
        auto between = [](const QList<int>& values) {
            return std::any_of(values.begin(), values.end(), [](int v) { return v > 0 && v < 100; });
        };
        QVERIFY2(between(file), qPrintable(QStringLiteral("file bar: %1").arg(file.size())));
        QVERIFY2(between(all), qPrintable(QStringLiteral("all bar: %1").arg(all.size())));
        // The overall bar must never move backwards, and it must end at 100.
        QVERIFY(std::is_sorted(all.begin(), all.end()));
        QCOMPARE(all.last(), 100);
    }

    // A failed connection: the box with its caption, the label, both buttons back; nothing applied.
    void connectionFailure_data() {
        // One row starts the server with a different password string. The other points the
        // configuration at a closed port, so the connection fails in two distinct ways.
        QTest::addColumn<bool>("wrongPassword");
        QTest::newRow("wrong password") << true;
        QTest::newRow("unreachable port") << false;
    }
    void connectionFailure() {
        QFETCH(bool, wrongPassword);
        UpdateServerFixture fx;
        QVERIFY(fx.initDemo());
        if (wrongPassword)
            QVERIFY(fx.startServer(QStringLiteral("другой-пароль")));
        else
            fx.pointAt(UpdateServerFixture::closedPort(), 1500);
        ScriptedPrompts prompts;
        Catalogue catalogue(fx.home.path());
        std::unique_ptr<UpdateWindow> w = UpdateWindow::create(catalogue, nullptr);
        w->show();
        auto* start = child<QPushButton>(*w, "RzBitBtn1");
        start->click();
        // After a connection failure the start button is enabled again, unlike after a successful
        // run.
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), kRunTimeoutMs);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().caption, QStringLiteral("Ошибка подключения к фтп-серверу"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        QVERIFY(!prompts.last().text.isEmpty());
        // The error text must not contain the literal string that barsMoveWhileFetching passes to
        // startServer.
        QVERIFY(!prompts.last().text.contains(QStringLiteral("q7Hn3wZa")));
        QCOMPARE(child<QLabel>(*w, "lbl1")->text(), QStringLiteral("Ошибка подключения к фтп-серверу"));
        QVERIFY(child<QPushButton>(*w, "RzBitBtn2")->isEnabled());
        QVERIFY(child<QLabel>(*w, "lblTime")->isHidden());
        // A failed connection leaves no applied files.
        QCOMPARE(appliedFiles(fx.home.dbPath()), 0);
    }

    // No server in velotrix.ini: the user is told where to set it, and nothing starts.
    void noHostConfigured() {
        UpdateServerFixture fx;
        QVERIFY(fx.initDemo());
        ScriptedPrompts prompts;
        Catalogue catalogue(fx.home.path());
        std::unique_ptr<UpdateWindow> w = UpdateWindow::create(catalogue, nullptr);
        w->show();
        auto* start = child<QPushButton>(*w, "RzBitBtn1");
        start->click();
        // The prompt is raised synchronously inside the click, before any run begins, so no
        // waiting is needed.
        QCOMPARE(prompts.count(), 1);
        const QString text = prompts.last().text;
        QVERIFY2(text.startsWith(QStringLiteral("ФТП-сервер дистрибьютора не настроен.")), qPrintable(text));
        // The message names the ini file in native separators, plus the section and key to set.
        for (const QString& part :
             {QDir::toNativeSeparators(fx.home.filePath(QStringLiteral("velotrix.ini"))),
              QStringLiteral("[Ftp]"), QStringLiteral("Host")})
            QVERIFY2(text.contains(part), qPrintable(part));
        QVERIFY(start->isEnabled());
        QVERIFY(child<QPushButton>(*w, "RzBitBtn2")->isEnabled());
        // Both buttons stay usable and no run is in progress.
        QVERIFY(!w->running());
    }

    // A proxy port that is not a number while the proxy is on: no window, an error box says why.
    void proxyPortNotANumber() {
        UpdateServerFixture fx;
        // The port value holds a letter, so it fails numeric parsing while the proxy is enabled.
        fx.initEmpty({{"USE_PROXY", 1},
                      {"PROXY_SERVER", "proxy.local"},
                      {"PROXY_PORT", "8o80"},
                      {"PROXY_TYPE", "UserSite"}});
        ScriptedPrompts prompts;
        Catalogue catalogue(fx.home.path());
        // create returns null instead of a window when the proxy settings cannot be parsed, after
        // one error prompt.
        QVERIFY(!UpdateWindow::create(catalogue, nullptr));
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        QVERIFY2(
            prompts.last().text.startsWith(QStringLiteral("Порт прокси-сервера «8o80» не является числом.")),
            qPrintable(prompts.last().text));
    }

    // What the pass could not take is shown: a step's error box and the count of skipped lines.
    void applyProblemsShown() {
        UpdateServerFixture fx;
        fx.initEmpty({{"POK_ART", "K7"}, {"POK_V", "2"}, {"BRANCH", "ODS"}});
        // Three files are served. The goods file has one malformed line out of three, and the
        // price file feeds the step whose error box is expected.
        QVERIFY(fx.serve(QStringLiteral("K7_2.pgd"), {QStringLiteral("Тормоза;10")}));
        QVERIFY(fx.serve(QStringLiteral("GoodsBase.pdb"),
                         {QStringLiteral("TR-1;Колодка;ORSENTA;Тормоза;2"), QStringLiteral("плохая строка"),
                          QStringLiteral("TR-2;Диск;ORSENTA;Тормоза;2")}));
        QVERIFY(fx.serve(QStringLiteral("GoodsBasePR.ppr"), {QStringLiteral("TR-1;12,5")}));
        QVERIFY(fx.startServer());
        ScriptedPrompts prompts;
        Catalogue catalogue(fx.home.path());
        std::unique_ptr<UpdateWindow> w = UpdateWindow::create(catalogue, nullptr);
        w->show();
        child<QPushButton>(*w, "RzBitBtn1")->click();
        QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(*w, "RzBitBtn2")->isEnabled(), kRunTimeoutMs);
        // The price import step fails with its own error box. The run still finishes and shows its
        // time.
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().caption, QStringLiteral("Ошибка импорта таблицы Цен"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        auto* skipped = child<QLabel>(*w, "lblSkippedLines");
        QVERIFY(skipped->isVisible());
        // Skipped lines are reported per file as the file name followed by the skipped count out
        // of the total. Here that is 1 of the 3 goods lines.
        QVERIFY2(skipped->text().contains(QStringLiteral("GoodsBase.pdb: пропущено строк 1 из 3")),
                 qPrintable(skipped->text()));
        // Files with no skipped lines are left out of the label.
        QVERIFY(!skipped->text().contains(QStringLiteral("K7_2.pgd")));
        QVERIFY(child<QLabel>(*w, "lblTime")->isVisible());
    }
};

QTEST_MAIN(TstUpdateWindow)
#include "tst_updatewindow.moc"
