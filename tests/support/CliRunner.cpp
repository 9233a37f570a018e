/*
 * Runs the built velotrix-cli as a child process and returns its exit code and its UTF-8 decoded
 * stdout and stderr.
 */
#include "CliRunner.h"

#include <QProcess>

QString cliProgram() {
    return QStringLiteral(VELOTRIX_CLI);
}

CliResult runCli(const QString& home, const QStringList& args) {
    QProcess p;
    p.setProgram(cliProgram());
    QStringList all;
    if (!home.isEmpty())
        all << QStringLiteral("--home") << home;
    p.setArguments(all + args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable is removed so the tester's own environment cannot choose the home directory for
    // the run.
    env.remove(QStringLiteral("VELOTRIX_HOME"));
    p.setProcessEnvironment(env);
    p.start();
    // After five minutes the default result (code -1, empty output) is returned; the QProcess
    // destructor then kills the program.
    if (!p.waitForFinished(300000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
