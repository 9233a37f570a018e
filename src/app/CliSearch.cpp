/*
 * Implements the analogs and search commands over the catalogue database. analogs finds every item
 * whose number matches exactly. For each such item it walks the exchange table for the full analog
 * closure and for the direct analogs, and treats the rest of the closure as conditional. It then
 * loads both groups' rows and prints them as grouped text or as id-sorted TSV. search streams
 * every matching item through a callback and counts the rows for the footer. Both open the
 * catalogue through openCatalogue and turn db::Error into exit 1.
 */
#include "CliSearch.h"

#include "CliArguments.h"
#include "CliCatalogue.h"
#include "CliOutput.h"
#include "catalogue/Catalogue.h"
#include "crossref/AnalogClosure.h"
#include "crossref/AnalogList.h"
#include "platform/db/Query.h"
#include "search/SearchStatements.h"

#include <QTextStream>
#include <algorithm>
#include <vector>

namespace cli {

namespace {

// One analog to print: whether it came from the direct set, its item id and number, its producer
// name, and whether it has a price row.
struct AnalogRow {
    bool direct;
    int id;
    QString num;
    QString producer;
    bool onPriceList;
};

// An empty set returns at once without a query, so analogListSql is only built for at least one
// id. onPriceList is true whenever idPrice is non-null. Rows keep the query's order; only TSV
// output re-sorts them.
std::vector<AnalogRow> listAnalogs(db::Connection& conn, const IdSet& ids, bool direct) {
    std::vector<AnalogRow> rows;
    if (ids.empty())
        return rows;
    db::Query q(conn, analogListSql(ids));
    q.open();
    for (; !q.eof(); q.next())
        rows.push_back(
            {direct, q.field(QStringLiteral("id")).asInt(), q.field(QStringLiteral("num")).asString(),
             q.field(QStringLiteral("name2")).asString(), !q.field(QStringLiteral("idPrice")).isNull()});
    return rows;
}

} // namespace

int runAnalogs(const Arguments& a) {
    if (a.positional.size() != 1)
        return usage(QStringLiteral("Команде analogs нужен один номер"));
    const bool tsv = a.flags.contains(QStringLiteral("--tsv"));
    QString problem;
    auto catalogue = openCatalogue(a, &problem);
    if (!catalogue)
        return failure(problem);
    const QString number = a.positional.first();
    try {
        const LazySelect exact = numberSearchSelect(number, true, false);
        db::Query items(catalogue->connection, numberSearchRowsSql(exact));
        // The select carries named parameters that must be bound onto the query before open.
        for (auto [k, v] : exact.params.asKeyValueRange())
            items.setParam(k, v);
        items.open();
        // No matching item is a failure (exit 1), not an empty report.
        if (items.eof())
            return failure(QStringLiteral("Артикул не найден: ") + number);
        // The ids, numbers and producer names are collected first, and items is closed before the
        // per-item queries start on the same connection. starts and producers stay index-aligned.
        std::vector<std::pair<int, QString>> starts;
        std::vector<QString> producers;
        for (; !items.eof(); items.next()) {
            starts.emplace_back(items.field(QStringLiteral("id")).asInt(),
                                items.field(QStringLiteral("num")).asString());
            producers.push_back(items.field(QStringLiteral("name")).asString());
        }
        items.close();
        // One walk query serves both graph calls for each item and is closed after them.
        db::Query walk(catalogue->connection);
        for (size_t i = 0; i < starts.size(); ++i) {
            const int id = starts[i].first;
            const IdSet closure = analogClosure(id, QStringLiteral("exchange"), QStringLiteral("iid_1"),
                                                QStringLiteral("iid_2"), walk);
            const IdSet direct = directAnalogs(id, QStringLiteral("exchange"), QStringLiteral("iid_1"),
                                               QStringLiteral("iid_2"), walk);
            // Conditional analogs are the closure ids that are not direct, e.g. a closure {5,7,9}
            // with direct {5} leaves {7,9}.
            const IdSet conditional = subtractIds(closure, direct);
            walk.close();
            auto directRows = listAnalogs(catalogue->connection, direct, true);
            auto conditionalRows = listAnalogs(catalogue->connection, conditional, false);
            // TSV prints the direct rows, then the conditional rows, each group sorted by id, with
            // no headings or separators between items. continue then skips the text layout.
            if (tsv) {
                for (auto* rows : {&directRows, &conditionalRows}) {
                    std::sort(rows->begin(), rows->end(),
                              [](const AnalogRow& x, const AnalogRow& y) { return x.id < y.id; });
                    for (const auto& r : *rows)
                        out() << (r.direct ? "direct" : "conditional") << '\t' << r.id << '\t' << r.num
                              << '\t' << r.producer << '\n';
                }
                continue;
            }
            // In text mode a blank line separates the blocks of successive items.
            if (i > 0)
                out() << '\n';
            out() << QStringLiteral("Артикул: ") << starts[i].second << QStringLiteral(", производитель: ")
                  << producers[i] << QStringLiteral(", код ") << id << '\n';
            auto print = [](const char* caption, const std::vector<AnalogRow>& rows) {
                out() << QString::fromUtf8(caption) << '\n';
                for (const auto& r : rows)
                    out() << "  " << r.id << '\t' << r.num << '\t' << r.producer << '\t'
                          << (r.onPriceList ? QStringLiteral("в прайсе") : QString()) << '\n';
            };
            print("Безусловные замены:", directRows);
            print("Условные замены:", conditionalRows);
            // Counts the ids of the whole closure, not the rows printed.
            out() << QStringLiteral("Найдено замен: ") << closure.size() << '\n';
        }
    } catch (const db::Error& e) {
        return failure(QStringLiteral("Ошибка базы данных: ") + e.message());
    }
    return kOk;
}

int runSearch(const Arguments& a) {
    if (a.positional.size() != 1)
        return usage(QStringLiteral("Команде search нужен текст для поиска"));
    const bool tsv = a.flags.contains(QStringLiteral("--tsv"));
    const QString text = a.positional.first();
    // Text shorter than 2 characters is refused as bad input (exit 1, not usage) before the
    // database is opened.
    if (text.size() < 2)
        return failure(QStringLiteral("Введите не менее 2 символов номера"));
    QString problem;
    auto catalogue = openCatalogue(a, &problem);
    if (!catalogue)
        return failure(problem);
    try {
        qint64 found = 0;
        if (!tsv)
            out() << QStringLiteral("Код\tНомер\tПроизводитель\tВ прайсе") << '\n';
        // ignoreSeparators is true unless --exact-separators is given.
        const bool ignoreSeparators = !a.flags.contains(QStringLiteral("--exact-separators"));
        // Rows are printed as the callback receives them, so the header comes first and the total
        // only after the whole walk. found counts every row.
        forEachNumberSearchRow(
            catalogue->connection, text, false, ignoreSeparators, [&](const NumberSearchRow& r) {
                out() << r.id << '\t' << r.num << '\t' << r.name << '\t'
                      << (tsv ? QString(r.onPrice ? QStringLiteral("1") : QStringLiteral("0"))
                              : (r.onPrice ? QStringLiteral("да") : QStringLiteral("нет")))
                      << '\n';
                ++found;
            });
        if (!tsv)
            out() << QStringLiteral("Найдено: ") << found << '\n';
    } catch (const db::Error& e) {
        return failure(QStringLiteral("Ошибка базы данных: ") + e.message());
    }
    return kOk;
}

} // namespace cli
