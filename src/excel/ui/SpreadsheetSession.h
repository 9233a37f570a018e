#pragma once

#include <QString>
#include <memory>

namespace xlsx {
class Workbook;
}

// The spreadsheet step of the price list export: takes a workbook that a grid export has just written
// (not yet saved), writes a summary cell below the data, then saves the file and opens it with the
// desktop's associated program. Every operation shows its own message through Prompts on failure and
// returns false; none throws. User-interface thread.
class SpreadsheetSession {
public:
    SpreadsheetSession();
    ~SpreadsheetSession(); // runs release; an unsaved book is discarded

    // Takes the book; false with "Ошибка открытия книги Microsoft Excel!" when there is none.
    bool openBook(std::unique_ptr<xlsx::Workbook> book);
    // row and column from 1; false with "Ошибка вывода в ячейку Microsoft Excel!" without a book or
    // when the row lies above rows already written.
    bool setCellValue(int row, int column, const QString& text);
    // true: saves the book and opens its file with the desktop; false with
    // "Ошибка установления видимости Microsoft Excel!" (and the reason) when either fails.
    // false: nothing to do, true.
    bool setVisible(bool visible);
    bool release();

    // The path of the book last opened.
    QString fileName() const { return m_fileName; }

private:
    std::unique_ptr<xlsx::Workbook> m_book;
    QString m_fileName;
};
