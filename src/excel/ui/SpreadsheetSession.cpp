/*
 * Keeps one xlsx::Workbook for writing. openBook takes the book; setCellValue writes 1-based cells
 * from the top down; setVisible(true) saves the file and opens it with the desktop's handler. Each
 * failure shows an error box through Prompts and returns false. release drops the book, and the
 * destructor calls it.
 */
#include "excel/ui/SpreadsheetSession.h"

#include "platform/desktop/Desktop.h"
#include "platform/desktop/Prompts.h"
#include "platform/xlsx/Workbook.h"

#include <QUrl>

namespace {

const QString kCaption = QStringLiteral("Ошибка");

bool failWith(const QString& text) {
    Prompts::instance().error(text, kCaption);
    return false;
}

} // namespace

SpreadsheetSession::SpreadsheetSession() = default;

SpreadsheetSession::~SpreadsheetSession() {
    release();
}

bool SpreadsheetSession::openBook(std::unique_ptr<xlsx::Workbook> book) {
    if (!book) {
        // A null book also drops any book opened before it.
        m_book.reset();
        return failWith(QStringLiteral("Ошибка открытия книги Microsoft Excel!"));
    }
    m_book = std::move(book);
    // The path is copied so setVisible can open the file after saving.
    m_fileName = m_book->path();
    return true;
}

bool SpreadsheetSession::setCellValue(int row, int column, const QString& text) {
    const QString message = QStringLiteral("Ошибка вывода в ячейку Microsoft Excel!");
    // The book is written top to bottom: a row above the last one written is gone.
    if (!m_book || m_book->saved() || row < 1 || column < 1 || row - 1 < m_book->lastRow())
        return failWith(message);
    try {
        m_book->writeText(row - 1, column - 1, text);
    } catch (const xlsx::Error& e) {
        return failWith(message + QLatin1Char('\n') + QString::fromStdString(e.what()));
    }
    return true;
}

bool SpreadsheetSession::setVisible(bool visible) {
    // Hiding does nothing and succeeds.
    if (!visible)
        return true;
    const QString message = QStringLiteral("Ошибка установления видимости Microsoft Excel!");
    if (!m_book)
        return failWith(message);
    try {
        m_book->save();
    } catch (const xlsx::Error& e) {
        // A failed save drops the book, so later calls fail until openBook is called again.
        m_book.reset();
        return failWith(message + QLatin1Char('\n') + QString::fromStdString(e.what()));
    }
    // When opening fails the book stays saved, so further setCellValue calls fail on the saved
    // check.
    if (!Desktop::instance().open(QUrl::fromLocalFile(m_fileName)))
        return failWith(message + QLatin1Char('\n') +
                        QStringLiteral("Нет программы, которая открыла бы файл %1").arg(m_fileName));
    return true;
}

bool SpreadsheetSession::release() {
    m_book.reset();
    return true;
}
