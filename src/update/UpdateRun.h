#pragma once

#include "ApplyUpdates.h"
#include "RunLog.h"
#include "UpdateFileMap.h"
#include "platform/ftp/FtpSession.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>

class Catalogue;

// Everything one run needs, taken on the user-interface thread before the run starts.
struct UpdateRunSettings {
    QString databasePath;
    ftp::Endpoint endpoint; // the distributor's server with the proxy of the customer's settings
    UpdateSettings files;   // customer code, version, branch and the update folder
    QString dataVersion;    // PARAMETR.VERSION
    QString branchName;     // BRANCH_DESCR
};

// The download caption of a file whose earlier, broken download goes on: "Докачка" and the bytes held.
QString resumingText(const QString& caption, qint64 heldBytes);

// The settings of a run from the data module's parameters and proxy and the home folder's velotrix.ini.
// Throws ProxySettingsError when the stored proxy port is not a number while the proxy is on.
UpdateRunSettings updateRunSettings(const Catalogue& catalogue);

// Where a run reports, on the thread that runs the step. The apply pass reports through the inherited
// calls; showError is also used for the error of one file's download, after which the run goes on.
class UpdateRunObserver : public UpdateProgress {
public:
    virtual void setDownloadText(const QString& text, bool bold) = 0;
    virtual void setDownloadPercents(int filePercent, int allPercent) = 0;
    // After the listing, once per file in key order.
    virtual void fileDecided(const UpdateFileState& /*file*/) {}
    // After a file was fetched and stamped.
    virtual void fileFetched(const UpdateFileState& /*file*/) {}
    // After the log went to the server's "Log" folder.
    virtual void logUploaded(const QString& /*remoteName*/) {}
};

// One update: list the server and decide (listServer), fetch and upload the run log (download), then
// apply the files (apply), each step on the calling thread, the steps in this order, each at most once.
// The steps may run on different threads one after the other; progress() may be called from any thread
// at any time. Each step opens its own FTP session or database connection and closes it before it returns.
class UpdateRun {
public:
    UpdateRun(UpdateRunSettings settings, UpdateRunObserver& observer);

    // Connects, lists "*.*", decides which files to fetch, quits. Throws ftp::Error.
    void listServer();
    // A second session: fetches each file to fetch, stamps it with the server's date, writes the run log
    // and puts it into the server's "Log" folder. A file whose transfer fails while the session stays up is
    // that file's error (reported through showError, its old local copy stays) and the run goes on; what
    // arrived is kept, and the next run goes on from there while the listing shows the same size and time
    // ("Докачка" in the download text). A log
    // the server does not take is left in logUploadFailure() for the caller to report; the run goes on.
    // Throws ftp::Error when the session fails, UpdateError when the log cannot be written.
    void download();
    // Applies the update folder's files with the run's detailedRemains on a connection of its own.
    // Throws UpdateError or db::Error when the pass cannot go on.
    UpdateReport apply();

    const UpdateFileMap& files() const { return m_files; }
    bool detailedRemains() const { return m_detailedRemains; }
    int failedDownloads() const { return m_failedDownloads; }
    // Why the run log did not reach the server (a warning for the user); empty when it did or none was due.
    QString logUploadFailure() const { return m_logUploadFailure; }
    QString logPath() const { return m_logPath; }
    QStringList logLines() const { return m_log; }
    QString updateFolder() const { return m_settings.files.updateFolder(); }
    // The certificate question of the sessions of the steps to come (ftp::Endpoint::acceptCertificate).
    void setCertificateQuestion(std::function<bool(const QString&)> question) {
        m_settings.endpoint.acceptCertificate = std::move(question);
    }
    // Seconds since listServer() started.
    qint64 elapsedSeconds() const;

    // The download bars now. Any thread.
    DownloadPercents progress() const;

private:
    UpdateRunSettings m_settings;
    UpdateRunObserver& m_observer;
    UpdateFileMap m_files;
    bool m_detailedRemains = true;
    int m_failedDownloads = 0;
    std::atomic<qint64> m_loadingBytes{0};
    std::atomic<qint64> m_startedMs{0};
    QStringList m_log;
    QString m_logPath;
    QString m_logUploadFailure;
};
