#pragma once

#include <QProcess>
#include <QString>

// The demo distributor: the FTP server of a demo home (its demo-server folder on 127.0.0.1), started for
// the run as tools/run starts it. The server writes its port into the home's velotrix.ini and ends with
// the program.
class DemoDistributor {
public:
    DemoDistributor() = default;
    ~DemoDistributor();
    DemoDistributor(const DemoDistributor&) = delete;
    DemoDistributor& operator=(const DemoDistributor&) = delete;

    // The server's script: share/velotrix/demo beside the program's folder (one more level up in the
    // build tree); empty when there is none.
    static QString serverScript();

    // Whether the home is a demo home: it has a demo-server folder.
    static bool isDemoHome(const QString& home);

    // Starts the server and waits until it has written its port; returns the port, or 0 with problem set
    // (no script, no python3-pyftpdlib, the server ended).
    quint16 start(const QString& home, QString* problem);

private:
    QProcess m_server;
};
