#include "BulkEntry.h"

#include "orders/Basket.h"
#include "platform/db/Collation.h"
#include "platform/db/Query.h"
#include "search/SearchStatements.h"

#include <QRegularExpression>

namespace {

constexpr int kMaxQuantity = 999999999;

struct Candidate {
    int id;
    QString num;
    QString producer;
    QString descr;
};

bool readBulkQuantity(const QString& text, int* qty) {
    // At most nine digits, so toInt cannot overflow. The v < 1 check then rejects zeros such as
    // "000".
    static const QRegularExpression kDigits(QStringLiteral("^\\d{1,9}$"));
    const QString t = text.trimmed();
    if (!kDigits.match(t).hasMatch())
        return false;
    const int v = t.toInt();
    if (v < 1 || v > kMaxQuantity)
        return false;
    *qty = v;
    return true;
}

} // namespace

// Parses pasted text one line per entry, with fields split by ';' or a tab: number, quantity, then
// an optional producer. Every number is looked up through one search query, re-parameterised for
// each line. A line gives a BulkLine only when exactly one catalogue item matches. Every other
// non-blank line records a problem under its 1-based line number. bulkProblemsText turns the
// problems into a message, and addBulkLines merges the lines into the basket.
BulkEntry readBulkEntry(db::Connection& conn, const QString& text) {
    static const QRegularExpression kLineEnd(QStringLiteral("\r\n|\r|\n"));
    static const QRegularExpression kSeparator(QStringLiteral("[;\t]"));
    BulkEntry entry;
    // Built once with an empty number; each line sets its own parameters on it.
    db::Query items(conn, numberSearchRowsSql(numberSearchSelect(QString(), true, false)));
    const QStringList lines = text.split(kLineEnd);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& raw = lines.at(i);
        if (raw.trimmed().isEmpty())
            continue;
        // Blank lines still count, since i indexes all lines: after a blank second line, the next
        // one is reported as 3.
        const int lineNumber = int(i + 1);
        auto problem = [&](const QString& reason) { entry.problems.push_back({lineNumber, raw, reason}); };
        const QStringList f = raw.split(kSeparator);
        const QString number = f.value(0).trimmed();
        const QString producer = f.value(2).trimmed();
        // Rejected when the number is empty, there is no quantity field, or anything but blanks
        // follows the third field. "A;2;X;;" passes, "A;2;X;Y" does not.
        if (number.isEmpty() || f.size() < 2 ||
            (f.size() > 3 && !f.mid(3).join(QString()).trimmed().isEmpty())) {
            problem(QStringLiteral("ожидается «номер;количество» или «номер;количество;производитель»"));
            continue;
        }
        int qty = 0;
        if (!readBulkQuantity(f.at(1), &qty)) {
            problem(QStringLiteral("неверное количество «%1»").arg(f.at(1).trimmed()));
            continue;
        }
        // Every parameter of this number's search is set on the shared query before it is
        // reopened.
        for (auto [k, v] : numberSearchSelect(number, true, false).params.asKeyValueRange())
            items.setParam(k, v);
        items.open();
        std::vector<Candidate> found;
        for (; !items.eof(); items.next()) {
            Candidate c{items.field(QStringLiteral("id")).asInt(),
                        items.field(QStringLiteral("num")).asString(),
                        items.field(QStringLiteral("name")).asString(),
                        items.field(QStringLiteral("descr")).asString()};
            // The producer filter is applied here to the fetched rows, not in the query.
            if (!producer.isEmpty()) {
                // The catalogue's own comparison: case-insensitive for Latin and Cyrillic.
                if (db::compareText(c.producer, producer) != 0)
                    continue;
            }
            found.push_back(c);
        }
        items.close();
        if (found.empty()) {
            problem(producer.isEmpty()
                        ? QStringLiteral("номер не найден в каталоге")
                        : QStringLiteral("номер не найден у производителя «%1»").arg(producer));
            continue;
        }
        // More than one match asks for a producer and lists those found.
        if (found.size() > 1) {
            QStringList producers;
            for (const Candidate& c : found)
                producers << c.producer;
            problem(QStringLiteral("номер есть у нескольких производителей (%1): укажите производителя")
                        .arg(producers.join(QStringLiteral(", "))));
            continue;
        }
        const Candidate& c = found.front();
        // The item is built from the matched row, with an empty last argument.
        entry.lines.push_back({Item(c.id, c.num, c.producer, c.descr, QString()), qty});
    }
    return entry;
}

QString bulkProblemsText(const std::vector<BulkProblem>& problems) {
    QStringList out;
    for (const BulkProblem& p : problems)
        out << QStringLiteral("Строка %1: %2 — %3").arg(p.lineNumber).arg(p.text.trimmed(), p.reason);
    return out.join(QLatin1Char('\n'));
}

void addBulkLines(Basket& basket, const std::vector<BulkLine>& lines) {
    for (const BulkLine& l : lines) {
        BasketLine line;
        line.item = std::make_unique<Item>(l.item);
        line.qty = l.qty;
        // addLine adds the quantity to an existing line of the same item; its result is ignored.
        basket.addLine(line);
    }
}
