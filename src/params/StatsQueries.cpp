/*
 * Counts rows for the two statistics dialogs. Each public function gives run a list of caption and
 * count-query pairs. run executes them in order on one reused query and returns one caption and
 * count per pair, in the same order.
 */
#include "StatsQueries.h"

#include "platform/db/Query.h"

namespace {

std::vector<StatCount> run(db::Connection& conn,
                           std::initializer_list<std::pair<const char*, const char*>> rows) {
    std::vector<StatCount> out;
    db::Query q(conn);
    for (const auto& [caption, sql] : rows) {
        q.setSql(QString::fromUtf8(sql));
        q.open();
        // Each query yields one row, and its count is read from column 0 whatever the alias.
        out.push_back({QString::fromUtf8(caption), q.field(0).asLongLong()});
        // Closed before the next setSql so that the same query object can run the next pair.
        q.close();
    }
    return out;
}

} // namespace

std::vector<StatCount> crossStatistics(db::Connection& conn) {
    return run(conn, {{"Производители:", "select count(*) as N from (select distinct PROD_NAME from items)"},
                      {"Детали:", "select count(*) as N from items"},
                      {"Кроссировки:", "select count(*) as N from exchange"}});
}

std::vector<StatCount> priceStatistics(db::Connection& conn) {
    return run(conn, {{"Группы скидок:", "select count(*) as cnt from GR_DISCOUNTS"},
                      {"Товары:", "select count(*) as cnt from our_items"},
                      {"Спец.цены:", "select count(*) as cnt from our_items where spec_price>0"}});
}
