#pragma once

#include "support/CliRunner.h"
#include "support/FtpServerProcess.h"
#include "support/TestHome.h"

#include "catalogue/AppConfig.h"
#include "platform/db/Connection.h"
#include "platform/text/Cp1251.h"
#include "update/UpdateFiles.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTcpServer>

#include <memory>

// A home with a catalogue and a distributor's server folder served by a real FTP server on loopback.
struct UpdateServerFixture {
    TestHome home;
    std::unique_ptr<FtpServerProcess> server;

    QString serverFolder() const { return home.filePath(QStringLiteral("demo-server")); }
    QString serverPath(const QString& name) const { return serverFolder() + QLatin1Char('/') + name; }
    QString localPath(const QString& name) const { return updateFolder(home.path()) + name; }

    // The demo catalogue of a few hundred items and its seven update files in the server folder.
    bool initDemo() {
        const CliResult r = runCli(home.path(), {QStringLiteral("init"), QStringLiteral("--demo"),
                                                 QStringLiteral("--scale"), QStringLiteral("200")});
        return r.code == 0;
    }
    // An empty catalogue with these PARAMETR values and an empty server folder.
    void initEmpty(const QVariantMap& params) {
        home.createCatalogue();
        db::Connection conn;
        conn.open(home.dbPath());
        for (auto [k, v] : params.asKeyValueRange())
            conn.execute(QStringLiteral("update PARAMETR set %1=:V").arg(k), {{QStringLiteral("V"), v}});
        QDir().mkpath(serverFolder());
    }
    // A Windows-1251 file with CR LF ends in the server folder.
    bool serve(const QString& name, const QStringList& lines) {
        QFile f(serverPath(name));
        QByteArray bytes;
        for (const QString& l : lines)
            bytes += toAnsi(l) + "\r\n";
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    bool stampServer(const QString& name, const QDateTime& modified) {
        QFile f(serverPath(name));
        return f.open(QIODevice::ReadWrite) && f.setFileTime(modified, QFileDevice::FileModificationTime);
    }

    // Starts the server on the folder with a writable Log/ and points velotrix.ini at it.
    bool startServer(const QString& password = QStringLiteral("q7Hn3wZa"), const QStringList& options = {}) {
        QDir().mkpath(serverFolder() + QStringLiteral("/Log"));
        server = std::make_unique<FtpServerProcess>(serverFolder(), QStringLiteral("Velotrix"), password,
                                                    QStringList{QStringLiteral("--write")} + options);
        if (!server->isRunning()) {
            qWarning("%s", qPrintable(server->errorText()));
            return false;
        }
        pointAt(server->port());
        return true;
    }
    void pointAt(int port, int timeoutMs = 3000) {
        QSettings ini(appConfigPath(home.path()), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Ftp/Host"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("Ftp/Port"), port);
        ini.setValue(QStringLiteral("Ftp/TimeoutMs"), timeoutMs);
    }
    // A loopback port with nobody listening on it.
    static int closedPort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        return port;
    }
};

// Lines of a Windows-1251 file.
inline QStringList ansiLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = fromAnsi(f.readAll());
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
