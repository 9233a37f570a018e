/*
 * Lets the user pick an import source: a file dialog, then the file's table list read with
 * openSourceDatabase, then TableSelectDialog. The price import asks for the file only.
 */
#include "import/ui/ImportFileChoice.h"

#include "import/ui/TableSelectDialog.h"

#include "platform/desktop/Prompts.h"
#include "platform/mdb/SourceDatabase.h"
#include "platform/ui/WaitCursor.h"

#include <QFileDialog>

ImportChoice chooseImportTable(QWidget* parent) {
    const QString file = QFileDialog::getOpenFileName(
        parent, QString(), QString(),
        QStringLiteral(
            "Imprort (*.mdb);;Базы SQLite (*.db *.sqlite);;Таблицы CSV (*.csv *.txt);;Все файлы (*)"));
    // A cancelled dialog gives an empty choice, and no file is opened.
    if (file.isEmpty())
        return {};
    return chooseTableOf(file, parent);
}

ImportChoice chooseTableOf(const QString& file, QWidget* parent) {
    QStringList tables;
    try {
        WaitCursor wait;
        // The file is only opened to list its tables. A SourceError is shown with its message and
        // the result is empty.
        tables = openSourceDatabase(file)->tables();
    } catch (const SourceError& e) {
        Prompts::instance().error(e.message(), QStringLiteral("Ошибка"));
        return {};
    }
    // The table is empty when the chooser was cancelled.
    return {file, TableSelectDialog::choose(tables, parent)};
}

QString choosePriceImportFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        QStringLiteral("Imprort (*.mdb *.db);;Все файлы (*)"));
}
