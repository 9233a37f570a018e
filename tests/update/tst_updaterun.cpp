/*
 * Exercises UpdateRun inside the test process against the fixture's FTP server, with a
 * RecordingObserver capturing the callbacks the run makes. A run goes in a fixed order. Settings
 * are read from the home's Catalogue, then listServer compares the server listing with local
 * copies and decides each file. download fetches the files to take and sends the run log to the
 * server's Log folder, and apply loads the fetched files into the database, where UPDFILES records
 * them. The tests check those decisions, the log's lines and bytes, failed and resumed downloads,
 * the mapping of stored proxy settings to ftp::Proxy, and the progress percentages computed from
 * file states.
 */
#include "UpdateServerFixture.h"

#include "catalogue/Catalogue.h"
#include "catalogue/FtpProxy.h"
#include "platform/db/Query.h"
#include "update/UpdateRun.h"

#include <QtTest>

namespace {

// Records what the run reports, in order.
class RecordingObserver : public UpdateRunObserver {
public:
    QStringList downloadTexts;
    QStringList applyTexts;
    QStringList fetched;
    QStringList errors; // "caption: text"
    QStringList uploaded;
    // Keyed by file name, so a later decision for the same name replaces the earlier one.
    QMap<QString, SkipReason> decided;

    // The bool argument and the percentage callbacks are ignored; only texts and file events are
    // kept.
    void setDownloadText(const QString& text, bool) override { downloadTexts << text; }
    void setDownloadPercents(int, int) override {}
    void fileDecided(const UpdateFileState& f) override { decided.insert(f.file.fileName, f.reason); }
    void fileFetched(const UpdateFileState& f) override { fetched << f.file.fileName; }
    void logUploaded(const QString& name) override { uploaded << name; }
    void setStageText(const QString& text, bool) override { applyTexts << text; }
    void setFilePercent(int) override {}
    void setPassPercent(int) override {}
    // Stored as "caption: text" so tests can match on the caption prefix.
    void showError(const QString& text, const QString& caption) override { errors << caption + ": " + text; }
};

// Builds settings from a fresh Catalogue over the home, so each call reads the home again rather
// than reusing earlier settings.
UpdateRunSettings settingsOf(const QString& home) {
    Catalogue catalogue(home);
    return updateRunSettings(catalogue);
}

// Keeps only the lines written for fetched files, so their count equals the number of files
// downloaded.
QStringList downloadLines(const QStringList& log) {
    QStringList lines;
    for (const QString& l : log) {
        if (l.startsWith(QStringLiteral("DownloadFrom: ")))
            lines << l;
    }
    return lines;
}

// Counts the rows of UPDFILES in the home's database; in these tests that is one row per applied
// file.
int appliedFiles(const QString& dbPath) {
    db::Connection conn;
    conn.open(dbPath);
    return conn.scalar(QStringLiteral("select count(*) from UPDFILES")).toInt();
}

} // namespace

class TstUpdateRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first run fetches the seven files and sends its log; the second fetches nothing.
    void firstRunFetchesAllSecondNothing() {
        UpdateServerFixture fx;
        QVERIFY(fx.initDemo());
        QVERIFY(fx.startServer());
        const UpdateRunSettings settings = settingsOf(fx.home.path());
        // Names in the order of the update set; both the fetch order and the log order follow it.
        const QStringList names = [&] {
            QStringList n;
            for (const UpdateFile& f : settings.files.files())
                n << f.fileName;
            return n;
        }();
        // The demo must serve every file of the set, or the counts of seven below would not hold.
        for (const QString& name : names)
            QVERIFY2(QFileInfo::exists(fx.serverPath(name)), qPrintable(name));

        RecordingObserver first;
        UpdateRun run(settings, first);
        // listServer has to come first: download fetches only the files it decided to take.
        run.listServer();
        QVERIFY(run.detailedRemains());
        run.download();
        QCOMPARE(first.fetched, names);
        QVERIFY2(first.errors.isEmpty(), qPrintable(first.errors.join('\n')));

        const QStringList log = run.logLines();
        // Seven header lines, one DownloadFrom line per fetched file, then DownloadTime.
        QCOMPARE(log.size(), 7 + 7 + 1);
        QCOMPARE(log[0],
                 QStringLiteral("Date=") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        QVERIFY(log[1].startsWith(QStringLiteral("Version=")));
        QCOMPARE(log[2], QStringLiteral("IP=") + localIpAddress());
        QCOMPARE(log[3], QStringLiteral("Art=") + settings.files.customerCode);
        QCOMPARE(log[4], QStringLiteral("Ver=") + settings.files.customerCodeVersion);
        QCOMPARE(log[5], QStringLiteral("Branch=") + settings.files.branchCode);
        QCOMPARE(log[6], QStringLiteral("BranchDescr=") + settings.branchName);
        // Each DownloadFrom line gives the server name and the local path with native separators.
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(log[7 + i], QStringLiteral("DownloadFrom: %1 To: %2")
                                     .arg(names[i], QDir::toNativeSeparators(fx.localPath(names[i]))));
        QVERIFY(QRegularExpression(QStringLiteral("^DownloadTime: \\d\\d:\\d\\d:\\d\\d$"))
                    .match(log.last())
                    .hasMatch());

        // Saved as Windows-1251 with CR LF, and the same bytes in the server's Log folder.
        const QString logName = settings.files.customerFileStem() + QStringLiteral(".log");
        // The log is named after the customer stem and saved in the local update folder.
        QCOMPARE(run.logPath(), fx.localPath(logName));
        QCOMPARE(first.uploaded, QStringList{logName});
        QCOMPARE(ansiLines(run.logPath()), log);
        QFile local(run.logPath()), remote(fx.serverPath(QStringLiteral("Log/") + logName));
        QVERIFY(local.open(QIODevice::ReadOnly) && remote.open(QIODevice::ReadOnly));
        QCOMPARE(remote.readAll(), local.readAll());

        // Each local copy is the server's file, stamped with its date.
        for (const QString& name : names) {
            // Each copy has the server file's size, and its date is the server's modification time
            // packed as a stamp.
            QCOMPARE(localFileSize(fx.localPath(name)), QFileInfo(fx.serverPath(name)).size());
            QCOMPARE(localFileDate(fx.localPath(name)),
                     dosDateTime(QFileInfo(fx.serverPath(name)).lastModified()));
        }
        // Applying after the download puts all seven files into UPDFILES, each outcome applied
        // with no error.
        const UpdateReport report = run.apply();
        QCOMPARE(appliedFiles(fx.home.dbPath()), 7);
        for (const UpdateFileOutcome& f : report.files)
            QVERIFY2(f.applied && f.error.isEmpty(), qPrintable(f.file.fileName));

        RecordingObserver second;
        // New settings from the same home, so the decisions now rest on the local copies the first
        // run left.
        UpdateRun again(settingsOf(fx.home.path()), second);
        again.listServer();
        for (const QString& name : names)
            QCOMPARE(second.decided.value(name), SkipReason::Unchanged);
        again.download();
        QVERIFY(second.fetched.isEmpty());
        // With nothing fetched, only the header lines and DownloadTime remain.
        QCOMPARE(again.logLines().size(), 7 + 1);
        QVERIFY(downloadLines(again.logLines()).isEmpty());
        // The second log replaces the first on the server under the same name.
        QCOMPARE(ansiLines(fx.serverPath(QStringLiteral("Log/") + logName)), again.logLines());
        // Files left unchanged are not applied again.
        for (const UpdateFileOutcome& f : again.apply().files)
            QVERIFY2(!f.applied, qPrintable(f.file.fileName));
    }

    // Which files the listing step fetches for the customer's parameters and the server's files.
    void listingDecision_data() {
        // params go to initEmpty as the home's POK_ART, POK_V and BRANCH values.
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QStringList>("served"); // names on the server; "name=0" serves an empty file
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("detailedRemains");
        QTest::addColumn<QString>("logName"); // "IP" for the local address

        const QVariantMap customer{{"POK_ART", "K7"}, {"POK_V", "2"}, {"BRANCH", "ODS"}};
        // An empty server file is listed but never fetched.
        QTest::newRow("size 0 is not fetched")
            << customer << QStringList{"GoodsBase.pdb=0", "GoodsBasePR.ppr", "K7_2.pgd"}
            << QStringList{"GoodsBasePR.ppr", "K7_2.pgd"} << true << "K7_2.log";
        // Names are matched case-sensitively; only Tree.pct is spelled the way the set expects.
        QTest::newRow("a name differing in case is not recognised")
            << customer << QStringList{"goodsbase.pdb", "GOODSBASEPR.PPR", "Tree.pct", "k7_2.pgd"}
            << QStringList{"Tree.pct"} << false << "K7_2.log";
        // With no code and version the customer stem is "_", and the log is named after the local
        // IP address.
        QTest::newRow("no customer code: '_' files and the IP's log")
            << QVariantMap{{"POK_ART", ""}, {"POK_V", ""}, {"BRANCH", "ODS"}}
            << QStringList{"_.pgd", "_.psp", "ODS.prm", "Bonus.pbn"}
            << QStringList{"ODS.prm", "_.pgd", "_.psp", "Bonus.pbn"} << false << "IP";
        // Without a branch, KievCO.prm is the only .prm file that counts.
        QTest::newRow("no branch: KievCO.prm")
            << QVariantMap{{"POK_ART", "K7"}, {"POK_V", "2"}, {"BRANCH", ""}}
            << QStringList{"KievCO.prm", "ODS.prm", "All.prm", "K7_2.pgd"}
            << QStringList{"KievCO.prm", "K7_2.pgd"} << true << "K7_2.log";
        // Only the customer's own files count once a code is set, so _.pgd is ignored.
        QTest::newRow("customer code without its discount file")
            << customer << QStringList{"ODS.prm", "K7_2.psp", "_.pgd"} << QStringList{"ODS.prm", "K7_2.psp"}
            << false << "K7_2.log";
    }
    void listingDecision() {
        QFETCH(QVariantMap, params);
        QFETCH(QStringList, served);
        QFETCH(QStringList, expected);
        QFETCH(bool, detailedRemains);
        QFETCH(QString, logName);

        UpdateServerFixture fx;
        fx.initEmpty(params);
        // "name=0" creates an empty file; every other name gets one line of content.
        for (const QString& s : served) {
            const QString name = s.section(QLatin1Char('='), 0, 0);
            if (s.endsWith(QStringLiteral("=0")))
                QVERIFY(QFile(fx.serverPath(name)).open(QIODevice::WriteOnly));
            else
                QVERIFY(fx.serve(name, {QStringLiteral("X-1;1")}));
        }
        QVERIFY(fx.startServer());
        RecordingObserver observer;
        UpdateRun run(settingsOf(fx.home.path()), observer);
        run.listServer();
        // Across these rows, detailedRemains is true exactly where K7_2.pgd, spelled exactly so,
        // is served.
        QCOMPARE(run.detailedRemains(), detailedRemains);
        run.download();
        // The expected lists follow the set's order, not the order the files were served in.
        QCOMPARE(observer.fetched, expected);
        QCOMPARE(downloadLines(run.logLines()).size(), expected.size());
        // The IP-based log name is known only at run time, so it is built here.
        if (logName == QLatin1String("IP"))
            logName = localIpAddress() + QStringLiteral(".log");
        QCOMPARE(QFileInfo(run.logPath()).fileName(), logName);
        QVERIFY(QFileInfo::exists(fx.serverPath(QStringLiteral("Log/") + logName)));
        // A served file exists locally exactly when it was fetched; empty and unrecognised files
        // leave nothing.
        for (const QString& s : served) {
            const QString name = s.section(QLatin1Char('='), 0, 0);
            QCOMPARE(QFileInfo::exists(fx.localPath(name)), expected.contains(name));
        }
    }

    // A refused login or a port nobody listens on ends the run at the listing: nothing fetched or applied.
    void connectionFailure_data() {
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
        RecordingObserver observer;
        UpdateRun run(settingsOf(fx.home.path()), observer);
        // listServer reports a failed connect or login by throwing ftp::Error; a normal return
        // fails the test.
        try {
            run.listServer();
            QFAIL("the listing succeeded");
        } catch (const ftp::Error& e) {
            QVERIFY(!e.message().isEmpty());
            // The message must not contain the server's password string.
            QVERIFY2(!e.message().contains(QStringLiteral("q7Hn3wZa")), qPrintable(e.message()));
        }
        QVERIFY(observer.fetched.isEmpty());
        // The update folder holds no files and nothing reaches UPDFILES.
        QCOMPARE(QDir(updateFolder(fx.home.path())).entryList(QDir::Files), QStringList());
        QCOMPARE(appliedFiles(fx.home.dbPath()), 0);
    }

    // A file that changed on the server after the listing arrives with another size: that file's error,
    // its old copy stays, the other files are fetched and the log is sent.
    void fileOfAnotherSizeKeepsOldCopy() {
        UpdateServerFixture fx;
        fx.initEmpty({{"POK_ART", "K7"}, {"POK_V", "2"}, {"BRANCH", "ODS"}});
        // The starting state is a one-line goods file dated yesterday and a catalogue tree.
        QVERIFY(fx.serve(QStringLiteral("GoodsBase.pdb"), {QStringLiteral("A-1;Старое;P;G;1")}));
        QVERIFY(fx.serve(QStringLiteral("Tree.pct"), {QStringLiteral("1;0;1;Каталог")}));
        QVERIFY(fx.stampServer(QStringLiteral("GoodsBase.pdb"), QDateTime::currentDateTime().addDays(-1)));
        QVERIFY(fx.startServer());
        {
            RecordingObserver observer;
            UpdateRun run(settingsOf(fx.home.path()), observer);
            run.listServer();
            run.download();
            QCOMPARE(observer.fetched, (QStringList{"GoodsBase.pdb", "Tree.pct"}));
        }
        const QByteArray old = [&] {
            QFile f(fx.localPath(QStringLiteral("GoodsBase.pdb")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!old.isEmpty());
        // The old content and stamp are kept to compare with after the failed fetch.
        const qint32 oldStamp = localFileDate(fx.localPath(QStringLiteral("GoodsBase.pdb")));

        // New versions, an hour later.
        QVERIFY(fx.serve(QStringLiteral("GoodsBase.pdb"), {QStringLiteral("A-1;Новое;P;G;1")}));
        QVERIFY(fx.serve(QStringLiteral("Tree.pct"),
                         {QStringLiteral("1;0;1;Каталог"), QStringLiteral("2;1;1;Новый")}));
        // The later stamp sets GoodsBase.pdb's date apart from the local copy's.
        QVERIFY(fx.stampServer(QStringLiteral("GoodsBase.pdb"), QDateTime::currentDateTime().addSecs(3600)));
        RecordingObserver observer;
        UpdateRun run(settingsOf(fx.home.path()), observer);
        run.listServer();
        // This replacement comes after listServer. The listing holds the one-line size, but the
        // server now sends two lines, so the received size does not match.
        QVERIFY(fx.serve(QStringLiteral("GoodsBase.pdb"),
                         {QStringLiteral("A-1;Новое;P;G;1"), QStringLiteral("A-2;Ещё;P;G;1")}));
        run.download();
        // Only Tree.pct arrives; GoodsBase.pdb's failure is reported once through showError with
        // the file name in the text.
        QCOMPARE(observer.fetched, QStringList{"Tree.pct"});
        QCOMPARE(observer.errors.size(), 1);
        QVERIFY2(observer.errors[0].startsWith(QStringLiteral("Ошибка загрузки файла GoodsBase.pdb: ")),
                 qPrintable(observer.errors[0]));
        QCOMPARE(run.failedDownloads(), 1);
        // Index 1 is GoodsBase.pdb, second in the set after the branch .prm.
        QCOMPARE(run.files()[1].status.load(), FileStatus::Failed);
        QFile kept(fx.localPath(QStringLiteral("GoodsBase.pdb")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The failed fetch leaves the earlier copy's bytes and stamp in place.
        QCOMPARE(kept.readAll(), old);
        QCOMPARE(localFileDate(fx.localPath(QStringLiteral("GoodsBase.pdb"))), oldStamp);
        // Tree.pct now holds the two-line version.
        QCOMPARE(ansiLines(fx.localPath(QStringLiteral("Tree.pct"))).size(), 2);
        // One failed file does not stop the log upload.
        QVERIFY(QFileInfo::exists(fx.serverPath(QStringLiteral("Log/K7_2.log"))));
    }

    // A file the server cut keeps what arrived; the next run goes on from there ("Докачка" with the bytes
    // held) and the local copy is the server's file.
    void brokenDownloadGoesOnInTheNextRun() {
        UpdateServerFixture fx;
        fx.initEmpty({{"POK_ART", "K7"}, {"POK_V", "2"}, {"BRANCH", "ODS"}});
        QStringList goods;
        // 20000 lines make the file well larger than the 100000 bytes after which the server drops
        // the connection.
        for (int i = 0; i < 20000; ++i)
            goods << QStringLiteral("A-%1;Деталь номер %1;P;G;1").arg(i);
        QVERIFY(fx.serve(QStringLiteral("GoodsBase.pdb"), goods));
        // --drop-after 100000 makes the server cut the transfer after that many bytes.
        QVERIFY(fx.startServer(QStringLiteral("q7Hn3wZa"),
                               {QStringLiteral("--drop-after"), QStringLiteral("100000")}));
        {
            RecordingObserver observer;
            UpdateRun run(settingsOf(fx.home.path()), observer);
            run.listServer();
            run.download();
            QCOMPARE(run.failedDownloads(), 1);
            QVERIFY(observer.fetched.isEmpty());
        }
        // What arrived is not kept under the final name.
        QVERIFY(!QFileInfo::exists(fx.localPath(QStringLiteral("GoodsBase.pdb"))));

        // The server is restarted without the drop.
        QVERIFY(fx.startServer());
        RecordingObserver observer;
        UpdateRun run(settingsOf(fx.home.path()), observer);
        run.listServer();
        run.download();
        QCOMPARE(observer.fetched, QStringList{"GoodsBase.pdb"});
        const QString caption = run.files()[1].file.downloadCaption;
        // resumingText appends the resume note with the byte count grouped by spaces, so 100000
        // reads "100 000".
        QCOMPARE(resumingText(caption, 100000),
                 caption + QStringLiteral(" Докачка: уже получено 100 000 байт"));
        QVERIFY2(observer.downloadTexts.contains(resumingText(caption, 100000)),
                 qPrintable(observer.downloadTexts.join('\n')));
        QFile local(fx.localPath(QStringLiteral("GoodsBase.pdb"))),
            remote(fx.serverPath(QStringLiteral("GoodsBase.pdb")));
        QVERIFY(local.open(QIODevice::ReadOnly) && remote.open(QIODevice::ReadOnly));
        // The resumed copy equals the server file byte for byte, and the .part file is gone.
        QVERIFY(local.readAll() == remote.readAll());
        QVERIFY(!QFileInfo::exists(fx.localPath(QStringLiteral("GoodsBase.pdb.part"))));
    }

    // The stored proxy settings as the FTP client takes them.
    void proxySettings_data() {
        QTest::addColumn<int>("use");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expectedPort");
        const int none = int(ftp::ProxyMode::None);
        // With the proxy off the port is not parsed, so "abc" passes and host, port and password
        // come back empty.
        QTest::newRow("off, port ignored") << 0 << "abc"
                                           << "UserPass" << true << none << 0;
        QTest::newRow("on, UserPass") << 1 << "8021"
                                      << "UserPass" << true << int(ftp::ProxyMode::UserPass) << 8021;
        // Blanks around the port are trimmed.
        QTest::newRow("on, HTTP") << 1 << " 3128 "
                                  << "HttpProxyWithFtp" << true << int(ftp::ProxyMode::HttpProxyWithFtp)
                                  << 3128;
        // "userpass" does not match the type name, so the mode is None while the port is still
        // taken.
        QTest::newRow("type by exact name only") << 1 << "21"
                                                 << "userpass" << true << none << 21;
        // A port that is not a number, an empty port and 70000 (above 65535) are all refused.
        QTest::newRow("port not a number") << 1 << "80a"
                                           << "Site" << false << none << 0;
        QTest::newRow("empty port") << 1 << ""
                                    << "Site" << false << none << 0;
        QTest::newRow("port out of range") << 1 << "70000"
                                           << "Site" << false << none << 0;
    }
    void proxySettings() {
        QFETCH(int, use);
        QFETCH(QString, port);
        QFETCH(QString, type);
        QFETCH(bool, valid);
        QFETCH(int, mode);
        QFETCH(int, expectedPort);
        ProxySettings s;
        s.useProxy = use;
        s.server = QStringLiteral("proxy.local");
        s.port = port;
        s.user = QStringLiteral("pu");
        s.password = QStringLiteral("pp");
        s.type = type;
        // A bad port must throw ProxySettingsError with the proxy-port message; no proxy is
        // returned.
        if (!valid) {
            try {
                ftpProxyOf(s);
                QFAIL("the port was taken");
            } catch (const ProxySettingsError& e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("Порт прокси-сервера")),
                         qPrintable(e.message()));
            }
            return;
        }
        const ftp::Proxy p = ftpProxyOf(s);
        QCOMPARE(int(p.mode), mode);
        QCOMPARE(int(p.port), expectedPort);
        // Host and password are passed on only when the proxy is on.
        QCOMPARE(p.host, use ? QStringLiteral("proxy.local") : QString());
        QCOMPARE(p.password, use ? QStringLiteral("pp") : QString());
    }

    // The download bars from the file states and the bytes of the file being fetched.
    void downloadPercents_data() {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<qint64>("loadingBytes");
        QTest::addColumn<int>("file"); // -1: none
        QTest::addColumn<int>("all");  // -1: none
        // FileStatus codes are cast to int so they fit the QList<int> columns.
        const int W = int(FileStatus::Waiting), L = int(FileStatus::Loading), D = int(FileStatus::Loaded),
                  S = int(FileStatus::Skipped);
        // With no file loading, neither bar has a value.
        QTest::newRow("nothing loading yet")
            << QList<int>{W, W} << QList<int>{100, 300} << qint64(0) << -1 << -1;
        // Loading with no bytes yet: the file bar is 0, but the overall bar stays unset.
        QTest::newRow("first byte") << QList<int>{L, W} << QList<int>{100, 300} << qint64(0) << 0 << -1;
        // 50 of the first file's 100 bytes gives a file bar of 50; overall, 50 of 400 bytes is
        // 12.5, truncated to 12.
        QTest::newRow("half the first") << QList<int>{L, W} << QList<int>{100, 300} << qint64(50) << 50 << 12;
        QTest::newRow("skipped files do not count")
            << QList<int>{D, S, L} << QList<int>{100, 900, 100} << qint64(50) << 50 << 75;
        // With no file loading the file bar is unset; loadingBytes is not added, and the loaded
        // files alone give 100.
        QTest::newRow("all loaded") << QList<int>{D, D} << QList<int>{100, 300} << qint64(300) << -1 << 100;
        // When every file is skipped there is nothing to count, and both bars stay unset.
        QTest::newRow("nothing to fetch")
            << QList<int>{S, S} << QList<int>{100, 300} << qint64(0) << -1 << -1;
    }
    void downloadPercents() {
        QFETCH(QList<int>, statuses);
        QFETCH(QList<int>, sizes);
        QFETCH(qint64, loadingBytes);
        QFETCH(int, file);
        QFETCH(int, all);
        UpdateFileMap files;
        // Only status and size are set; the rest of each UpdateFile keeps its defaults.
        for (int i = 0; i < statuses.size(); ++i) {
            files.emplace_back(UpdateFile{});
            files.back().status = FileStatus(statuses[i]);
            files.back().size = sizes[i];
        }
        // value_or(-1) turns an unset bar into -1 to compare with the table.
        const DownloadPercents p = ::downloadPercents(files, loadingBytes);
        QCOMPARE(p.file.value_or(-1), file);
        QCOMPARE(p.all.value_or(-1), all);
    }
};

QTEST_GUILESS_MAIN(TstUpdateRun)
#include "tst_updaterun.moc"
