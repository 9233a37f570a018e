#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>

// One cell of a workbook as read back from disk.
struct XlsxCell {
    QVariant value{}; // QString or double; null for an empty cell
    QString type{};   // "string", "number", "bool", "formula", "date" (value "YYYY-MM-DD HH:MM:SS"); empty
                      // for an empty cell
    QString format{}; // number format code, "General" by default
    bool bold = false;
};

// One worksheet of a workbook file, read by an independent reader (openpyxl).
struct XlsxSheet {
    bool ok = false;
    QString error{}; // why the file could not be read
    QString title{};
    QString
        frozenAt{}; // the top-left cell of the part that scrolls ("A2": the first row frozen); empty: none
    QString autoFilter{};       // the autofilter's range, e.g. "A1:C4"; empty: none
    QMap<int, double> widths{}; // column from 0 -> width in characters, for columns given a width
    QHash<quint64, XlsxCell> cells{};
    int rowCount = 0; // the last row holding a value, plus one

    // Rows and columns from 0.
    XlsxCell cell(int row, int column) const;
    QString text(int row, int column) const { return cell(row, column).value.toString(); }
    // The texts of one row from column 0 up to its last cell.
    QStringList rowTexts(int row) const;
};

// Reads the file with /usr/bin/python3 and openpyxl.
XlsxSheet readXlsx(const QString& path);
// Every worksheet in the book's order; one sheet, not ok and with the reason, when the file cannot be read.
QList<XlsxSheet> readXlsxSheets(const QString& path);
