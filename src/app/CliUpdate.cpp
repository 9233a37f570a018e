/*
 * Implements the apply and update commands and the console observers they report through. apply
 * opens the database itself, checks the schema, reads the update settings, lets --folder replace
 * the update folder, decides on detailed remains, and runs applyUpdates with a CliProgress. update
 * reads the run settings from the catalogue, then drives an UpdateRun through listServer, download
 * and apply in that order, with CliRunObserver printing each decision and fetched file. Both end
 * by listing each file's outcome, and return 1 when any file carried an error.
 */
#include "CliUpdate.h"

#include "CliArguments.h"
#include "CliCatalogue.h"
#include "CliOutput.h"
#include "catalogue/Catalogue.h"
#include "catalogue/FtpProxy.h"
#include "catalogue/HomeFolder.h"
#include "platform/db/Connection.h"
#include "platform/db/Schema.h"
#include "update/ApplyUpdates.h"
#include "update/RunLog.h"
#include "update/UpdateRun.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace cli {

namespace {

// Prints the captions of the pass as they come; error boxes go to stderr with their caption.
class CliProgress : public UpdateProgress {
public:
    // Each caption is flushed at once, so it appears while a long step runs. The bold flag has no
    // console form and is ignored.
    void setStageText(const QString& text, bool) override {
        out() << text << '\n';
        out().flush();
    }
    // Percentages are dropped; the console shows only the captions.
    void setFilePercent(int) override {}
    void setPassPercent(int) override {}
    void showError(const QString& text, const QString& caption) override {
        // stdout is flushed first, so that on a shared terminal the error lands after the captions
        // already printed.
        out().flush();
        err() << caption << QStringLiteral(": ") << text << '\n';
        err().flush();
    }
};

// Builds a one-line summary of one file's outcome. An error outranks applied in the status word,
// e.g. an applied file with 120 lines, 100 used, 20 skipped and no error reads "применён, строк:
// 120, использовано: 100, пропущено: 20".
QString outcomeText(const UpdateFileOutcome& f) {
    if (!f.present)
        return QStringLiteral("нет файла");
    QString s = !f.error.isEmpty() ? QStringLiteral("ошибка")
                : f.applied        ? QStringLiteral("применён")
                                   : QStringLiteral("пропущен (не изменился)");
    s += QStringLiteral(", строк: %1").arg(f.lines);
    // A file that was not applied stops after its line count. So a file with an error that was not
    // applied shows only "ошибка" and its lines, without the error text.
    if (!f.applied)
        return s;
    s += QStringLiteral(", использовано: %1, пропущено: %2").arg(f.used).arg(f.skipped);
    if (f.failedStatements > 0)
        s += QStringLiteral(", не выполнено команд: %1").arg(f.failedStatements);
    if (!f.error.isEmpty())
        s += QStringLiteral(", прервано ошибкой: ") + f.error;
    return s;
}

// Prints the run as it goes: the listing's decision and each fetched file, then the pass's captions.
class CliRunObserver : public UpdateRunObserver {
public:
    // Download captions go through the same CliProgress as stage text, so both print as plain
    // flushed lines.
    void setDownloadText(const QString& text, bool) override { m_progress.setStageText(text, false); }
    void setDownloadPercents(int, int) override {}
    void fileDecided(const UpdateFileState& f) override {
        QString line;
        // One line for each file of the listing, saying whether it will be fetched or why it is
        // skipped.
        switch (f.reason) {
        case SkipReason::None:
            line = QStringLiteral("К загрузке: %1 (%2 байт)").arg(f.file.fileName).arg(f.size);
            break;
        case SkipReason::Unchanged:
            line = QStringLiteral("Пропущен: %1 (не изменился)").arg(f.file.fileName);
            break;
        case SkipReason::NotOnServer:
            line = QStringLiteral("Пропущен: %1 (нет на сервере)").arg(f.file.fileName);
            break;
        case SkipReason::EmptyOnServer:
            line = QStringLiteral("Пропущен: %1 (пустой на сервере)").arg(f.file.fileName);
            break;
        case SkipReason::UnsafeName:
            line = QStringLiteral("Пропущен: %1 (недопустимое имя файла)").arg(f.file.fileName);
            break;
        }
        out() << line << '\n';
        out().flush();
    }
    void fileFetched(const UpdateFileState& f) override {
        out() << QStringLiteral("Загружен: %1 (%2 байт)").arg(f.file.fileName).arg(f.size) << '\n';
        out().flush();
    }
    void logUploaded(const QString& remoteName) override {
        out() << QStringLiteral("Журнал отправлен на сервер: Log/") << remoteName << '\n';
        out().flush();
    }
    void setStageText(const QString& text, bool bold) override { m_progress.setStageText(text, bold); }
    void setFilePercent(int) override {}
    void setPassPercent(int) override {}
    void showError(const QString& text, const QString& caption) override {
        m_progress.showError(text, caption);
    }

private:
    // Stage captions and error boxes are delegated to this member, so both observer roles print
    // the same way.
    CliProgress m_progress;
};

} // namespace

int runApply(const Arguments& a) {
    // apply takes no positional arguments; the first extra one is named in the usage message.
    if (!a.positional.isEmpty())
        return usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    const QString path = databasePath(a.home);
    // Checked before conn.open, so a missing file gives missingDatabaseText and exit 1.
    if (!QFileInfo::exists(path))
        return failure(missingDatabaseText(a));
    db::Connection conn;
    UpdateSettings settings;
    try {
        conn.open(path);
        // The schema check comes before readUpdateSettings. A db::Error from any of these three
        // steps ends the command, with the path in the message.
        db::requireCurrentSchema(conn, upgradeProgress);
        settings = readUpdateSettings(conn, a.home);
    } catch (const db::Error& e) {
        return failure(QStringLiteral("Не удалось открыть базу данных ") + QDir::toNativeSeparators(path) +
                       QStringLiteral(": ") + e.message());
    }
    // --folder replaces the stored folder and is made absolute against the current working
    // directory.
    if (!a.folder.isNull())
        settings.folder = QFileInfo(a.folder).absoluteFilePath();
    const QString folder = settings.updateFolder();
    if (!QFileInfo(folder).isDir())
        return failure(QStringLiteral("Папка обновлений не найдена: ") + QDir::toNativeSeparators(folder));
    // The folder stands for the server's listing: without the customer's discount file there are no
    // detailed remains, as after a download that found none.
    const QString discountFile = settings.customerFileStem() + QStringLiteral(".pgd");
    // Detailed remains need all three: the stored setting, the absence of --no-detailed-remains,
    // and the discount file in the folder. The file path is folder and name joined with no
    // separator, so updateFolder's result must already end in one.
    settings.detailedRemains = settings.detailedRemains &&
                               !a.flags.contains(QStringLiteral("--no-detailed-remains")) &&
                               QFileInfo(folder + discountFile).isFile();

    out() << QStringLiteral("Папка обновлений: ") << QDir::toNativeSeparators(folder) << '\n'
          << QStringLiteral("Подробные остатки: ")
          << (settings.detailedRemains ? QStringLiteral("да") : QStringLiteral("нет")) << '\n';
    CliProgress progress;
    UpdateReport report;
    // An UpdateError aborts the pass with exit 1. Any other exception type leaves this function.
    try {
        report = applyUpdates(conn, settings, progress);
    } catch (const UpdateError& e) {
        out().flush();
        return failure(QStringLiteral("Обновление прервано: ") + e.message());
    }
    out() << QStringLiteral("Файлы:") << '\n';
    // A file's error does not stop the listing: every file is printed, and the exit code becomes 1
    // if any outcome carried an error.
    bool stepFailed = false;
    for (const UpdateFileOutcome& f : report.files) {
        out() << QStringLiteral("  ") << f.file.fileName << QStringLiteral(": ") << outcomeText(f) << '\n';
        stepFailed = stepFailed || !f.error.isEmpty();
    }
    return stepFailed ? kFailed : kOk;
}

int runUpdate(const Arguments& a) {
    if (!a.positional.isEmpty())
        return usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    // The catalogue lives only in this block and is destroyed at its closing brace, before the
    // network run starts.
    UpdateRunSettings settings;
    {
        QString problem;
        auto catalogue = openCatalogue(a, &problem);
        if (!catalogue)
            return failure(problem);
        try {
            settings = updateRunSettings(*catalogue);
        } catch (const ProxySettingsError& e) {
            return failure(e.message());
        }
    }
    // With no FTP host there is nothing to list, so the command stops with the configuration hint.
    if (settings.endpoint.host.isEmpty())
        return failure(ftpNotConfiguredText(a.home));
    CliRunObserver observer;
    UpdateRun run(settings, observer);
    try {
        // The phases must run in this order: listServer decides which files to fetch, download
        // fetches them, apply applies what arrived. Each phase has its own catch, so the message
        // tells a connection failure from an interrupted update.
        run.listServer();
    } catch (const std::exception& e) {
        out().flush();
        return failure(QStringLiteral("Ошибка подключения к фтп-серверу: ") + QString::fromUtf8(e.what()));
    }
    try {
        run.download();
    } catch (const std::exception& e) {
        out().flush();
        return failure(QStringLiteral("Обновление прервано: ") + QString::fromUtf8(e.what()));
    }
    // A failed log upload is only a warning on stderr and leaves the exit code alone.
    if (!run.logUploadFailure().isEmpty()) {
        out().flush();
        err() << QStringLiteral("Предупреждение: ") << run.logUploadFailure() << '\n';
        err().flush();
    }
    out() << QStringLiteral("Подробные остатки: ")
          << (run.detailedRemains() ? QStringLiteral("да") : QStringLiteral("нет")) << '\n';
    UpdateReport report;
    try {
        report = run.apply();
    } catch (const std::exception& e) {
        out().flush();
        return failure(QStringLiteral("Обновление прервано: ") + QString::fromUtf8(e.what()));
    }
    out() << QStringLiteral("Файлы:") << '\n';
    // Failed downloads make the run fail even when every applied file succeeded.
    bool failed = run.failedDownloads() > 0;
    for (const UpdateFileOutcome& f : report.files) {
        out() << QStringLiteral("  ") << f.file.fileName << QStringLiteral(": ") << outcomeText(f) << '\n';
        failed = failed || !f.error.isEmpty();
    }
    // The elapsed time is printed before the verdict, on failure too.
    out() << QStringLiteral("Затрачено времени: ") << timeOfDayText(run.elapsedSeconds()) << '\n';
    if (failed)
        return failure(QStringLiteral("Обновление завершено с ошибками"));
    return kOk;
}

} // namespace cli
