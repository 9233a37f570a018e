// Downloading one large file from a loopback pyftpdlib server with FtpSession (connect, log in, RETR into
// a temporary file, rename, quit), beside its floor: curl fetching the same file from the same server in
// the same run (or /usr/bin/python3's ftplib where curl is missing). Best of R rounds each; prints times,
// throughput and the ratio. Then the same file cut by the server at 60 % and resumed (getResuming): what
// the second session moved. Then the same over explicit TLS beside `curl --ssl-reqd`, from a vsftpd that
// requires TLS and session reuse, with a certificate of the run pinned by fingerprint (curl and pyftpdlib's
// TLS data connections do not get along).
//
//   bench_ftp [--mb N] [--rounds R]
#include "platform/ftp/FtpSession.h"
#include "support/FtpServerProcess.h"
#include "support/TlsCertificate.h"
#include "support/VsftpdProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const QString kUser = QStringLiteral("Velotrix");
const QString kPassword = QStringLiteral("bench-pass");
const QString kName = QStringLiteral("big.bin");

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

bool writeBigFile(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 131 + i / 4099) & 0xff);
    for (qint64 written = 0; written < bytes; written += block.size()) {
        if (file.write(block.constData(), std::min<qint64>(block.size(), bytes - written)) < 0)
            return false;
    }
    return true;
}

// FtpSession: a whole session, as the update window runs one.
double sessionRun(const ftp::Endpoint& endpoint, const QString& target, qint64 size) {
    QElapsedTimer t;
    t.start();
    ftp::FtpSession session(endpoint);
    session.connectToServer();
    session.get(kName, target, size);
    session.quit();
    return msSince(t);
}

// The floor: a whole session by another client.
// curlOptions: more of curl's options (TLS).
double floorRun(quint16 port, const QString& user, const QString& target, const QString& curl,
                const QStringList& curlOptions = {}) {
    QProcess p;
    if (!curl.isEmpty()) {
        p.setProgram(curl);
        p.setArguments(
            curlOptions +
            QStringList{
                QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("-o"), target,
                QStringLiteral("ftp://%1:%2@127.0.0.1:%3/%4").arg(user, kPassword).arg(port).arg(kName)});
    } else {
        p.setProgram(QStringLiteral("/usr/bin/python3"));
        p.setArguments(
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import ftplib,sys\nf=ftplib.FTP()\nf.connect('127.0.0.1',%1)\nf.login('%2','%3')\n"
                 "o=open(sys.argv[1],'wb')\nf.retrbinary('RETR %4',o.write,1048576)\no.close()\nf.quit()")
                 .arg(port)
                 .arg(user, kPassword, kName),
             target});
    }
    QElapsedTimer t;
    t.start();
    p.start();
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(p.program()),
                     p.readAllStandardError().constData());
        std::exit(1);
    }
    return msSince(t);
}

// The same file cut by the server at 60 %, then fetched again by the next session, which goes on where
// the first stopped: prints what each moved.
bool resumeRun(const QString& served, const QString& target, qint64 size) {
    const qint64 cut = size * 6 / 10;
    ftp::RemoteStamp stamp;
    {
        FtpServerProcess cutting(served, kUser, kPassword,
                                 {QStringLiteral("--drop-after"), QString::number(cut)});
        ftp::FtpSession session(cutting.endpoint());
        session.connectToServer();
        const QList<ftp::ListEntry> listing = session.list(kName);
        if (listing.isEmpty())
            return false;
        stamp = {listing.first().size, listing.first().modified};
        try {
            session.getResuming(kName, target, stamp);
            std::fprintf(stderr, "the download was not cut\n");
            return false;
        } catch (const ftp::Error&) {
        }
    }
    const qint64 held = ftp::resumableBytes(target, stamp);
    FtpServerProcess server(served, kUser, kPassword);
    ftp::FtpSession session(server.endpoint());
    qint64 last = 0;
    session.setProgressCallback([&](qint64 done, qint64) { last = done; });
    QElapsedTimer t;
    t.start();
    session.connectToServer();
    const qint64 offset = session.getResuming(kName, target, stamp);
    session.quit();
    const double ms = msSince(t);
    if (QFileInfo(target).size() != size) {
        std::fprintf(stderr, "the resumed download came out short\n");
        return false;
    }
    const double mib = 1048576.0;
    std::printf("download cut at 60 %%: %.1f MB held; resumed from %.1f MB, moved %.1f MB more in %.0f ms "
                "(goal: about %.1f MB, not %.1f)\n",
                double(held) / mib, double(offset) / mib, double(last - offset) / mib, ms,
                double(size - cut) / mib, double(size) / mib);
    return offset == held && held > 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int mb = 100;
    int rounds = 3;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--mb"))
            mb = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = args.at(i + 1).toInt();
    }
    const qint64 size = qint64(std::max(mb, 1)) * 1024 * 1024;
    rounds = std::max(rounds, 1);

    QTemporaryDir dir;
    const QString served = dir.filePath(QStringLiteral("served"));
    if (!dir.isValid() || !QDir().mkpath(served) || !writeBigFile(QDir(served).filePath(kName), size)) {
        std::fprintf(stderr, "cannot write the %d MB file in %s\n", mb, qPrintable(dir.path()));
        return 1;
    }
    FtpServerProcess server(served, kUser, kPassword);
    if (!server.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.errorText()));
        return 1;
    }
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    const char* floorName = curl.isEmpty() ? "python3 ftplib" : "curl";
    const QString ours = dir.filePath(QStringLiteral("ours.bin"));
    const QString theirs = dir.filePath(QStringLiteral("floor.bin"));

    double best = 0, bestFloor = 0;
    for (int round = 0; round < rounds; ++round) {
        double ms = 0;
        try {
            ms = sessionRun(server.endpoint(), ours, size);
        } catch (const ftp::Error& e) {
            std::fprintf(stderr, "FtpSession: %s\n", e.what());
            return 1;
        }
        const double floorMs = floorRun(server.port(), kUser, theirs, curl);
        if (QFileInfo(ours).size() != size || QFileInfo(theirs).size() != size) {
            std::fprintf(stderr, "a download came out short\n");
            return 1;
        }
        std::printf("round %d: FtpSession %.0f ms, %s %.0f ms\n", round + 1, ms, floorName, floorMs);
        best = round == 0 ? ms : std::min(best, ms);
        bestFloor = round == 0 ? floorMs : std::min(bestFloor, floorMs);
    }
    const double mbPerS = double(size) / 1048576.0 / (best / 1000.0);
    std::printf(
        "download %d MB: FtpSession %.0f ms (%.0f MB/s), floor (%s) %.0f ms, ratio %.2f (goal <= 1.2)\n", mb,
        best, mbPerS, floorName, bestFloor, best / bestFloor);
    if (!resumeRun(served, dir.filePath(QStringLiteral("resumed.bin")), size))
        return 1;

    if (curl.isEmpty()) {
        std::printf("TLS download: no curl, no floor\n");
        return 0;
    }
    const TlsCertificate certificate = TlsCertificate::make(dir.path(), QStringLiteral("server"));
    if (!certificate.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(certificate.error));
        return 1;
    }
    VsftpdProcess tlsServer(served, certificate.pemPath);
    if (!tlsServer.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(tlsServer.errorText()));
        return 1;
    }
    const QString anonymous = QString::fromLatin1(VsftpdProcess::kUser);
    ftp::Endpoint endpoint;
    endpoint.host = QStringLiteral("127.0.0.1");
    endpoint.port = tlsServer.port();
    endpoint.user = anonymous;
    endpoint.password = kPassword;
    endpoint.tls = ftp::TlsMode::Required;
    endpoint.fingerprint = certificate.fingerprint;
    // The certificate is the run's own: curl is told to take it as it is.
    const QStringList curlTls{QStringLiteral("--ssl-reqd"), QStringLiteral("--insecure")};
    for (int round = 0; round < rounds; ++round) {
        double ms = 0;
        try {
            ms = sessionRun(endpoint, ours, size);
        } catch (const ftp::Error& e) {
            std::fprintf(stderr, "FtpSession over TLS: %s\n", e.what());
            return 1;
        }
        const double floorMs = floorRun(tlsServer.port(), anonymous, theirs, curl, curlTls);
        if (QFileInfo(ours).size() != size || QFileInfo(theirs).size() != size) {
            std::fprintf(stderr, "a TLS download came out short\n");
            return 1;
        }
        std::printf("TLS round %d: FtpSession %.0f ms, curl --ssl-reqd %.0f ms\n", round + 1, ms, floorMs);
        best = round == 0 ? ms : std::min(best, ms);
        bestFloor = round == 0 ? floorMs : std::min(bestFloor, floorMs);
    }
    std::printf(
        "TLS download %d MB: FtpSession %.0f ms (%.0f MB/s), floor (curl --ssl-reqd) %.0f ms, ratio %.2f "
        "(goal <= 1.2)\n",
        mb, best, double(size) / 1048576.0 / (best / 1000.0), bestFloor, best / bestFloor);
    return 0;
}
