// The question about a server certificate the system does not vouch for, asked from an FTP job's worker
// on the thread that started the job: it shows the fingerprint, a yes writes [Ftp] Fingerprint into
// velotrix.ini (later jobs go on without asking), a no refuses the server before the login.
#include "support/FtpServerProcess.h"
#include "support/ScriptedPrompts.h"
#include "support/TlsCertificate.h"

#include "catalogue/AppConfig.h"
#include "orders/FtpJob.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The same credentials start the server and go into the config, so the login succeeds only with
// what the job reads from there.
const QString kUser = QStringLiteral("Velotrix");
const QString kPassword = QStringLiteral("q7Hn3wZa");

} // namespace

class TestCertificateQuestion : public QObject {
    Q_OBJECT

    QTemporaryDir m_keys;
    QTemporaryDir m_served;
    // Made once in initTestCase and shared by both tests; its fingerprint is what the prompt must
    // show and the config must keep.
    TlsCertificate m_certificate;

    // Runs one job that lists the server of home's velotrix.ini; its failure, empty when it listed.
    QString listFrom(const QString& home, QStringList* trace) {
        // The lambda runs as the job's work. The trace callback collects the protocol lines and is
        // cleared before the lambda returns, so the session stops writing into the caller's list.
        FtpJob job(distributorFtpEndpoint(home), [trace](ftp::FtpSession& session) {
            session.setTraceCallback([trace](const QString& line) { *trace << line; });
            session.connectToServer();
            session.list();
            session.setTraceCallback({});
        });
        QSignalSpy finished(&job, &FtpJob::finished);
        job.start();
        // A timeout returns a marker text, so the caller's isEmpty check fails with a reason
        // instead of passing.
        if (!finished.wait(60000))
            return QStringLiteral("<the job did not end>");
        return job.failure();
    }

    void pointAt(const QString& home, quint16 port) {
        // Writes host, port, user and password under the Ftp group of the config in home, the file
        // distributorFtpEndpoint is given.
        QSettings ini(appConfigPath(home), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Ftp/Host"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("Ftp/Port"), port);
        ini.setValue(QStringLiteral("Ftp/User"), kUser);
        ini.setValue(QStringLiteral("Ftp/Password"), kPassword);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_keys.isValid() && m_served.isValid());
        m_certificate = TlsCertificate::make(m_keys.path(), QStringLiteral("server"));
        QVERIFY2(m_certificate.isValid(), qPrintable(m_certificate.error));
    }

    void acceptedOnce() {
        FtpServerProcess server(
            m_served.path(), kUser, kPassword,
            {QStringLiteral("--tls"), m_certificate.pemPath, QStringLiteral("--tls-required")});
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        QTemporaryDir home;
        pointAt(home.path(), server.port());
        // Exactly one scripted Yes answer is available.
        ScriptedPrompts prompts({Prompts::Answer::Yes});
        QStringList trace;
        const QString first = listFrom(home.path(), &trace);
        QVERIFY2(first.isEmpty(), qPrintable(first));
        QCOMPARE(prompts.count(), 1);
        QVERIFY2(prompts.last().text.contains(m_certificate.fingerprint), qPrintable(prompts.last().text));
        QCOMPARE(prompts.last().buttons, Prompts::Buttons::YesNoDefaultNo);
        QCOMPARE(QSettings(appConfigPath(home.path()), QSettings::IniFormat)
                     .value(QStringLiteral("Ftp/Fingerprint"))
                     .toString(),
                 m_certificate.fingerprint);
        // The trace line with the masked password shows the login went ahead after the answer.
        QVERIFY(trace.contains(QStringLiteral("> PASS ***")));

        // The second job reads the same home, where the fingerprint is now stored, so the prompt
        // count must stay at one.
        const QString second = listFrom(home.path(), &trace);
        QVERIFY2(second.isEmpty(), qPrintable(second));
        QCOMPARE(prompts.count(), 1);
    }

    void refused() {
        FtpServerProcess server(m_served.path(), kUser, kPassword,
                                {QStringLiteral("--tls"), m_certificate.pemPath});
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        QTemporaryDir home;
        pointAt(home.path(), server.port());
        ScriptedPrompts prompts({Prompts::Answer::No});
        QStringList trace;
        const QString failure = listFrom(home.path(), &trace);
        // The failure must name the refusal and the fingerprint that was refused.
        QVERIFY2(failure.contains(QStringLiteral("не подтверждён")) &&
                     failure.contains(m_certificate.fingerprint),
                 qPrintable(failure));
        QCOMPARE(prompts.count(), 1);
        // No password line in the trace means the server was refused before the login.
        QVERIFY(!trace.contains(QStringLiteral("> PASS ***")));
        QVERIFY(!QSettings(appConfigPath(home.path()), QSettings::IniFormat)
                     .contains(QStringLiteral("Ftp/Fingerprint")));
    }
};

QTEST_GUILESS_MAIN(TestCertificateQuestion)
#include "tst_certificatequestion.moc"
