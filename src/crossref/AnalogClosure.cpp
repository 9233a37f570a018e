#include "AnalogClosure.h"

#include "platform/db/Query.h"

#include <utility>
#include <vector>

namespace {

// The two lookups that expand one item, built once per call so that each lookup reuses the
// connection's prepared statement for its text.
struct PairLookup {
    QString forward;  // partners standing in the second column
    QString backward; // partners standing in the first column

    PairLookup(const QString& table, const QString& col1, const QString& col2)
        : forward(QStringLiteral("select ") + col2 + QStringLiteral(" from ") + table +
                  QStringLiteral(" where ") + col1 + QStringLiteral("=:ID")),
          backward(QStringLiteral("select ") + col1 + QStringLiteral(" from ") + table +
                   QStringLiteral(" where ") + col2 + QStringLiteral("=:ID")) {}
};

// Runs both lookups for h and hands every partner that is an item (non-zero), is not the start and is
// not yet in the result to record, which must insert it into the result.
template <typename Record>
void expand(int h, int start, const PairLookup& lookup, db::Query& q, IdSet& result, Record&& record) {
    const QString* texts[] = {&lookup.forward, &lookup.backward};
    for (const QString* text : texts) {
        q.setSql(*text); // closes the previous statement
        q.setParam(QStringLiteral("ID"), h);
        q.open();
        for (; !q.eof(); q.next()) {
            const int v = q.field(0).asInt();
            if (v != 0 && v != start && result.find(v) == result.end())
                record(v);
        }
    }
}

} // namespace

IdSet analogClosure(int id, const QString& table, const QString& col1, const QString& col2, db::Query& q) {
    // Breadth first to depth 2: the start is expanded, then each item of ring 1 in the order found, which
    // records ring 2. Ring 2 is not expanded.
    const PairLookup lookup(table, col1, col2);
    IdSet result;
    std::vector<int> ring1;
    expand(id, id, lookup, q, result, [&](int v) {
        ring1.push_back(v);
        result.insert(v);
    });
    for (const int h : ring1)
        expand(h, id, lookup, q, result, [&](int v) { result.insert(v); });
    return result;
}

IdSet directAnalogs(int id, const QString& table, const QString& col1, const QString& col2, db::Query& q) {
    const PairLookup lookup(table, col1, col2);
    IdSet result;
    expand(id, id, lookup, q, result, [&](int v) { result.insert(v); });
    return result;
}

IdSet subtractIds(const IdSet& a, const IdSet& b) {
    IdSet out = a;
    for (const int v : b)
        out.erase(v);
    return out;
}
