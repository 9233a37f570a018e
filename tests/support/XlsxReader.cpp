/*
 * Reads a workbook back through an external Python script (read_xlsx.py under python3) and turns
 * its JSON into XlsxSheet values. runReader() runs the script and reports any failure through its
 * error string; sheetFrom() fills one sheet from one JSON object. readXlsx() reads a single sheet
 * and readXlsxSheets() passes --all and reads the "sheets" array. Cells are stored in a hash under
 * a key that packs row and column together.
 */
#include "XlsxReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Row in the upper 32 bits and column in the lower 32: row 2, column 3 gives 0x0000000200000003.
quint64 cellKey(int row, int column) {
    return (quint64(quint32(row)) << 32) | quint32(column);
}

} // namespace

// A missing cell comes back as a default XlsxCell with a null value and bold false.
XlsxCell XlsxSheet::cell(int row, int column) const {
    return cells.value(cellKey(row, column));
}

QStringList XlsxSheet::rowTexts(int row) const {
    // Scans every cell to find the largest column in the row; with no cells in the row, last stays
    // -1 and the list is empty. Gaps come out as empty strings.
    int last = -1;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        if (int(it.key() >> 32) == row)
            last = qMax(last, int(it.key() & 0xffffffffu));
    }
    QStringList out;
    for (int c = 0; c <= last; ++c)
        out << text(row, c);
    return out;
}

namespace {

// The JSON that read_xlsx.py prints; its error when it could not read the file.
QJsonObject runReader(const QStringList& arguments, QString* error) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(VELOTRIX_SOURCE_DIR "/tests/support/read_xlsx.py")} + arguments);
    // A timeout (one minute), a crash or a nonzero exit all count as failure; stderr comes first,
    // then QProcess's own error text.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &parseError);
    // Output that is not a JSON object also counts as failure; doc.object() then returns an empty
    // object.
    if (!doc.isObject())
        *error = parseError.errorString();
    return doc.object();
}

// ok is set without further checks, because callers pass only JSON that runReader() accepted; keys
// missing from the JSON leave empty strings and zeros.
XlsxSheet sheetFrom(const QJsonObject& root) {
    XlsxSheet sheet;
    sheet.title = root.value(QStringLiteral("sheet")).toString();
    sheet.frozenAt = root.value(QStringLiteral("freeze")).toString();
    sheet.autoFilter = root.value(QStringLiteral("autofilter")).toString();
    const QJsonObject widths = root.value(QStringLiteral("widths")).toObject();
    for (auto it = widths.begin(); it != widths.end(); ++it)
        sheet.widths.insert(it.key().toInt(), it.value().toDouble());
    for (const QJsonValue v : root.value(QStringLiteral("cells")).toArray()) {
        const QJsonObject o = v.toObject();
        XlsxCell c;
        const QJsonValue value = o.value(QStringLiteral("value"));
        // Numbers are kept as double; strings, booleans and nulls go through toVariant(), so an
        // empty cell keeps a null value.
        c.value = value.isDouble() ? QVariant(value.toDouble()) : QVariant(value.toVariant());
        c.type = o.value(QStringLiteral("type")).toString();
        c.format = o.value(QStringLiteral("format")).toString();
        c.bold = o.value(QStringLiteral("bold")).toBool();
        const int row = o.value(QStringLiteral("row")).toInt();
        sheet.cells.insert(cellKey(row, o.value(QStringLiteral("column")).toInt()), c);
        // rowCount follows the largest row index seen: cells in rows 0 and 4 give 5.
        sheet.rowCount = qMax(sheet.rowCount, row + 1);
    }
    sheet.ok = true;
    return sheet;
}

} // namespace

XlsxSheet readXlsx(const QString& path) {
    QString error;
    const QJsonObject root = runReader({path}, &error);
    if (!error.isEmpty()) {
        XlsxSheet failed;
        failed.error = error;
        return failed;
    }
    return sheetFrom(root);
}

QList<XlsxSheet> readXlsxSheets(const QString& path) {
    QString error;
    // On failure the caller still gets one sheet, not ok and carrying the reason, instead of an
    // empty list.
    const QJsonObject root = runReader({QStringLiteral("--all"), path}, &error);
    if (!error.isEmpty()) {
        XlsxSheet failed;
        failed.error = error;
        return {failed};
    }
    QList<XlsxSheet> sheets;
    for (const QJsonValue v : root.value(QStringLiteral("sheets")).toArray())
        sheets << sheetFrom(v.toObject());
    return sheets;
}
