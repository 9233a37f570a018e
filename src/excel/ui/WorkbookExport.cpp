/*
 * Turns a grid writer into a spreadsheet file. writeWorkbook creates the book under the wait
 * cursor, runs the writer and maps each kind of exception to one message, returning the book
 * unsaved or nullptr. exportWorkbook adds saving and opening the file with the desktop's program.
 */
#include "excel/ui/WorkbookExport.h"

#include "platform/db/Error.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Prompts.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/WaitCursor.h"
#include "platform/xlsx/Workbook.h"

#include <QUrl>

namespace {

const QString kCreateFailed = QStringLiteral("Ошибка создания Excel-файла!");

// Plain shows the fixed text and drops the reason; otherwise the reason goes on its own line below
// it.
void reportFailure(const QString& reason, ExportFailureText text) {
    if (text == ExportFailureText::Plain)
        Prompts::instance().error(kCreateFailed);
    else
        showWorkbookFailure(reason);
}

} // namespace

void showWorkbookFailure(const QString& reason) {
    Prompts::instance().error(kCreateFailed + QLatin1Char('\n') + reason);
}

std::unique_ptr<xlsx::Workbook> writeWorkbook(const QString& path, const WorkbookWriter& write,
                                              ExportFailureText text) {
    try {
        const WaitCursor wait;
        auto book = std::make_unique<xlsx::Workbook>(path);
        write(*book);
        return book;
    } catch (const ExportCancelled&) {
    } catch (const xlsx::Error& e) {
        // A locked file gets the warning only in WithReason mode; in Plain mode it falls through
        // to the fixed error text like any other failure.
        if (e.kind() == xlsx::Error::Kind::Locked && text == ExportFailureText::WithReason)
            Prompts::instance().warning(QStringLiteral("Закройте файл ") + path);
        else
            reportFailure(QString::fromUtf8(e.what()), text);
    } catch (const db::Error& e) {
        reportFailure(e.message(), text);
    } catch (const std::exception& e) {
        reportFailure(QString::fromUtf8(e.what()), text);
    }
    return nullptr;
}

bool exportWorkbook(const QString& path, const WorkbookWriter& write) {
    // Saving inside the writer sends save failures through the same catches and messages as write
    // failures.
    const std::unique_ptr<xlsx::Workbook> book = writeWorkbook(path, [&](xlsx::Workbook& b) {
        write(b);
        b.save();
    });
    if (!book)
        return false;
    if (!Desktop::instance().open(QUrl::fromLocalFile(path))) {
        Prompts::instance().error(QStringLiteral("Не найдена программа, открывающая файл ") + path);
        return false;
    }
    return true;
}
