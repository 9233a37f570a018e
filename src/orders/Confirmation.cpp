/*
 * Turns a distributor's confirmation file into a Confirmation, writes it into the order tables and
 * keeps the per-order failure note in CONFFAIL. readDistributorNumber rewrites each number as a
 * C-locale string before converting it. parseConfirmation reads the header and the four-field
 * lines, and applyConfirmation writes them in one transaction. applyConfirmationFile reads, parses
 * and then applies, so a content error is thrown before the database is touched.
 */
#include "Confirmation.h"

#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/text/Cp1251.h"
#include "update/UpdateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

bool readDistributorNumber(const QString& text, double* value) {
    // Group 1 is the sign. Group 2 is the integer part: either digits grouped by a space, no-break
    // space or narrow no-break space every three digits, or plain digits, possibly none. Group 3
    // is the fraction after "." or ",".
    static const QRegularExpression kNumber(
        QStringLiteral("^([+-]?)(\\d{1,3}(?:[ \\x{00A0}\\x{202F}]\\d{3})+|\\d*)(?:[.,](\\d*))?$"));
    const QRegularExpressionMatch m = kNumber.match(text.trimmed());
    // Text with no digit in either part, such as "", "-" or ",", is refused. "5." still passes,
    // since group 2 holds "5".
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return false;
    QString digits = m.captured(2);
    // Drops the group blanks: for "1 234,50" group 2 "1 234" becomes "1234", and the plain string
    // built next is "1234.50", read as 1234.5.
    digits.remove(QRegularExpression(QStringLiteral("\\D")));
    // A missing part becomes "0", so ",5" reads as "0.5" and "7" reads as "7.0".
    const QString plain = m.captured(1) + (digits.isEmpty() ? QStringLiteral("0") : digits) +
                          QLatin1Char('.') + (m.captured(3).isEmpty() ? QStringLiteral("0") : m.captured(3));
    bool ok = false;
    // The C locale keeps the conversion independent of the user's decimal mark, since the mark has
    // already been turned into ".".
    const double v = QLocale::c().toDouble(plain, &ok);
    if (!ok || !qIsFinite(v))
        return false;
    *value = v;
    return true;
}

Confirmation parseConfirmation(const QByteArray& bytes) {
    static const QRegularExpression kLineEnd(QStringLiteral("\r\n|\r|\n"));
    // A trailing line end leaves an empty last item, which is dropped next so it does not count as
    // a line.
    QStringList lines = fromAnsi(bytes).split(kLineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // An empty file has no header and falls into the same Content error as a short header.
    const QStringList header = lines.isEmpty() ? QStringList() : splitFields(lines.first());
    if (header.size() < 3)
        throw ConfirmationError(
            ConfirmationError::Kind::Content,
            QStringLiteral("В заголовке подтверждения меньше трёх полей: номер счёта не указан"));
    Confirmation c;
    c.invoiceNumber = header.at(2);
    // The fourth header field is optional; without it invoiceSum stays 0.
    if (header.size() > 3 && !readDistributorNumber(header.at(3), &c.invoiceSum))
        throw ConfirmationError(ConfirmationError::Kind::Content,
                                QStringLiteral("Сумма счёта в заголовке подтверждения не является числом: ") +
                                    header.at(3));
    // Data lines start after the header; i + 1 in the error message is the line's 1-based number
    // in the file.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = splitFields(lines.at(i));
        if (f.isEmpty())
            continue;
        ConfirmedLine line;
        line.num = f.value(0);
        // A line with another field count is only counted in skippedLines and does not fail the
        // confirmation.
        if (f.size() != 4) {
            ++c.skippedLines;
            continue;
        }
        // Field 4 (index 3) is never read.
        if (!readDistributorNumber(f.at(1), &line.price) || !readDistributorNumber(f.at(2), &line.qty))
            throw ConfirmationError(ConfirmationError::Kind::Content,
                                    QStringLiteral("Строка %1 подтверждения (%2): цена \"%3\" или количество "
                                                   "\"%4\" не является числом")
                                        .arg(i + 1)
                                        .arg(line.num, f.at(1), f.at(2)));
        c.lines.push_back(line);
    }
    return c;
}

void applyConfirmation(db::Connection& conn, const Confirmation& confirmation, int key) {
    const QString id = QStringLiteral("ID");
    // The only commit() is the last step, so an exception from any statement leaves all of them
    // uncommitted.
    db::Transaction transaction(conn);
    conn.execute(QStringLiteral("UPDATE ZAKAZ SET STATUS=2, NUM=:NUM, SUM_CONF=:SUM_CONF WHERE ID = :ID"),
                 {{QStringLiteral("NUM"), confirmation.invoiceNumber},
                  {QStringLiteral("SUM_CONF"), confirmation.invoiceSum},
                  {id, key}});
    // Zeroing every line of the entry first means a line the confirmation does not name ends with
    // quantity and price 0.
    conn.execute(QStringLiteral("UPDATE TOV SET RealQty=0, RealPrice=0 WHERE ID_Zakaza = :ID"), {{id, key}});
    // Each confirmed line updates every row of the entry with that number. A number absent from
    // the entry changes nothing and is not reported, and for a number given twice the later line
    // wins.
    for (const ConfirmedLine& line : confirmation.lines)
        conn.execute(QStringLiteral("UPDATE TOV SET RealQty=:QTY, RealPrice=:PRICE WHERE ID_ZAKAZA = :ID AND "
                                    "NUM=:NUM"),
                     {{QStringLiteral("QTY"), line.qty},
                      {QStringLiteral("PRICE"), line.price},
                      {id, key},
                      {QStringLiteral("NUM"), line.num}});
    // Done inside the transaction, so the failure note goes away only together with the committed
    // invoice.
    clearConfirmationFailure(conn, key);
    transaction.commit();
}

void recordConfirmationFailure(db::Connection& conn, int key, const QString& fileName,
                               const QString& reason) {
    conn.execute(QStringLiteral("INSERT OR REPLACE INTO CONFFAIL (ID_ZAKAZA, FNAME, REASON, CHECKED) VALUES "
                                "(:ID, :FNAME, :REASON, :CHECKED)"),
                 {{QStringLiteral("ID"), key},
                  {QStringLiteral("FNAME"), fileName},
                  {QStringLiteral("REASON"), reason},
                  {QStringLiteral("CHECKED"), QDateTime::currentDateTime().toString(Qt::ISODate)}});
}

void clearConfirmationFailure(db::Connection& conn, int key) {
    conn.execute(QStringLiteral("DELETE FROM CONFFAIL WHERE ID_ZAKAZA = :ID"), {{QStringLiteral("ID"), key}});
}

QString confirmationFailure(db::Connection& conn, int key) {
    return conn
        .scalar(QStringLiteral("SELECT REASON FROM CONFFAIL WHERE ID_ZAKAZA = :ID"),
                {{QStringLiteral("ID"), key}})
        .toString();
}

Confirmation applyConfirmationFile(db::Connection& conn, const QString& path, int key) {
    QFile file(path);
    // Kind Read marks a file that could not be read at all; checkConfirmations ends its run on it
    // instead of recording a failure.
    if (!file.open(QIODevice::ReadOnly))
        throw ConfirmationError(ConfirmationError::Kind::Read,
                                QStringLiteral("Не удалось прочитать файл подтверждения ") +
                                    QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                                    file.errorString());
    const Confirmation c = parseConfirmation(file.readAll());
    applyConfirmation(conn, c, key);
    return c;
}
