#include "Confirmation.h"

#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/text/Cp1251.h"
#include "update/UpdateFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

bool readDotNumber(const QString& text, double* value) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !qIsFinite(v))
        return false;
    *value = v;
    return true;
}

Confirmation parseConfirmation(const QByteArray& bytes) {
    static const QRegularExpression kLineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = fromAnsi(bytes).split(kLineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QStringList header = lines.isEmpty() ? QStringList() : splitFields(lines.first());
    if (header.size() < 3)
        throw ConfirmationError(
            ConfirmationError::Kind::Content,
            QStringLiteral("В заголовке подтверждения меньше трёх полей: номер счёта не указан"));
    Confirmation c;
    c.invoiceNumber = header.at(2);
    if (header.size() > 3 && !readDotNumber(header.at(3), &c.invoiceSum))
        throw ConfirmationError(ConfirmationError::Kind::Content,
                                QStringLiteral("Сумма счёта в заголовке подтверждения не является числом: ") +
                                    header.at(3));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = splitFields(lines.at(i));
        if (f.isEmpty())
            continue;
        ConfirmedLine line;
        line.num = f.value(0);
        if (f.size() != 4 || !readDotNumber(f.at(1), &line.price) || !readDotNumber(f.at(2), &line.qty)) {
            ++c.skippedLines;
            continue;
        }
        c.lines.push_back(line);
    }
    return c;
}

void applyConfirmation(db::Connection& conn, const Confirmation& confirmation, int key) {
    const QString id = QStringLiteral("ID");
    db::Transaction transaction(conn);
    conn.execute(QStringLiteral("UPDATE ZAKAZ SET STATUS=2, NUM=:NUM, SUM_CONF=:SUM_CONF WHERE ID = :ID"),
                 {{QStringLiteral("NUM"), confirmation.invoiceNumber},
                  {QStringLiteral("SUM_CONF"), confirmation.invoiceSum},
                  {id, key}});
    conn.execute(QStringLiteral("UPDATE TOV SET RealQty=0, RealPrice=0 WHERE ID_Zakaza = :ID"), {{id, key}});
    for (const ConfirmedLine& line : confirmation.lines)
        conn.execute(QStringLiteral("UPDATE TOV SET RealQty=:QTY, RealPrice=:PRICE WHERE ID_ZAKAZA = :ID AND "
                                    "NUM=:NUM"),
                     {{QStringLiteral("QTY"), line.qty},
                      {QStringLiteral("PRICE"), line.price},
                      {id, key},
                      {QStringLiteral("NUM"), line.num}});
    transaction.commit();
}

Confirmation applyConfirmationFile(db::Connection& conn, const QString& path, int key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfirmationError(ConfirmationError::Kind::Read,
                                QStringLiteral("Не удалось прочитать файл подтверждения ") +
                                    QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                                    file.errorString());
    const Confirmation c = parseConfirmation(file.readAll());
    applyConfirmation(conn, c, key);
    return c;
}
