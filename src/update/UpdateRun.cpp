/*
 * Runs one data update in three steps that share the run's state. listServer opens an FTP session,
 * lists the server and lets decideDownloads mark each entry of m_files; it also settles
 * m_detailedRemains. download opens a second session, fetches every file not marked Skipped
 * (resuming broken transfers), stamps each with the server's date, then saves the run log and
 * uploads it. apply opens a database connection and applies the folder using the detailedRemains
 * that the listing settled. m_loadingBytes and m_startedMs are atomics, so progress() and
 * elapsedSeconds() can read them from another thread while a step runs.
 */
#include "UpdateRun.h"

#include "catalogue/Catalogue.h"
#include "catalogue/FtpProxy.h"
#include "catalogue/HomeFolder.h"
#include "platform/db/Schema.h"
#include "platform/ftp/FtpResume.h"
#include "platform/text/RussianFormat.h"

#include <QDir>
#include <QFileInfo>

QString resumingText(const QString& caption, qint64 heldBytes) {
    return caption + QStringLiteral(" Докачка: уже получено ") + formatCount(heldBytes) + QStringLiteral(" байт");
}

UpdateRunSettings updateRunSettings(const Catalogue& catalogue) {
    UpdateRunSettings s;
    const QString home = catalogue.homeFolder();
    s.databasePath = databasePath(home);
    s.endpoint = catalogueFtpEndpoint(catalogue);
    s.files.homeFolder = home;
    s.files.customerCode = catalogue.customerCode;
    s.files.customerCodeVersion = catalogue.customerCodeVersion;
    s.files.branchCode = catalogue.branchCode;
    // Detailed remains start on only when a customer code is set; listServer may still change this
    // through decideDownloads.
    s.files.detailedRemains = !catalogue.customerCode.isEmpty();
    s.dataVersion = catalogue.dataVersion;
    s.branchName = catalogue.branchName;
    return s;
}

UpdateRun::UpdateRun(UpdateRunSettings settings, UpdateRunObserver& observer)
    : m_settings(std::move(settings)), m_observer(observer),
      m_files(makeUpdateFileMap(m_settings.files.files())),
      m_detailedRemains(m_settings.files.detailedRemains) {
    // Setting the clock here gives elapsedSeconds a base before listServer runs; listServer sets
    // it again.
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
}

qint64 UpdateRun::elapsedSeconds() const {
    // Integer division truncates, so 2999 ms elapsed gives 2 seconds.
    return (QDateTime::currentMSecsSinceEpoch() - m_startedMs.load()) / 1000;
}

DownloadPercents UpdateRun::progress() const {
    return downloadPercents(m_files, m_loadingBytes.load());
}

void UpdateRun::listServer() {
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    m_observer.setDownloadText(QStringLiteral("Подключаюсь к ФТП-серверу..."), false);
    const QString folder = updateFolder();
    // The mkpath result is not checked here; download creates the folder again and throws if that
    // fails.
    QDir().mkpath(folder);
    ftp::FtpSession session(m_settings.endpoint);
    session.connectToServer();
    const QList<ftp::ListEntry> listing = session.list(QStringLiteral("*.*"));
    // decideDownloads returns the detailedRemains value that apply() passes on to the apply pass.
    m_detailedRemains =
        decideDownloads(m_files, listing, folder, m_settings.files.customerCode, m_detailedRemains);
    session.quit();
    for (const UpdateFileState& f : m_files)
        m_observer.fileDecided(f);
}

void UpdateRun::download() {
    const QString folder = updateFolder();
    if (!QDir().mkpath(folder))
        throw UpdateError(QStringLiteral("Не удалось создать папку обновлений ") +
                          QDir::toNativeSeparators(folder));
    ftp::FtpSession session(m_settings.endpoint);
    // Only the bytes done are kept (the second argument is unused), so progress() can read the
    // current file's count from another thread.
    session.setProgressCallback([this](qint64 done, qint64) { m_loadingBytes = done; });
    session.connectToServer();

    const QString ip = localIpAddress();
    m_log = runLogHeaderLines({QDate::currentDate(), m_settings.dataVersion, ip,
                               m_settings.files.customerCode, m_settings.files.customerCodeVersion,
                               m_settings.files.branchCode, m_settings.branchName});
    for (UpdateFileState& f : m_files) {
        if (f.status == FileStatus::Skipped)
            continue;
        const QString local = folder + f.file.fileName;
        m_log << downloadLine(f.file.fileName, QDir::toNativeSeparators(local));
        // Reset before each file so the file bar starts from zero and does not carry the previous
        // file's count.
        m_loadingBytes = 0;
        f.status = FileStatus::Loading;
        // The old copy stays until the new one has arrived whole and of the listed size; what a broken
        // download of the same server file left is kept and the transfer goes on from there.
        const ftp::RemoteStamp stamp{f.size, f.modified};
        // A positive count means an earlier broken download of this same server file is kept; the
        // caption then shows the bytes already held.
        const qint64 held = ftp::resumableBytes(local, stamp);
        m_observer.setDownloadText(held > 0 ? resumingText(f.file.downloadCaption, held) : f.file.downloadCaption,
                                   false);
        try {
            session.getResuming(f.file.fileName, local, stamp);
        } catch (const ftp::Error& e) {
            // A lost session ends the whole download by rethrowing; only an error on a live
            // session is limited to this file, which is marked Failed and skipped.
            if (!session.isConnected())
                throw;
            f.status = FileStatus::Failed;
            ++m_failedDownloads;
            m_observer.showError(e.message(), QStringLiteral("Ошибка загрузки файла ") + f.file.fileName);
            continue;
        }
        // A failed date stamp is only reported; the file still counts as Loaded.
        if (!setLocalFileDate(local, f.modified))
            m_observer.showError(QStringLiteral("Не удалось установить дату файла ") +
                                     QDir::toNativeSeparators(local),
                                 QStringLiteral("Ошибка"));
        // noop sits outside the try, so if it throws, the whole download ends rather than just
        // this file.
        session.noop();
        f.status = FileStatus::Loaded;
        m_observer.fileFetched(f);
    }
    // The time is counted from the start of listServer, so it includes the listing.
    m_log << downloadTimeLine(elapsedSeconds());

    const QString logName = runLogFileName(
        customerFileStemOf(m_settings.files.customerCode, m_settings.files.customerCodeVersion), ip);
    m_logPath = folder + logName;
    QString error;
    // If the log cannot be written, the run ends with UpdateError before any upload is tried.
    if (!saveRunLog(m_logPath, m_log, &error))
        throw UpdateError(error);
    if (QFileInfo::exists(m_logPath)) {
        // The files are here: a server that does not take the log must not cost the customer the update.
        try {
            session.cwd(QStringLiteral("Log"));
            session.put(m_logPath, logName);
            session.noop();
            m_observer.logUploaded(logName);
        } catch (const ftp::Cancelled&) {
            throw;
        } catch (const ftp::Error& e) {
            QString reason = e.message().trimmed();
            // Trailing dots are dropped so the reason fits inside the parentheses: "Timeout.."
            // becomes "Timeout".
            while (reason.endsWith(QLatin1Char('.')))
                reason.chop(1);
            m_logUploadFailure =
                QStringLiteral("Журнал обновления %1 не отправлен на сервер (%2). Загруженные "
                               "файлы будут применены; журнал уйдёт со следующим обновлением.")
                    .arg(logName, reason);
        }
    }
    // The bars are set to 100 even when some files failed.
    m_observer.setDownloadText(QStringLiteral("Загрузка файлов завершенна"), true);
    m_observer.setDownloadPercents(100, 100);
    session.quit();
}

UpdateReport UpdateRun::apply() {
    db::Connection conn;
    conn.open(m_settings.databasePath);
    // The schema check runs before anything is applied, so a wrong schema throws with the database
    // untouched.
    db::requireCurrentSchema(conn);
    UpdateSettings settings = m_settings.files;
    // Uses the value settled during listing, not the one taken from the catalogue.
    settings.detailedRemains = m_detailedRemains;
    return applyUpdates(conn, settings, m_observer);
}
