/*
 * Checks SpreadsheetSession, which takes an unsaved book through openBook, writes a summary cell
 * with setCellValue and, on setVisible(true), saves the book and hands its file URL to the
 * desktop. ScriptedPrompts records every error prompt, RecordingDesktop records the URLs it is
 * asked to open, and TestHome supplies a temporary folder. The tests need openBook to come first:
 * without a book, each of openBook, setCellValue and setVisible(true) fails with one prompt. They
 * also show the file does not exist until setVisible(true), and that release or destruction
 * without showing leaves no file.
 */
#include "support/RecordingDesktop.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"
#include "support/XlsxReader.h"

#include "excel/ui/SpreadsheetSession.h"
#include "platform/xlsx/Workbook.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Expected prompt texts; verifyErrorPrompt accepts each one alone or followed by a newline and
// details, such as the file path in the locked-file case.
const QString kOpenFailed = QStringLiteral("Ошибка открытия книги Microsoft Excel!");
const QString kCellFailed = QStringLiteral("Ошибка вывода в ячейку Microsoft Excel!");
const QString kVisibleFailed = QStringLiteral("Ошибка установления видимости Microsoft Excel!");

// With captions in book row 0, data fills book rows 1 to 3. The session counts rows and columns
// from 1, so its row 4 is the first free row, book row 3 being the last data row.
constexpr int kDataRows = 3;

// A book as a grid export leaves it: captions in row 0 and kDataRows rows below, not saved.
std::unique_ptr<xlsx::Workbook> exportedBook(const QString& path) {
    // The book goes to the session as a unique_ptr; openBook takes it over and nothing is written
    // to path until the session shows it.
    auto book = std::make_unique<xlsx::Workbook>(path);
    xlsx::Column num;
    num.caption = QStringLiteral("№");
    xlsx::Column price;
    price.caption = QStringLiteral("Цена");
    // A numeric column with a number format, so the reader gets back the doubles 10.5, 21 and 31.5
    // rather than text.
    price.kind = xlsx::CellKind::Number;
    price.numberFormat = QStringLiteral("#,##0.00");
    book->setColumns({num, price});
    book->writeHeader(0);
    for (int r = 1; r <= kDataRows; ++r)
        book->writeRow(r, {QStringLiteral("N%1").arg(r), r * 10.5});
    return book;
}

// Hidden files are listed too, so a lock file whose name begins with a dot counts when checking
// what was left in the folder.
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The message passed on failure is the recorded text, so a mismatch shows what the session
// actually said.
void verifyErrorPrompt(const ScriptedPrompts::Record& r, const QString& text) {
    QVERIFY2(r.text == text || r.text.startsWith(text + QLatin1Char('\n')), qPrintable(r.text));
    QCOMPARE(r.caption, QStringLiteral("Ошибка"));
    QCOMPARE(r.icon, Prompts::Icon::Error);
}

} // namespace

class TstSpreadsheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutBookEveryOperationReports();
    void summaryCellLandsBelowData_data();
    void summaryCellLandsBelowData();
    void cellAboveDataIsRefused();
    void desktopRefuses();
    void fileLockedBeforeShowing();
    void releasedWithoutShowingWritesNothing();
};

// With no book, the three calls that need one fail and each adds one prompt, while
// setVisible(false) and release succeed without prompting, which keeps the count at 3.
void TstSpreadsheet::withoutBookEveryOperationReports() {
    ScriptedPrompts prompts;
    RecordingDesktop desktop;
    SpreadsheetSession xl;
    // Checked before any session call, so the three prompts counted later come only from those
    // calls.
    QCOMPARE(prompts.count(), 0);
    QVERIFY(!xl.openBook(nullptr));
    QVERIFY(!xl.setCellValue(1, 1, QStringLiteral("Всего: 0")));
    QVERIFY(!xl.setVisible(true));
    QVERIFY(xl.setVisible(false));
    QVERIFY(xl.release());
    QCOMPARE(prompts.count(), 3);
    verifyErrorPrompt(prompts.records().at(0), kOpenFailed);
    verifyErrorPrompt(prompts.records().at(1), kCellFailed);
    verifyErrorPrompt(prompts.records().at(2), kVisibleFailed);
    QVERIFY(desktop.urls().isEmpty());
}

void TstSpreadsheet::summaryCellLandsBelowData_data() {
    QTest::addColumn<int>("rowOffset"); // added to the number of data rows
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // The whole price list and list mode: one row below the data, first column.
    QTest::newRow("total") << 2 << 1 << QStringLiteral("Всего: 3");
    // One category: two rows below the data, second column.
    QTest::newRow("category") << 3 << 2 << QStringLiteral("Категория: Фильтры");
}

// Session row kDataRows + rowOffset is book row kDataRows + rowOffset - 1: offset 2 gives session
// row 5, book row 4, right below the last data row; offset 3 gives book row 5 and leaves book row
// 4 empty.
void TstSpreadsheet::summaryCellLandsBelowData() {
    QFETCH(int, rowOffset);
    QFETCH(int, column);
    QFETCH(QString, text);
    ScriptedPrompts prompts;
    RecordingDesktop desktop;
    TestHome home;
    const QString path = home.filePath(QStringLiteral("Прайс.xlsx"));
    {
        SpreadsheetSession xl;
        QVERIFY(xl.openBook(exportedBook(path)));
        QCOMPARE(xl.fileName(), path);
        QVERIFY(xl.setCellValue(kDataRows + rowOffset, column, text));
        // setCellValue changes only the book in memory; the file appears only when the book is
        // shown.
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(xl.setVisible(true));
        QCOMPARE(desktop.urls(), QList<QUrl>({QUrl::fromLocalFile(path)}));
    }
    QCOMPARE(prompts.count(), 0);
    QCOMPARE(filesIn(home.path()), QStringList({QStringLiteral("Прайс.xlsx")}));

    const XlsxSheet sheet = readXlsx(path);
    QVERIFY2(sheet.ok, qPrintable(sheet.error));
    // The reader counts rows from 0, so the row count equals the session's 1-based summary row: 5
    // for the total, 6 for the category.
    QCOMPARE(sheet.rowCount, kDataRows + rowOffset);
    // Rows and columns of the reader count from 0.
    QCOMPARE(sheet.text(kDataRows + rowOffset - 1, column - 1), text);
    QCOMPARE(sheet.cell(kDataRows + rowOffset - 1, column - 1).type, QStringLiteral("string"));
    // The last data row is kept: book row 3 still holds "N3" and 3 * 10.5 = 31.5.
    QCOMPARE(sheet.text(kDataRows, 0), QStringLiteral("N%1").arg(kDataRows));
    QCOMPARE(sheet.cell(kDataRows, 1).value.toDouble(), kDataRows * 10.5);
    QCOMPARE(sheet.rowTexts(0), QStringList({QStringLiteral("№"), QStringLiteral("Цена")}));
}

// Session row kDataRows is book row 2, already holding "N2", so writing there is refused; column 0
// is refused because session columns count from 1.
void TstSpreadsheet::cellAboveDataIsRefused() {
    ScriptedPrompts prompts;
    RecordingDesktop desktop;
    TestHome home;
    const QString path = home.filePath(QStringLiteral("Прайс.xlsx"));
    SpreadsheetSession xl;
    QVERIFY(xl.openBook(exportedBook(path)));
    // Row kDataRows (from 1) is the second last data row: already written.
    QVERIFY(!xl.setCellValue(kDataRows, 1, QStringLiteral("Всего: 3")));
    QVERIFY(!xl.setCellValue(kDataRows + 2, 0, QStringLiteral("Всего: 3")));
    QCOMPARE(prompts.count(), 2);
    verifyErrorPrompt(prompts.records().at(0), kCellFailed);
    verifyErrorPrompt(prompts.records().at(1), kCellFailed);
    // The book is still good to be shown.
    QVERIFY(xl.setVisible(true));
    const XlsxSheet sheet = readXlsx(path);
    QVERIFY2(sheet.ok, qPrintable(sheet.error));
    // Neither refused call wrote anything: the saved sheet has the caption row and three data rows
    // only.
    QCOMPARE(sheet.rowCount, kDataRows + 1);
    QCOMPARE(sheet.text(kDataRows - 1, 0), QStringLiteral("N%1").arg(kDataRows - 1));
}

void TstSpreadsheet::desktopRefuses() {
    ScriptedPrompts prompts;
    // Built with false, the desktop still records the URL but reports failure, so setVisible(true)
    // fails after the file has been saved.
    RecordingDesktop desktop(false);
    TestHome home;
    const QString path = home.filePath(QStringLiteral("Прайс.xlsx"));
    SpreadsheetSession xl;
    QVERIFY(xl.openBook(exportedBook(path)));
    QVERIFY(!xl.setVisible(true));
    QCOMPARE(desktop.urls(), QList<QUrl>({QUrl::fromLocalFile(path)}));
    QCOMPARE(prompts.count(), 1);
    verifyErrorPrompt(prompts.last(), kVisibleFailed);
    // The file was written before the desktop was asked.
    QVERIFY(readXlsx(path).ok);
}

// A lock file named after the book is created next to it before showing; the session then refuses
// to save and show, and the prompt names the file after a newline.
void TstSpreadsheet::fileLockedBeforeShowing() {
    ScriptedPrompts prompts;
    RecordingDesktop desktop;
    TestHome home;
    const QString path = home.filePath(QStringLiteral("Прайс.xlsx"));
    SpreadsheetSession xl;
    QVERIFY(xl.openBook(exportedBook(path)));
    QVERIFY(xl.setCellValue(kDataRows + 2, 1, QStringLiteral("Всего: 3")));
    QFile lock(home.filePath(QStringLiteral(".~lock.Прайс.xlsx#")));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.close();
    QVERIFY(!xl.setVisible(true));
    QCOMPARE(prompts.count(), 1);
    verifyErrorPrompt(prompts.last(), kVisibleFailed);
    QVERIFY(prompts.last().text.contains(path));
    QVERIFY(desktop.urls().isEmpty());
    // The book itself was never written; only the lock file made by the test remains.
    QCOMPARE(filesIn(home.path()), QStringList({QStringLiteral(".~lock.Прайс.xlsx#")}));
}

// No desktop double is created here, because the book is never shown.
void TstSpreadsheet::releasedWithoutShowingWritesNothing() {
    ScriptedPrompts prompts;
    TestHome home;
    const QString path = home.filePath(QStringLiteral("Прайс.xlsx"));
    {
        SpreadsheetSession xl;
        QVERIFY(xl.openBook(exportedBook(path)));
        QVERIFY(xl.setCellValue(kDataRows + 2, 1, QStringLiteral("Всего: 3")));
        QVERIFY(xl.release());
        // After release there is no book, so this call fails and gives the single prompt counted
        // below.
        QVERIFY(!xl.setCellValue(kDataRows + 3, 1, QStringLiteral("после")));
    }
    QCOMPARE(prompts.count(), 1);
    // The book was released without being shown, so nothing was saved into the home folder.
    QVERIFY(filesIn(home.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TstSpreadsheet)
#include "tst_spreadsheet.moc"
