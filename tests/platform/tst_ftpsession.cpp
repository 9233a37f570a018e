/*
 * Tests FtpSession against a local pyftpdlib server process, started per test with options that
 * change how it lists, transfers, replies or throttles. Most tests wrap session calls in
 * ftpErrorOf and compare its text, where "<no error>" means nothing was thrown. initTestCase fills
 * the served folder once and later tests reuse it. Because slots run in declaration order, files
 * written into it by later tests (upload.bin, slow.txt) are not present when list compares whole
 * listings. The local folder holds old copies that failed downloads must leave unchanged, along
 * with the content and time stamp of each.
 */
#include "platform/ftp/FtpSession.h"
#include "support/FtpServerProcess.h"
#include "support/FtpTestFiles.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using ftp::FtpSession;

// Lets QDateTime serve as a data column in list_data.
Q_DECLARE_METATYPE(QDateTime)

namespace {

const QString kUser = QStringLiteral("Velotrix");
const QString kPassword = QStringLiteral("q7Hn3wZa");
// The stamp carries seconds, so MLSD and MDTM results can be compared exactly. The DOS listing
// keeps only 12:34, and the Unix listing of a 2024 file keeps only the day.
const QDateTime kStamp(QDate(2024, 1, 2), QTime(12, 34, 56), Qt::UTC);
// The name has a space and non-ASCII letters, which the listing, mask and MDTM tests must all
// handle.
const QString kCyrillic = QString::fromUtf8("Прайс лист.txt");

// The peak resident size of this process in kB (VmHWM), -1 when unknown.
qint64 peakResidentKb() {
    // The VmHWM line looks like "VmHWM:   123456 kB". mid(6) drops the label, trimmed removes the
    // spaces, and the first space-separated field parses to 123456. An unreadable file or missing
    // line gives -1. Text that does not parse gives 0, which the caller's check also rejects.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

// A served folder with a few files and the "Log" folder, and a local folder for downloads.
class FtpSessionTest : public QObject {
    Q_OBJECT

private:
    // Both temporary folders live for the whole test case, so files written in initTestCase stay
    // for every later slot.
    QTemporaryDir m_served;
    QTemporaryDir m_local;
    QString served(const QString& name) const { return m_served.filePath(name); }
    QString local(const QString& name) const { return m_local.filePath(name); }

private Q_SLOTS:
    void initTestCase();
    void login_data();
    void login();
    void list_data();
    void list();
    void unknownListingFormat();
    void get_data();
    void get();
    void putReadsBack_data();
    void putReadsBack();
    void deleAndMdtm();
    void refusedCommandsKeepTheSession();
    void silentServerTimesOut();
    void refusedPort();
    void cancelDuringGet();
    void boundedServers_data();
    void boundedServers();
};

void FtpSessionTest::initTestCase() {
    QVERIFY(m_served.isValid() && m_local.isValid());
    // Log is the only directory, which list checks through isDirectory.
    QVERIFY(QDir(m_served.path()).mkdir(QStringLiteral("Log")));
    QVERIFY(writeTestFile(served(QStringLiteral("a.txt")), "alpha", kStamp));
    QVERIFY(writeTestFile(served(QStringLiteral("b.dat")), "bravo!", kStamp));
    QVERIFY(writeTestFile(served(kCyrillic), QByteArray("привет"), kStamp));
    // whole.bin has 300000 pattern bytes, the size that get_data's known-size rows pass in.
    QVERIFY(writeTestFile(served(QStringLiteral("whole.bin")), testPattern(300000), kStamp));
    // large.bin, 4 MiB, gets no explicit stamp, so list skips its size and time checks.
    QVERIFY(writeTestFile(served(QStringLiteral("large.bin")), testPattern(4 * 1024 * 1024)));
}

void FtpSessionTest::login_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error"); // part of the message; empty: logged in
    QTest::newRow("right password") << kPassword << QString();
    QTest::newRow("wrong password") << QStringLiteral("Secret-Wrong-77") << QStringLiteral("530");
}

void FtpSessionTest::login() {
    QFETCH(QString, password);
    QFETCH(QString, error);
    FtpServerProcess server(m_served.path(), kUser, kPassword);
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    ftp::Endpoint endpoint = server.endpoint();
    endpoint.password = password;
    QStringList trace;
    FtpSession session(endpoint);
    session.setTraceCallback([&](const QString& line) { trace << line; });
    // The PASS step must appear in the trace as "PASS ***" in both rows. The password itself must
    // appear neither in the trace nor in the failure message.
    const QString message = ftpErrorOf([&] { session.connectToServer(); });
    if (error.isEmpty()) {
        QCOMPARE(message, QStringLiteral("<no error>"));
        QVERIFY(session.isConnected());
        // A successful login is followed by a switch to binary type.
        QVERIFY(trace.contains(QStringLiteral("> TYPE I")));
        session.quit();
        // quit must leave the session disconnected.
        QVERIFY(!session.isConnected());
    } else {
        QVERIFY2(message.contains(error) && message.contains(QStringLiteral("Вход на сервер не выполнен")),
                 qPrintable(message));
        QVERIFY(!message.contains(password));
        // After a 530 the session is not left half-connected.
        QVERIFY(!session.isConnected());
    }
    QVERIFY(trace.contains(QStringLiteral("> PASS ***")));
    QVERIFY2(!trace.join(QLatin1Char('\n')).contains(password), qPrintable(trace.join(QLatin1Char('\n'))));
}

void FtpSessionTest::list_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("names"); // sorted
    QTest::addColumn<QDateTime>("stamp");   // of the listed files
    QTest::addColumn<QString>("command");   // in the trace

    // "*.*" also matches the Log folder, so every full listing includes it.
    const QStringList all{QStringLiteral("Log"),       QStringLiteral("a.txt"),     QStringLiteral("b.dat"),
                          QStringLiteral("large.bin"), QStringLiteral("whole.bin"), kCyrillic};
    // Only hour and minute survive the DOS format, so 12:34:56 is expected as 12:34.
    const QDateTime minutes(kStamp.date(), QTime(12, 34), Qt::UTC);
    const QDateTime day(kStamp.date(), QTime(0, 0), Qt::UTC);
    QTest::newRow("mlsd") << QStringList() << "*.*" << all << kStamp << "> MLSD";
    QTest::newRow("mlsd mask") << QStringList() << "*.txt" << QStringList{"a.txt", kCyrillic} << kStamp
                               << "> MLSD";
    // Files of 2024 are older than half a year: ls shows their year, not their time.
    QTest::newRow("unix list") << QStringList{"--no-mlst"} << "*.*" << all << day << "> LIST";
    QTest::newRow("unix list mask") << QStringList{"--no-mlst"} << QString::fromUtf8("Пр*")
                                    << QStringList{kCyrillic} << day << "> LIST";
    QTest::newRow("dos list") << QStringList{"--no-mlst", "--dos-listing"} << "*.*" << all << minutes
                              << "> LIST";
    // "?.dat" matches a single character before ".dat", which leaves only b.dat.
    QTest::newRow("dos list mask") << QStringList{"--no-mlst", "--dos-listing"} << "?.dat"
                                   << QStringList{"b.dat"} << minutes << "> LIST";
    // Without EPSV the session must fall back to PASV, which the trace shows.
    QTest::newRow("pasv") << QStringList{"--no-epsv"} << "*.txt" << QStringList{"a.txt", kCyrillic} << kStamp
                          << "> PASV";
}

void FtpSessionTest::list() {
    QFETCH(QStringList, options);
    QFETCH(QString, mask);
    QFETCH(QStringList, names);
    QFETCH(QDateTime, stamp);
    QFETCH(QString, command);
    FtpServerProcess server(m_served.path(), kUser, kPassword, options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    QStringList trace;
    FtpSession session(server.endpoint());
    session.setTraceCallback([&](const QString& line) { trace << line; });
    QList<ftp::ListEntry> entries;
    const QString message = ftpErrorOf([&] {
        session.connectToServer();
        entries = session.list(mask);
    });
    QCOMPARE(message, QStringLiteral("<no error>"));
    // The trace line, such as "> MLSD", proves which listing command actually ran.
    QVERIFY2(trace.contains(command), qPrintable(trace.join(QLatin1Char('\n'))));
    QStringList listed;
    for (const ftp::ListEntry& entry : std::as_const(entries)) {
        listed << entry.name;
        QCOMPARE(entry.isDirectory, entry.name == QLatin1String("Log"));
        if (entry.isDirectory || entry.name == QLatin1String("large.bin"))
            continue;
        QCOMPARE(entry.size, QFileInfo(served(entry.name)).size());
        QCOMPARE(entry.modified, stamp);
    }
    // Sorting makes the result independent of the order the server lists in.
    listed.sort();
    QCOMPARE(listed, names);
}

void FtpSessionTest::unknownListingFormat() {
    // "--odd-listing" makes the server send lines in neither the Unix nor the DOS format.
    FtpServerProcess server(m_served.path(), kUser, kPassword, {"--no-mlst", "--odd-listing"});
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    FtpSession session(server.endpoint());
    QCOMPARE(ftpErrorOf([&] { session.connectToServer(); }), QStringLiteral("<no error>"));
    const QString message = ftpErrorOf([&] { session.list(); });
    // The error quotes the start of the unparsed line.
    QVERIFY2(
        message.startsWith(QStringLiteral("Список файлов сервера в неизвестном формате: \"+i1.2,m825718503")),
        qPrintable(message));
    // A parse failure must not break the control connection, so NOOP still works.
    QCOMPARE(ftpErrorOf([&] { session.noop(); }), QStringLiteral("<no error>"));
}

// expectedSize is the size passed to get as if taken from a listing, where -1 means unknown. It is
// also the total the progress callback must report.
void FtpSessionTest::get_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<qint64>("expectedSize");
    QTest::addColumn<QString>("error"); // part of the message; empty: the file replaced the old copy

    QTest::newRow("whole, size known") << QStringList() << qint64(300000) << QString();
    QTest::newRow("whole, size unknown") << QStringList() << qint64(-1) << QString();
    QTest::newRow("whole through pasv") << QStringList{"--no-epsv"} << qint64(300000) << QString();
    // The server sends 300000 bytes while 300001 were expected, so the transfer counts as cut
    // short.
    QTest::newRow("size differs from listing")
        << QStringList() << qint64(300001)
        << QStringLiteral("Передача файла whole.bin прервана: получено 300000 из 300001 байт");
    // Expecting 299999 means more bytes arrive than listed, which must fail too.
    QTest::newRow("larger than listed") << QStringList() << qint64(299999) << QStringLiteral("больше");
    // "--drop-after 100000" closes the data connection after 100000 bytes. The message includes
    // the expected total only when the size was known.
    QTest::newRow("dropped, size known")
        << QStringList{"--drop-after", "100000"} << qint64(300000)
        << QStringLiteral("Передача файла whole.bin прервана: получено 100000 из 300000 байт");
    QTest::newRow("dropped, size unknown")
        << QStringList{"--drop-after", "100000"} << qint64(-1)
        << QStringLiteral("Передача файла whole.bin прервана: получено 100000 байт");
}

void FtpSessionTest::get() {
    QFETCH(QStringList, options);
    QFETCH(qint64, expectedSize);
    QFETCH(QString, error);
    FtpServerProcess server(m_served.path(), kUser, kPassword, options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    const QString target = local(QStringLiteral("whole.bin"));
    const QByteArray old("the old copy");
    const QDateTime oldStamp(QDate(2020, 5, 6), QTime(7, 8, 10), Qt::UTC);
    // The old copy and its 2020 stamp let a failed transfer prove that it left the original file
    // untouched.
    QVERIFY(writeTestFile(target, old, oldStamp));

    FtpSession session(server.endpoint());
    qint64 lastProgress = -1;
    session.setProgressCallback([&](qint64 done, qint64 total) {
        // Progress must rise strictly on every call, and its total must always be the size passed
        // in, including -1.
        QVERIFY(done > lastProgress);
        QCOMPARE(total, expectedSize);
        lastProgress = done;
    });
    const QString message = ftpErrorOf([&] {
        session.connectToServer();
        session.get(QStringLiteral("whole.bin"), target, expectedSize);
    });
    // In every row, no ".part" file may remain next to the target.
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
    if (error.isEmpty()) {
        QCOMPARE(message, QStringLiteral("<no error>"));
        QCOMPARE(readTestFile(target), testPattern(300000));
        // Progress ends exactly at the full 300000 bytes.
        QCOMPARE(lastProgress, qint64(300000));
        session.noop();
    } else {
        QVERIFY2(message.contains(error), qPrintable(message));
        QCOMPARE(readTestFile(target), old);
        QCOMPARE(QFileInfo(target).lastModified().toUTC(), oldStamp);
        // The control connection outlives a failed transfer.
        QCOMPARE(ftpErrorOf([&] { session.noop(); }), QStringLiteral("<no error>"));
    }
}

void FtpSessionTest::putReadsBack_data() {
    QTest::addColumn<QString>("directory"); // empty: the login folder
    QTest::addColumn<QString>("remoteName");
    QTest::addColumn<QStringList>("options");
    // "--write" is needed because the default account refuses uploads, as
    // refusedCommandsKeepTheSession shows.
    QTest::newRow("login folder") << QString() << QStringLiteral("upload.bin") << QStringList{"--write"};
    QTest::newRow("Log folder, cyrillic name")
        << QStringLiteral("Log") << QString::fromUtf8("Журнал_1.log") << QStringList{"--write"};
    QTest::newRow("through pasv") << QStringLiteral("Log") << QStringLiteral("p.log")
                                  << QStringList{"--write", "--no-epsv"};
}

void FtpSessionTest::putReadsBack() {
    QFETCH(QString, directory);
    QFETCH(QString, remoteName);
    QFETCH(QStringList, options);
    FtpServerProcess server(m_served.path(), kUser, kPassword, options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    const QByteArray bytes = testPattern(700001);
    const QString source = local(QStringLiteral("source.bin"));
    QVERIFY(writeTestFile(source, bytes));
    FtpSession session(server.endpoint());
    qint64 lastProgress = 0;
    session.setProgressCallback([&](qint64 done, qint64 total) {
        QCOMPARE(total, qint64(bytes.size()));
        lastProgress = done;
    });
    QList<ftp::ListEntry> listed;
    const QString message = ftpErrorOf([&] {
        session.connectToServer();
        if (!directory.isEmpty())
            session.cwd(directory);
        session.put(source, remoteName);
        listed = session.list(remoteName);
    });
    QCOMPARE(message, QStringLiteral("<no error>"));
    QCOMPARE(lastProgress, qint64(bytes.size()));
    // For the login-folder row, directory is empty, so the path resolves to the served folder
    // itself.
    QCOMPARE(readTestFile(QDir(m_served.filePath(directory)).filePath(remoteName)), bytes);
    QCOMPARE(listed.size(), 1);
    // The listed size must match the 700001 bytes uploaded, as well as the read-back content.
    QCOMPARE(listed.first().size, qint64(bytes.size()));
}

void FtpSessionTest::deleAndMdtm() {
    // "--write" allows DELE on the served folder.
    FtpServerProcess server(m_served.path(), kUser, kPassword, {QStringLiteral("--write")});
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    QVERIFY(writeTestFile(served(QStringLiteral("gone.prc")), "x", kStamp));
    FtpSession session(server.endpoint());
    QDateTime stamp;
    const QString message = ftpErrorOf([&] {
        session.connectToServer();
        // MDTM on the Cyrillic name must return kStamp in UTC, with seconds.
        stamp = session.mdtm(kCyrillic);
        session.dele(QStringLiteral("gone.prc"));
    });
    QCOMPARE(message, QStringLiteral("<no error>"));
    QCOMPARE(stamp, kStamp);
    QCOMPARE(stamp.timeSpec(), Qt::UTC);
    QVERIFY(!QFileInfo::exists(served(QStringLiteral("gone.prc"))));
}

void FtpSessionTest::refusedCommandsKeepTheSession() {
    // A read-only account: the server refuses uploads and deletes with its own texts.
    FtpServerProcess server(m_served.path(), kUser, kPassword);
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    FtpSession session(server.endpoint());
    QCOMPARE(ftpErrorOf([&] { session.connectToServer(); }), QStringLiteral("<no error>"));
    const QString target = local(QStringLiteral("kept.txt"));
    QVERIFY(writeTestFile(target, "kept"));

    QVERIFY(ftpErrorOf([&] {
                // A 550 on the download must leave the local file "kept" unchanged.
                session.get(QStringLiteral("missing.txt"), target, 4);
            }).contains(QStringLiteral("550")));
    QCOMPARE(readTestFile(target), QByteArray("kept"));
    QVERIFY(ftpErrorOf([&] { session.cwd(QStringLiteral("NoSuchFolder")); }).contains(QStringLiteral("550")));
    QVERIFY(ftpErrorOf([&] { session.dele(QStringLiteral("a.txt")); }).contains(QStringLiteral("550")));
    QVERIFY(
        ftpErrorOf([&] { session.put(target, QStringLiteral("new.txt")); }).contains(QStringLiteral("550")));
    QVERIFY(ftpErrorOf([&] { session.mdtm(QStringLiteral("missing.txt")); }).contains(QStringLiteral("550")));
    QVERIFY(ftpErrorOf([&] {
                // A name holding CR LF is rejected by the client itself. The a.txt check at the
                // end shows no DELE reached the server.
                session.cwd(QStringLiteral("Log\r\nDELE a.txt"));
            }).contains(QStringLiteral("Недопустимое")));
    QVERIFY(ftpErrorOf([&] {
                // A missing local source fails while opening the file, before anything is sent.
                session.put(local(QStringLiteral("no-such-file")), QStringLiteral("x"));
            }).contains(QStringLiteral("Не удалось открыть файл")));
    // After all these refusals, NOOP must still succeed on the same connection.
    QCOMPARE(ftpErrorOf([&] { session.noop(); }), QStringLiteral("<no error>"));
    QVERIFY(QFileInfo::exists(served(QStringLiteral("a.txt"))));
}

void FtpSessionTest::silentServerTimesOut() {
    // The kernel accepts the connection; nobody ever sends a greeting.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    ftp::Endpoint endpoint;
    endpoint.host = QStringLiteral("127.0.0.1");
    endpoint.port = silent.serverPort();
    endpoint.user = kUser;
    endpoint.password = kPassword;
    // With a 1500 ms time-out, the message must say 1,5 s, written with a decimal comma.
    endpoint.timeoutMs = 1500;
    FtpSession session(endpoint);
    const QString message = ftpErrorOf([&] { session.connectToServer(); });
    QVERIFY2(message.contains(QStringLiteral("не ответил за 1,5 с")), qPrintable(message));
    QVERIFY(!session.isConnected());
}

void FtpSessionTest::refusedPort() {
    quint16 port = 0;
    {
        // The listener closes when this scope ends, so connecting to the port it had is expected
        // to be refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    ftp::Endpoint endpoint;
    endpoint.host = QStringLiteral("127.0.0.1");
    endpoint.port = port;
    endpoint.password = kPassword;
    FtpSession session(endpoint);
    const QString message = ftpErrorOf([&] { session.connectToServer(); });
    QVERIFY2(message.startsWith(QStringLiteral("Не удалось подключиться к серверу 127.0.0.1:%1").arg(port)),
             qPrintable(message));
    QVERIFY(!session.isConnected());
    // On a session that never connected, list throws a no-connection error.
    QVERIFY(ftpErrorOf([&] { session.list(); }).contains(QStringLiteral("Нет соединения")));
}

void FtpSessionTest::cancelDuringGet() {
    // 4 MB at 200 KB a second: the download is still running when cancel() comes.
    FtpServerProcess server(m_served.path(), kUser, kPassword,
                            {QStringLiteral("--rate"), QStringLiteral("200000")});
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    const QString target = local(QStringLiteral("large.bin"));
    QVERIFY(writeTestFile(target, "old large"));

    // The worker publishes its session here so the main thread can call cancel() on it.
    std::atomic<FtpSession*> running{nullptr};
    std::atomic<qint64> received{0};
    std::atomic<bool> ended{false};
    // The worker holds the session alive after ending until the main thread releases it. That way
    // the pointer read below never refers to a destroyed session.
    QSemaphore mayEnd;
    QString outcome; // read after the worker ended
    std::unique_ptr<QThread> worker(QThread::create([&] {
        FtpSession session(server.endpoint());
        session.setProgressCallback([&](qint64 done, qint64) { received = done; });
        // The pointer is set before connecting, so cancel() may come during connection as well as
        // during the transfer.
        running = &session;
        try {
            session.connectToServer();
            session.get(QStringLiteral("large.bin"), target, 4 * 1024 * 1024);
            outcome = QStringLiteral("completed");
        } catch (const ftp::Cancelled&) {
            outcome = QStringLiteral("cancelled");
        } catch (const ftp::Error& e) {
            outcome = e.message();
        }
        ended = true;
        mayEnd.acquire();
        running = nullptr;
    }));
    worker->start();
    // Waits up to 15 s for the first progress, or for the worker to end early, for example on a
    // connection error.
    QTRY_VERIFY_WITH_TIMEOUT(received.load() > 0 || ended.load(), 15000);
    if (FtpSession* session = running.load())
        session->cancel();
    // Releasing lets the worker clear the pointer and destroy its session.
    mayEnd.release();
    QVERIFY(worker->wait(30000));
    // A cancel must throw ftp::Cancelled, keep the old local content and remove the part file.
    QCOMPARE(outcome, QStringLiteral("cancelled"));
    QCOMPARE(readTestFile(target), QByteArray("old large"));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
}

// Servers that would hold a session forever or fill memory: each ends in a clear error within the bounds.
void FtpSessionTest::boundedServers_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("error"); // part of the message
    // At 1 byte a second, the 1024 B/s minimum rate must end the download with a "too slow" error.
    QTest::newRow("trickling download") << QStringList{QStringLiteral("--rate"), QStringLiteral("1")} << "get"
                                        << QStringLiteral("слишком медленно");
    // The listing never ends, so the session must stop at its 64 MB limit, over both MLSD and
    // LIST.
    QTest::newRow("endless listing") << QStringList{QStringLiteral("--endless-listing")} << "list"
                                     << QStringLiteral("больше 64 МБ");
    QTest::newRow("endless LIST") << QStringList{QStringLiteral("--endless-listing"),
                                                 QStringLiteral("--no-mlst")}
                                  << "list" << QStringLiteral("больше 64 МБ");
    // A control reply line that never ends must fail during connect.
    QTest::newRow("endless control line") << QStringList{QStringLiteral("--endless-reply")} << "connect"
                                          << QStringLiteral("слишком длинную строку ответа");
}

void FtpSessionTest::boundedServers() {
    QFETCH(QStringList, options);
    QFETCH(QString, operation);
    QFETCH(QString, error);
    // slow.txt holds 200 bytes, so at 1 byte a second the transfer would take over three minutes
    // without the rate limit.
    QVERIFY(writeTestFile(served(QStringLiteral("slow.txt")), testPattern(200)));
    FtpServerProcess server(m_served.path(), kUser, kPassword, options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    // The trickle's bytes come at most 2 s apart: the idle time-out alone would never end it.
    ftp::Endpoint endpoint = server.endpoint(3000);
    // The minimum rate is 1024 bytes per second.
    endpoint.minRateBytesPerSec = 1024;
    FtpSession session(endpoint);
    const QString message = ftpErrorOf([&] {
        session.connectToServer();
        if (operation == QLatin1String("get"))
            session.get(QStringLiteral("slow.txt"), local(QStringLiteral("slow.txt")), 200);
        else
            session.list();
    });
    QVERIFY2(message.contains(error), qPrintable(message));
    // Unlike a failed transfer in get, these errors leave the session disconnected.
    QVERIFY(!session.isConnected());
    // The cut download must leave no local file behind.
    QVERIFY(!QFile::exists(local(QStringLiteral("slow.txt"))));
    const qint64 peakKb = peakResidentKb();
    // The limit is 200 * 1024 kB, so the process peak must stay under 200 MB, even with an endless
    // listing.
    QVERIFY2(peakKb > 0 && peakKb < 200 * 1024, qPrintable(QString::number(peakKb)));
}

QTEST_GUILESS_MAIN(FtpSessionTest)
#include "tst_ftpsession.moc"
