/*
 * Tests xlsx::Workbook and the grid-export helpers that fill it, reading each saved file back with
 * the XlsxReader support code. Each test makes a TestHome folder and writes the book in an inner
 * scope, so it is destroyed before the file is read, then checks cell types, values, number
 * formats, bold captions, widths, sheet titles, frozen panes and auto filters. The file tests
 * cover a lock file beside the target, the temporary file written next to it, and what is left
 * after a refused, failed or unsaved write. The export part maps display formats to Excel formats,
 * takes columns from a DataGrid in shown order, and streams model rows or SQL statement rows into
 * the book, with progress and cancel.
 */
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"
#include "support/XlsxReader.h"

#include "platform/db/Connection.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DisplayFormat.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/LazySqlModel.h"
#include "platform/ui/QueryRowsModel.h"
#include "platform/xlsx/Workbook.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {

QString bookPath(const TestHome& home) {
    return home.filePath(QStringLiteral("Прайс.xlsx"));
}

// The files beside the target (the home's DB folder is not a file).
QStringList filesBeside(const QString& path) {
    // Hidden files are included so that dot-named lock files and temporary files also show up in
    // the comparisons.
    return QDir(QFileInfo(path).absolutePath())
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void createLock(const QString& path) {
    const QFileInfo info(path);
    QFile lock(info.absolutePath() + QStringLiteral("/.~lock.") + info.fileName() + QLatin1Char('#'));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(",user,host,13.12.2026 10:00,user;");
}

// Defaults: 80 pixels wide, Auto kind and no number format.
xlsx::Column column(const QString& caption, int width = 80, xlsx::CellKind kind = xlsx::CellKind::Auto,
                    const QString& format = {}) {
    xlsx::Column c;
    c.caption = caption;
    c.widthPixels = width;
    c.kind = kind;
    c.numberFormat = format;
    return c;
}

XlsxSheet readBack(const QString& path) {
    XlsxSheet sheet = readXlsx(path);
    // Logs the reader's error, so a failing QVERIFY(sheet.ok) shows why the file could not be
    // read.
    if (!sheet.ok)
        qWarning("%s", qPrintable(sheet.error));
    return sheet;
}

} // namespace

class TestXlsx : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formulaLikeTextStaysText_data();
    void formulaLikeTextStaysText();
    void cellsByColumnKind_data();
    void cellsByColumnKind();
    void captionsBoldAndWidths();
    void sheetNamedHeaderFrozenAndFiltered();
    void sheetNames_data();
    void sheetNames();
    void listContinuesOnFurtherSheets_data();
    void listContinuesOnFurtherSheets();
    void lockedFileIsNotWritten();
    void lockTakenBeforeSave();
    void missingFolder();
    void saveReplacesExistingFile();
    void unsavedBookLeavesNothing();

    void excelNumberFormats_data();
    void excelNumberFormats();
    void gridColumnsInShownOrder();
    void modelRowsReadBack();
    void statementRowsWithParameters();
    void statementFailure_data();
    void statementFailure();
    void lazySelectRowsInModelOrder();
    void callerKeepsRunningItsTimers();
    void longExportShowsCountAndCancels();
};

void TestXlsx::formulaLikeTextStaysText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    // Texts starting with '=', '+', '-' or '@' must be written as string cells in both Auto and
    // Text columns, so a spreadsheet never evaluates them.
    for (const char* text : {"=1+2", "+7", "-x", "@sum", "=SUM(A1:A3)"}) {
        QTest::addRow("%s auto", text) << QString::fromUtf8(text) << int(xlsx::CellKind::Auto);
        QTest::addRow("%s text", text) << QString::fromUtf8(text) << int(xlsx::CellKind::Text);
    }
    // A number column keeps what does not read as a number as text, formula-like or not.
    QTest::addRow("=1+2 number") << QStringLiteral("=1+2") << int(xlsx::CellKind::Number);
    QTest::addRow("-x number") << QStringLiteral("-x") << int(xlsx::CellKind::Number);
}

void TestXlsx::formulaLikeTextStaysText() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    TestHome home;
    const QString path = bookPath(home);
    {
        xlsx::Workbook book(path);
        book.setColumns({column(QStringLiteral("A"), 80, xlsx::CellKind(kind), QStringLiteral("#,##0.00"))});
        // Row 0 is written through writeRow and row 1 through writeText, so both paths are
        // checked.
        book.writeRow(0, {text});
        book.writeText(1, 0, text);
        book.save();
    }
    const XlsxSheet sheet = readBack(path);
    QVERIFY(sheet.ok);
    for (int row : {0, 1}) {
        QCOMPARE(sheet.cell(row, 0).type, QStringLiteral("string"));
        QCOMPARE(sheet.text(row, 0), text);
    }
}

void TestXlsx::cellsByColumnKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("value");
    // Empty type and format mean no cell is written at all, as for a null QVariant or an empty
    // string.
    QTest::addColumn<QString>("type"); // empty: no cell
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("expectedFormat");

    const int autoKind = int(xlsx::CellKind::Auto);
    const int text = int(xlsx::CellKind::Text);
    const int number = int(xlsx::CellKind::Number);
    const QString money = QStringLiteral("#,##0.00");
    const QString general = QStringLiteral("General");
    const QString s = QStringLiteral("string");
    const QString n = QStringLiteral("number");

    QTest::newRow("auto double") << autoKind << QString() << QVariant(12.5) << n << QVariant(12.5) << general;
    // An integer in an Auto column is stored as a number and takes the column's format; digit-only
    // text such as "0123" stays a string.
    QTest::newRow("auto integer with format")
        << autoKind << money << QVariant(qint64(7)) << n << QVariant(7.0) << money;
    // Part numbers with leading zeros and digit-only texts are not numbers in a plain column.
    QTest::newRow("auto digits text") << autoKind << QString() << QVariant(QStringLiteral("0123")) << s
                                      << QVariant(QStringLiteral("0123")) << general;
    QTest::newRow("auto null") << autoKind << QString() << QVariant() << QString() << QVariant() << QString();
    QTest::newRow("auto empty text") << autoKind << QString() << QVariant(QString()) << QString()
                                     << QVariant() << QString();
    QTest::newRow("text integer") << text << QString() << QVariant(42) << s << QVariant(QStringLiteral("42"))
                                  << general;
    QTest::newRow("number money") << number << money << QVariant(1234.5) << n << QVariant(1234.5) << money;
    // A Number column parses text in either Russian or point form; text it cannot read, such as
    // ">10", stays a string with the General format.
    QTest::newRow("number from Russian text")
        << number << money << QVariant(QStringLiteral("1 234,56")) << n << QVariant(1234.56) << money;
    QTest::newRow("number from point text")
        << number << money << QVariant(QStringLiteral("-0.5")) << n << QVariant(-0.5) << money;
    QTest::newRow("number not readable") << number << money << QVariant(QStringLiteral(">10")) << s
                                         << QVariant(QStringLiteral(">10")) << general;
    QTest::newRow("number null") << number << money << QVariant() << QString() << QVariant() << QString();
    QTest::newRow("percent") << number << QStringLiteral("#,##0\"%\"") << QVariant(15.0) << n
                             << QVariant(15.0) << QStringLiteral("#,##0\"%\"");
    // A spreadsheet user sorts and filters by date: a date is a date cell, whatever carries it.
    const QString d = QStringLiteral("date");
    const QString dateFormat = QStringLiteral("dd.mm.yyyy");
    QTest::newRow("auto date text") << autoKind << QString() << QVariant(QStringLiteral("13.12.2026")) << d
                                    << QVariant(QStringLiteral("2026-12-13 00:00:00")) << dateFormat;
    QTest::newRow("auto QDate") << autoKind << QString() << QVariant(QDate(2026, 11, 2)) << d
                                << QVariant(QStringLiteral("2026-11-02 00:00:00")) << dateFormat;
    QTest::newRow("auto QDateTime at midnight")
        << autoKind << QString() << QVariant(QDate(2026, 11, 2).startOfDay()) << d
        << QVariant(QStringLiteral("2026-11-02 00:00:00")) << dateFormat;
    QTest::newRow("auto no such date") << autoKind << QString() << QVariant(QStringLiteral("31.02.2026")) << s
                                       << QVariant(QStringLiteral("31.02.2026")) << general;
    QTest::newRow("text date stays text") << text << QString() << QVariant(QStringLiteral("13.12.2026")) << s
                                          << QVariant(QStringLiteral("13.12.2026")) << general;
    // Money as kopecks: neither binary noise nor fractions of a kopeck reach the file.
    QTest::newRow("money noise") << number << money << QVariant(8614.620000000001) << n << QVariant(8614.62)
                                 << money;
    QTest::newRow("money rounded to the format")
        << number << money << QVariant(12.3456) << n << QVariant(12.35) << money;
    QTest::newRow("auto noise") << autoKind << QString() << QVariant(0.1 + 0.2) << n << QVariant(0.3)
                                << general;
    QTest::newRow("auto small fraction kept")
        << autoKind << QString() << QVariant(0.125) << n << QVariant(0.125) << general;
    QTest::newRow("cyrillic text") << autoKind << QString() << QVariant(QStringLiteral("Фильтр масляный ёж"))
                                   << s << QVariant(QStringLiteral("Фильтр масляный ёж")) << general;
}

void TestXlsx::cellsByColumnKind() {
    QFETCH(int, kind);
    QFETCH(QString, format);
    QFETCH(QVariant, value);
    QFETCH(QString, type);
    QFETCH(QVariant, expected);
    QFETCH(QString, expectedFormat);
    TestHome home;
    const QString path = bookPath(home);
    {
        xlsx::Workbook book(path);
        // The key column comes first, so even the rows that write no value cell still check that
        // column 0 holds "k".
        book.setColumns({column(QStringLiteral("Ключ")),
                         column(QStringLiteral("Значение"), 80, xlsx::CellKind(kind), format)});
        book.writeRow(0, {QStringLiteral("k"), value});
        book.save();
    }
    const XlsxSheet sheet = readBack(path);
    QVERIFY(sheet.ok);
    QCOMPARE(sheet.text(0, 0), QStringLiteral("k"));
    const XlsxCell cell = sheet.cell(0, 1);
    QCOMPARE(cell.type, type);
    if (type.isEmpty())
        return;
    if (type == QStringLiteral("number")) // exactly: a fuzzy compare would take the noise for the value
        QVERIFY2(cell.value.toDouble() == expected.toDouble(),
                 qPrintable(QString::number(cell.value.toDouble(), 'g', 17)));
    else
        QCOMPARE(cell.value.toString(), expected.toString());
    QCOMPARE(cell.format, expectedFormat);
}

void TestXlsx::captionsBoldAndWidths() {
    TestHome home;
    const QString path = bookPath(home);
    {
        xlsx::Workbook book(path);
        book.setColumns({column(QStringLiteral("№"), 110), column(QStringLiteral("Описание"), 250),
                         column(QStringLiteral("Ост"), 40)});
        book.writeHeader(0);
        book.writeRow(1, {QStringLiteral("A-1"), QStringLiteral("Фильтр"), 3});
        // lastRow is the highest row index written: the header is row 0 and the data row is row 1.
        QCOMPARE(book.lastRow(), 1);
        book.save();
        QVERIFY(book.saved());
    }
    const XlsxSheet sheet = readBack(path);
    QVERIFY(sheet.ok);
    QCOMPARE(sheet.rowTexts(0),
             QStringList({QStringLiteral("№"), QStringLiteral("Описание"), QStringLiteral("Ост")}));
    for (int c = 0; c < 3; ++c) {
        QVERIFY(sheet.cell(0, c).bold);
        QVERIFY(!sheet.cell(1, c).bold);
    }
    // Excel's width unit is a digit of the default font: 7 pixels.
    QCOMPARE(sheet.widths.size(), 3);
    // A tolerance of 0.2 allows the rounding done in the pixel-to-unit conversion.
    QVERIFY(qAbs(sheet.widths.value(0) - 110 / 7.0) < 0.2);
    QVERIFY(qAbs(sheet.widths.value(1) - 250 / 7.0) < 0.2);
    QVERIFY(qAbs(sheet.widths.value(2) - 40 / 7.0) < 0.2);
}

// The sheet is named after the file; the header row stays in view and filters the data rows (not a summary
// written below them).
void TestXlsx::sheetNamedHeaderFrozenAndFiltered() {
    TestHome home;
    const QString path = home.filePath(QStringLiteral("Статистика заказов.xlsx"));
    {
        xlsx::Workbook book(path);
        book.setColumns(
            {column(QStringLiteral("№")), column(QStringLiteral("Дата")), column(QStringLiteral("Сумма"))});
        book.writeHeader(0);
        for (int r = 1; r <= 3; ++r)
            book.writeRow(r, {r, QStringLiteral("0%1.12.2026").arg(r), 10.5 * r});
        book.writeText(5, 0, QStringLiteral("Всего: 3"));
        book.save();
    }
    const XlsxSheet sheet = readBack(path);
    QVERIFY(sheet.ok);
    QCOMPARE(sheet.title, QStringLiteral("Статистика заказов"));
    // Freezing at A2 keeps the header row in view; the filter spans A1 to C4, the header plus the
    // three data rows, and leaves out the total written at row 5.
    QCOMPARE(sheet.frozenAt, QStringLiteral("A2"));
    QCOMPARE(sheet.autoFilter, QStringLiteral("A1:C4"));
    // Date-like text in an Auto column becomes a date cell.
    QCOMPARE(sheet.cell(2, 1).type, QStringLiteral("date"));
    QCOMPARE(sheet.text(5, 0), QStringLiteral("Всего: 3"));
}

void TestXlsx::sheetNames_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    // The sheet name is the file name without its extension. The characters [ ] : * ? and the
    // surrounding apostrophes are removed, the name is cut to 31 characters, and "Лист1" is used
    // when nothing is left.
    QTest::newRow("plain") << "Корзина.xlsx"
                           << "Корзина";
    QTest::newRow("dots kept") << "Заказ_02.11.2026.xlsx"
                               << "Заказ_02.11.2026";
    QTest::newRow("forbidden characters") << "a[b]:c*d?e.xlsx"
                                          << "abcde";
    QTest::newRow("too long") << QString(40, QChar(u'я')) + ".xlsx" << QString(31, QChar(u'я'));
    QTest::newRow("apostrophes") << "'Прайс'.xlsx"
                                 << "Прайс";
    QTest::newRow("nothing left") << "[].xlsx"
                                  << "Лист1";
}
void TestXlsx::sheetNames() {
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    // The /tmp/ prefix shows that only the file name counts toward the sheet name.
    QCOMPARE(xlsx::Workbook::sheetNameFor(QStringLiteral("/tmp/") + file), sheet);
}

void TestXlsx::listContinuesOnFurtherSheets_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("titles");
    // Further sheets get " (2)", " (3)" and so on. A 31-character name is cut to 27 characters so
    // that the four-character suffix still fits within 31.
    QTest::newRow("plain") << "Прайс.xlsx" << QStringList{"Прайс", "Прайс (2)", "Прайс (3)"};
    const QString longName(31, QChar(u'я'));
    QTest::newRow("name shortened for the number")
        << longName + ".xlsx"
        << QStringList{longName, longName.left(27) + " (2)", longName.left(27) + " (3)"};
    // Here the first title already ends in " (2)". Cutting it to 27 characters and adding " (2)"
    // would repeat that title, so the second sheet is cut one character more; " (3)" needs no
    // extra cut.
    const QString numbered = QString(27, QChar(u'а')) + " (2)";
    QTest::newRow("first name taken")
        << numbered + ".xlsx"
        << QStringList{numbered, numbered.left(26) + " (2)", numbered.left(27) + " (3)"};
}

// Four rows a sheet: the header and three rows on each, the summary after the last row on the last sheet.
void TestXlsx::listContinuesOnFurtherSheets() {
    QFETCH(QString, file);
    QFETCH(QStringList, titles);
    TestHome home;
    const QString path = home.filePath(file);
    const QStringList captions{QStringLiteral("№"), QStringLiteral("Цена")};
    {
        xlsx::Workbook book(path);
        // Four rows per sheet: a repeated header plus three data rows, so rows 1–7 are split 3, 3
        // and 1 over three sheets.
        book.setSheetRows(4);
        QCOMPARE(book.sheetRows(), 4);
        book.setColumns({column(captions.at(0), 110), column(captions.at(1), 60)});
        book.writeHeader(0);
        for (int r = 1; r <= 7; ++r)
            book.writeRow(r, {QStringLiteral("N-%1").arg(r), 10.5 * r});
        QCOMPARE(book.lastRow(), 7);
        QCOMPARE(book.sheetCount(), 3);
        // Row 9 lies two rows past row 7, which is local row 1 on the third sheet, so it lands at
        // local row 3 there.
        book.writeText(9, 0, QStringLiteral("Всего: 7"));
        book.setSheetRows(1000); // too late: rows are written
        QCOMPARE(book.sheetRows(), 4);
        book.save();
    }
    const QList<XlsxSheet> sheets = readXlsxSheets(path);
    QCOMPARE(sheets.size(), 3);
    QStringList numbers;
    for (int s = 0; s < sheets.size(); ++s) {
        const XlsxSheet& sheet = sheets.at(s);
        QVERIFY2(sheet.ok, qPrintable(sheet.error));
        QCOMPARE(sheet.title, titles.at(s));
        QCOMPARE(sheet.rowTexts(0), captions);
        QVERIFY(sheet.cell(0, 1).bold);
        QCOMPARE(sheet.frozenAt, QStringLiteral("A2"));
        QVERIFY(qAbs(sheet.widths.value(0) - 110 / 7.0) < 0.2);
        // The first two sheets hold three data rows each and the last holds one; each filter
        // covers the header plus those rows.
        const int last = s < 2 ? 3 : 1;
        QCOMPARE(sheet.autoFilter, QStringLiteral("A1:B%1").arg(last + 1));
        for (int r = 1; r <= last; ++r) {
            numbers << sheet.text(r, 0);
            // numbers.size() is the running item index across all sheets, so the price check also
            // proves the row order across sheet breaks.
            QCOMPARE(sheet.cell(r, 1).value.toDouble(), 10.5 * numbers.size());
        }
    }
    QCOMPARE(numbers, (QStringList{"N-1", "N-2", "N-3", "N-4", "N-5", "N-6", "N-7"}));
    // Local rows 0 to 3: the header, one data row, an empty row and the total.
    QCOMPARE(sheets.at(0).rowCount, 4);
    QCOMPARE(sheets.at(2).rowCount, 4);
    QCOMPARE(sheets.at(2).text(3, 0), QStringLiteral("Всего: 7"));
}

void TestXlsx::lockedFileIsNotWritten() {
    TestHome home;
    const QString path = bookPath(home);
    // The lock exists before construction, so the constructor itself must throw Locked with the
    // path in its message and create nothing beside the target.
    createLock(path);
    QVERIFY(xlsx::isHeldOpen(path));
    const QStringList before = filesBeside(path);
    try {
        xlsx::Workbook book(path);
        QFAIL("a held file was accepted");
    } catch (const xlsx::Error& e) {
        QCOMPARE(e.kind(), xlsx::Error::Kind::Locked);
        QCOMPARE(e.path(), path);
        QVERIFY(QString::fromStdString(e.what()).contains(path));
    }
    QCOMPARE(filesBeside(path), before);
}

void TestXlsx::lockTakenBeforeSave() {
    TestHome home;
    const QString path = bookPath(home);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old workbook");
    }
    // Here the lock only appears after the workbook was created, so save has to check again, keep
    // the old file and delete its own temporary file.
    xlsx::Workbook book(path);
    book.setColumns({column(QStringLiteral("A"))});
    book.writeRow(0, {1});
    createLock(path);
    const QStringList before = filesBeside(path);
    QVERIFY_THROWS_EXCEPTION(xlsx::Error, book.save());
    QVERIFY(!book.saved());
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old workbook"));
    // The temporary file went with the refused save.
    QCOMPARE(filesBeside(path).size(), before.size() - 1);
    for (const QString& name : filesBeside(path))
        QVERIFY2(!name.endsWith(QStringLiteral(".tmp")), qPrintable(name));
}

void TestXlsx::missingFolder() {
    TestHome home;
    const QString path = home.filePath(QStringLiteral("нет такой папки/Прайс.xlsx"));
    // A target in a missing folder fails at construction with CannotCreate, and the folder is not
    // created.
    try {
        xlsx::Workbook book(path);
        QFAIL("a workbook in a missing folder was accepted");
    } catch (const xlsx::Error& e) {
        QCOMPARE(e.kind(), xlsx::Error::Kind::CannotCreate);
        QVERIFY(QString::fromStdString(e.what()).contains(path));
    }
    QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
}

void TestXlsx::saveReplacesExistingFile() {
    TestHome home;
    const QString path = bookPath(home);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a workbook");
    }
    const QStringList before = filesBeside(path);
    // Writes twice over the same path: first over a file that is not a workbook, then over the
    // first book. The list of files must stay as it was, with no temporary file or copy left
    // behind.
    for (const QString& text : {QStringLiteral("первая"), QStringLiteral("вторая")}) {
        xlsx::Workbook book(path);
        book.setColumns({column(QStringLiteral("Текст"))});
        book.writeHeader(0);
        book.writeRow(1, {text});
        book.save();
        const XlsxSheet sheet = readBack(path);
        QVERIFY(sheet.ok);
        QCOMPARE(sheet.text(1, 0), text);
        QCOMPARE(filesBeside(path), before);
    }
    // The permissions any new file of the user's gets, not those of a private temporary file.
    QTemporaryDir other;
    // A fresh file in another temporary folder shows which permissions a new file normally gets;
    // the saved book must have the same ones.
    QFile plain(other.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QCOMPARE(QFileInfo(path).permissions(), QFileInfo(plain.fileName()).permissions());
}

void TestXlsx::unsavedBookLeavesNothing() {
    TestHome home;
    const QString path = bookPath(home);
    const QStringList before = filesBeside(path);
    {
        xlsx::Workbook book(path);
        book.setColumns({column(QStringLiteral("A"))});
        // A thousand rows are written without saving; the book's destructor must remove the
        // temporary file.
        for (int r = 0; r < 1000; ++r)
            book.writeRow(r, {r});
        QVERIFY(filesBeside(path) != before); // the temporary file is beside the target
    }
    QCOMPARE(filesBeside(path), before);
}

// ---- grid export

void TestXlsx::excelNumberFormats_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("excel");
    // Display formats map to Excel formats: a trailing comma asks for thousands grouping, a double
    // quote in the suffix is escaped, and a format with no number part maps to an empty string.
    QTest::newRow("money") << kFormatMoney << QStringLiteral("#,##0.00");
    QTest::newRow("integer") << kFormatInteger << QStringLiteral("#,##0");
    QTest::newRow("percent") << kFormatPercent << QStringLiteral("#,##0\"%\"");
    QTest::newRow("count with prefix") << kFormatCount << QStringLiteral("\"Всего: \"0");
    QTest::newRow("plain decimals") << QStringLiteral("0.00") << QStringLiteral("0.00");
    QTest::newRow("optional decimals") << QStringLiteral("0.0#,") << QStringLiteral("#,##0.0#");
    QTest::newRow("quote in suffix") << QStringLiteral("0 \"шт\"") << QStringLiteral("0\" \"\\\"\"шт\"\\\"");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("no number part") << QStringLiteral("шт") << QString();
}

void TestXlsx::excelNumberFormats() {
    QFETCH(QString, display);
    QFETCH(QString, excel);
    QCOMPARE(excelNumberFormat(display), excel);
}

namespace {

// NAME has no caption, so the export uses the field name instead. OST has right alignment but no
// format, which the export treats as a Number column without a number format.
QList<GridColumn> gridColumns() {
    GridColumn num{.field = QStringLiteral("NUM"), .caption = QStringLiteral("№"), .width = 110};
    GridColumn name{.field = QStringLiteral("NAME"), .caption = QString(), .width = 100};
    GridColumn price{.field = QStringLiteral("PRICE"),
                     .caption = QStringLiteral("Цена"),
                     .width = 75,
                     .format = kFormatMoney};
    GridColumn discount{.field = QStringLiteral("DISC"),
                        .caption = QStringLiteral("Скидка"),
                        .width = 60,
                        .format = kFormatPercent};
    GridColumn ost{.field = QStringLiteral("OST"),
                   .caption = QStringLiteral("Остаток"),
                   .width = 70,
                   .alignment = Qt::AlignRight | Qt::AlignVCenter};
    return {num, name, price, discount, ost};
}

} // namespace

void TestXlsx::gridColumnsInShownOrder() {
    DataGrid grid;
    grid.setColumns(gridColumns());
    // The user hides the discount and drags the remains in front of the price.
    grid.setColumnVisible(3, false);
    QHeaderView* header = grid.view()->horizontalHeader();
    header->moveSection(header->visualIndex(4), header->visualIndex(2));
    header->resizeSection(1, 140);

    // exportFields follows the shown order and skips hidden columns, giving NUM, NAME, OST, PRICE.
    const QList<ExportField> fields = exportFields(grid);
    QStringList names;
    QStringList captions;
    QList<int> widths;
    for (const ExportField& f : fields) {
        names << f.field;
        captions << f.column.caption;
        widths << f.column.widthPixels;
    }
    QCOMPARE(names, QStringList({QStringLiteral("NUM"), QStringLiteral("NAME"), QStringLiteral("OST"),
                                 QStringLiteral("PRICE")}));
    QCOMPARE(captions, QStringList({QStringLiteral("№"), QStringLiteral("NAME"), QStringLiteral("Остаток"),
                                    QStringLiteral("Цена")}));
    // The shown widths: the user's 140, the others as designed or widened to their captions.
    QCOMPARE(widths,
             QList<int>({header->sectionSize(0), 140, header->sectionSize(4), header->sectionSize(2)}));
    QVERIFY(widths.at(2) >= 70 && widths.at(3) >= 75);
    QCOMPARE(fields.at(3).column.kind, xlsx::CellKind::Number);
    QCOMPARE(fields.at(3).column.numberFormat, QStringLiteral("#,##0.00"));
    // Stock: numbers kept as text, written as numbers where they read as numbers.
    QCOMPARE(fields.at(2).column.kind, xlsx::CellKind::Number);
    QVERIFY(fields.at(2).column.numberFormat.isEmpty());
    QCOMPARE(fields.at(0).column.kind, xlsx::CellKind::Auto);
}

void TestXlsx::modelRowsReadBack() {
    DataGrid grid;
    grid.setColumns(gridColumns());
    QueryRowsModel model;
    // ID is in the model but not in the grid, so it is not exported; column 1 (NAME) is hidden
    // below.
    model.setRows({QStringLiteral("ID"), QStringLiteral("NUM"), QStringLiteral("NAME"),
                   QStringLiteral("PRICE"), QStringLiteral("DISC"), QStringLiteral("OST")},
                  {{1, QStringLiteral("0123"), QStringLiteral("Альфа"), 1234.5, 15, QStringLiteral(">10")},
                   {2, QStringLiteral("=A1"), QVariant(), QVariant(), 0, QStringLiteral("3")},
                   {3, QStringLiteral("B-7"), QStringLiteral("бета"), 0.1, QVariant(), QVariant()}});
    grid.setModel(&model);
    grid.setColumnVisible(1, false);

    TestHome home;
    const QString path = bookPath(home);
    {
        xlsx::Workbook book(path);
        // writeModelRows writes the header at row 0 and returns the number of data rows, so the
        // sheet ends up with four rows.
        QCOMPARE(writeModelRows(exportFields(grid), model, book), 3);
        book.save();
    }
    const XlsxSheet sheet = readBack(path);
    QVERIFY(sheet.ok);
    QCOMPARE(sheet.rowCount, 4);
    QCOMPARE(sheet.rowTexts(0), QStringList({QStringLiteral("№"), QStringLiteral("Цена"),
                                             QStringLiteral("Скидка"), QStringLiteral("Остаток")}));
    QCOMPARE(sheet.text(1, 0), QStringLiteral("0123"));
    QCOMPARE(sheet.cell(1, 0).type, QStringLiteral("string"));
    QCOMPARE(sheet.cell(1, 1).type, QStringLiteral("number"));
    QCOMPARE(sheet.cell(1, 1).value.toDouble(), 1234.5);
    QCOMPARE(sheet.cell(1, 1).format, QStringLiteral("#,##0.00"));
    QCOMPARE(sheet.cell(1, 2).value.toDouble(), 15.0);
    QCOMPARE(sheet.cell(1, 2).format, QStringLiteral("#,##0\"%\""));
    QCOMPARE(sheet.text(1, 3), QStringLiteral(">10"));
    QCOMPARE(sheet.cell(1, 3).type, QStringLiteral("string"));
    // The second row: a formula-like number, an empty price and numeric remains that become a number.
    QCOMPARE(sheet.cell(2, 0).type, QStringLiteral("string"));
    QCOMPARE(sheet.text(2, 0), QStringLiteral("=A1"));
    QVERIFY(sheet.cell(2, 1).type.isEmpty());
    // OST is a Number column, so "3" becomes the number 3 while ">10" in the row above stays text.
    QCOMPARE(sheet.cell(2, 3).type, QStringLiteral("number"));
    QCOMPARE(sheet.cell(2, 3).value.toDouble(), 3.0);
    QCOMPARE(sheet.cell(3, 1).value.toDouble(), 0.1);
    QVERIFY(sheet.cell(3, 2).type.isEmpty());
    QVERIFY(sheet.cell(3, 3).type.isEmpty());
}

namespace {

// Items 1..n with number "N<i>", producer alternating, price i * 1.25; item 3 has no price row.
void buildPrices(const TestHome& home, int n) {
    // Starts a fresh catalogue and adds all items and prices in one transaction.
    home.createCatalogue();
    db::Connection conn;
    conn.open(home.dbPath());
    conn.begin();
    CatalogueBuilder b(conn);
    b.producer(1, QStringLiteral("Альфа")).producer(2, QStringLiteral("Бета"));
    b.group(1, QStringLiteral("Группа А"), 0.1);
    for (int i = 1; i <= n; ++i) {
        b.item(i, QStringLiteral("N%1").arg(i), i % 2 ? QStringLiteral("Альфа") : QStringLiteral("Бета"), 0,
               QStringLiteral("Деталь %1").arg(i));
        if (i != 3)
            b.price(i, i * 1.25, i * 1.25 * 0.9, 1, QString::number(i % 5));
    }
    conn.commit();
}

QList<ExportField> statementFields() {
    ExportField num;
    // The lower-case field is expected to match the NUM column of the result (the export test
    // reads N values from it).
    num.field = QStringLiteral("num");
    num.column.caption = QStringLiteral("№");
    ExportField price;
    price.field = QStringLiteral("PRICE");
    price.column.caption = QStringLiteral("Цена");
    price.column.kind = xlsx::CellKind::Number;
    price.column.numberFormat = QStringLiteral("#,##0.00");
    ExportField missing;
    // This field is not in the result set, so its column gets a caption but no cells.
    missing.field = QStringLiteral("NOT_IN_RESULT");
    missing.column.caption = QStringLiteral("Пусто");
    ExportField ost;
    // OST keeps the Auto kind, so digit text such as "2" stays a string, unlike in the model test
    // where the column kind was Number.
    ost.field = QStringLiteral("OST");
    ost.column.caption = QStringLiteral("Остаток");
    return {num, price, missing, ost};
}

} // namespace

void TestXlsx::statementRowsWithParameters() {
    TestHome home;
    buildPrices(home, 40);
    const QString path = bookPath(home);
    {
        xlsx::Workbook book(path);
        // Parameters are bound by name. "альфа" in lower case must still match the producer
        // "Альфа", and the descending order puts item 39 first.
        const int rows = writeStatementRows(
            statementFields(), home.dbPath(),
            QStringLiteral(
                "select OI.ID, I.NUM, OI.PRICE, OI.OST from OUR_ITEMS OI left join ITEMS I "
                "on(I.ID=OI.ID) where I.PROD_NAME = :PROD and OI.PRICE >= :MIN order by OI.ID desc"),
            {{QStringLiteral("PROD"), QStringLiteral("альфа")}, {QStringLiteral("MIN"), 5.0}}, book);
        // Odd items from 5 to 39: 18 rows.
        QCOMPARE(rows, 18);
        book.save();
    }
    const XlsxSheet sheet = readBack(path);
    QVERIFY(sheet.ok);
    QCOMPARE(sheet.rowCount, 19);
    QCOMPARE(sheet.rowTexts(0), QStringList({QStringLiteral("№"), QStringLiteral("Цена"),
                                             QStringLiteral("Пусто"), QStringLiteral("Остаток")}));
    for (int r = 1; r <= 18; ++r) {
        // Row 1 is item 39, row 2 is item 37, and so on down to item 5 at row 18.
        const int item = 39 - 2 * (r - 1);
        QCOMPARE(sheet.text(r, 0), QStringLiteral("N%1").arg(item));
        QCOMPARE(sheet.cell(r, 1).type, QStringLiteral("number"));
        QCOMPARE(sheet.cell(r, 1).value.toDouble(), item * 1.25);
        QCOMPARE(sheet.cell(r, 1).format, QStringLiteral("#,##0.00"));
        QVERIFY(sheet.cell(r, 2).type.isEmpty());
        QCOMPARE(sheet.text(r, 3), QString::number(item % 5));
        QCOMPARE(sheet.cell(r, 3).type, QStringLiteral("string"));
    }
}

void TestXlsx::statementFailure_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("does not compile") << QStringLiteral("select NUM from NO_SUCH_TABLE where ID = :ID");
    // abs() of the smallest integer fails on the third row, after two rows were written.
    QTest::newRow("fails while stepping") << QStringLiteral(
        "select NUM, abs(-9223372036854775805 - ID) as PRICE from ITEMS where ID > :ID order by ID");
}

void TestXlsx::statementFailure() {
    QFETCH(QString, sql);
    TestHome home;
    buildPrices(home, 5);
    const QString path = bookPath(home);
    const QStringList before = filesBeside(path);
    {
        xlsx::Workbook book(path);
        try {
            // The db::Error from compiling or stepping propagates out. The book is never saved,
            // and its temporary file is gone once the book's scope ends.
            writeStatementRows(statementFields(), home.dbPath(), sql, {{QStringLiteral("ID"), 0}}, book);
            QFAIL("the failing statement was not reported");
        } catch (const db::Error& e) {
            QVERIFY(!e.message().isEmpty());
        }
        QVERIFY(!book.saved());
    }
    QCOMPARE(filesBeside(path), before);
}

void TestXlsx::lazySelectRowsInModelOrder() {
    TestHome home;
    buildPrices(home, 60);
    db::Connection conn;
    conn.open(home.dbPath());
    // Builds the select from the statement with OI.ID as the key, then adds a filter, an order and
    // a parameter. rowsSql must give the rows in the same order the model uses.
    LazySelect select = LazySelect::fromStatement(
        QStringLiteral(
            "select OI.ID, I.NUM, I.PROD_NAME as NAME, OI.PRICE, OI.OST from OUR_ITEMS OI left join "
            "ITEMS I on(I.ID=OI.ID)"),
        QStringLiteral("OI.ID"), QStringLiteral("ID"));
    select.where = QStringLiteral("OI.PRICE < :MAX");
    select.orderBy = QStringLiteral("I.PROD_NAME desc, OI.OST");
    select.params = {{QStringLiteral("MAX"), 70.0}};
    LazySqlModel model(conn);
    // Blocking key loading makes rowCount and keyAt complete before the comparison. Prices below
    // 70 keep items 1–55 except item 3, which is more than 40 rows.
    model.setKeyLoading(LazySqlModel::KeyLoading::Blocking);
    model.setSelect(select);
    QVERIFY(model.rowCount() > 40);

    ExportField id;
    id.field = QStringLiteral("ID");
    id.column.caption = QStringLiteral("ID");
    const QString path = bookPath(home);
    int rows = 0;
    {
        xlsx::Workbook book(path);
        rows = writeStatementRows({id}, home.dbPath(), select.rowsSql(), select.params, book);
        book.save();
    }
    QCOMPARE(rows, model.rowCount());
    const XlsxSheet sheet = readBack(path);
    QVERIFY(sheet.ok);
    // Each exported ID must match the model's key at the same position, shifted by one for the
    // header row.
    for (int r = 0; r < rows; ++r)
        QCOMPARE(qint64(sheet.cell(r + 1, 0).value.toDouble()), model.keyAt(r));
}

// A long export leaves the calling thread's timers (and so its repainting) running, but no window closes
// meanwhile: the one running the export must outlive it.
void TestXlsx::callerKeepsRunningItsTimers() {
    TestHome home;
    buildPrices(home, 1);
    ExportField n;
    n.field = QStringLiteral("N");
    n.column.caption = QStringLiteral("N");
    QWidget window;
    window.show();
    int ticks = 0;
    QTimer timer;
    // An interval of 0 fires whenever the event loop runs, so ticks > 0 shows the export processed
    // events. The first tick asks the window to close, and the window must still be visible
    // afterwards.
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, [&ticks, &window] {
        if (ticks++ == 0)
            window.close();
    });
    timer.start();
    xlsx::Workbook book(bookPath(home));
    // The three columns all read field N, and the recursive query yields 200 000 rows numbered
    // from 1.
    const int rows = writeStatementRows(
        {n, n, n}, home.dbPath(),
        QStringLiteral("with recursive R(N) as (select 1 union all select N + 1 from R where N < :LAST) "
                       "select N from R"),
        {{QStringLiteral("LAST"), 200000}}, book);
    timer.stop();
    QCOMPARE(rows, 200000);
    QVERIFY(ticks > 0);
    QVERIFY(window.isVisible());
    window.close();
    QVERIFY(!window.isVisible());
}

// Past a second the export shows how many rows it has written; its button stops it, and the book that
// was never saved leaves no file.
void TestXlsx::longExportShowsCountAndCancels() {
    TestHome home;
    buildPrices(home, 1);
    ExportField n;
    n.field = QStringLiteral("N");
    n.column.caption = QStringLiteral("N");
    QWidget window;
    window.show();
    QString shownCount;
    QTimer watch;
    watch.setInterval(50);
    connect(&watch, &QTimer::timeout, this, [&] {
        // Looks for the progress dialog first by its object name, then as the active modal widget.
        // It waits until the label shows a row count other than 0, then clicks the dialog's
        // button.
        auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("exportProgress"));
        if (!progress)
            progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!progress || !progress->isVisible())
            return;
        const QString label = progress->labelText();
        if (!label.startsWith(QStringLiteral("Записано строк: ")) || label.endsWith(QStringLiteral(" 0")))
            return;
        shownCount = label;
        watch.stop();
        QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    });
    watch.start();
    const QString path = bookPath(home);
    {
        xlsx::Workbook book(path);
        // The recursive query has no limit, so only the cancel can end it; writeStatementRows must
        // throw ExportCancelled.
        QVERIFY_THROWS_EXCEPTION(
            ExportCancelled,
            writeStatementRows(
                {n, n, n}, home.dbPath(),
                QStringLiteral("with recursive R(N) as (select 1 union all select N + 1 from R) "
                               "select N from R"),
                {}, book));
    }
    QVERIFY2(!shownCount.isEmpty(), "no progress shown");
    // The unsaved book leaves neither the target nor any other .xlsx file in the folder.
    QVERIFY(!QFile::exists(path));
    QVERIFY(QDir(QFileInfo(path).absolutePath())
                .entryList(QDir::Files)
                .filter(QStringLiteral(".xlsx"))
                .isEmpty());
}

// QTEST_MAIN creates a full application object, which the widgets and dialogs in these tests
// require.
QTEST_MAIN(TestXlsx)
#include "tst_xlsx.moc"
