#include "CrossReferenceWrites.h"

#include "platform/db/Query.h"

#include <optional>

namespace {

// table comes from the fixed set of this unit.
int nextId(db::Connection& conn, const QString& table) {
    db::Query q(conn, QStringLiteral("select max(ID) as max_id from ") + table);
    q.open();
    return q.field(QStringLiteral("max_id")).asInt() + 1;
}

// Locates value in column of the dataset: 1 when found, otherwise inserts through insertSql and
// locates it again in the reopened dataset.
int findOrInsert(db::Query& dataset, db::Connection& conn, const QString& column, const QString& value,
                 int& outId, const QString& table, const QString& insertSql, QVariantMap params) {
    outId = 0;
    if (dataset.locate(column, value)) {
        outId = dataset.field(0).asInt();
        return 1;
    }
    const int id = nextId(conn, table);
    params.insert(QStringLiteral("ID"), id);
    conn.execute(insertSql, params);
    dataset.close();
    dataset.open();
    // A dataset that cannot show the new row still reports the row that was written.
    outId = dataset.locate(column, value) ? dataset.field(0).asInt() : id;
    return 2;
}

const QString kPairSql = QStringLiteral("select * from exchange where iid_1=:A and iid_2=:B");

// The first column (ID) of the stored (a, b) row.
std::optional<int> findPair(db::Connection& conn, int a, int b) {
    db::Query q(conn, kPairSql);
    q.setParam(QStringLiteral("A"), a);
    q.setParam(QStringLiteral("B"), b);
    q.open();
    if (q.eof())
        return std::nullopt;
    return q.field(0).asInt();
}

} // namespace

int addProducer(db::Query& dataset, db::Connection& conn, const QString& name, int& outId,
                const QString& descr) {
    return findOrInsert(dataset, conn, QStringLiteral("NAME"), name, outId, QStringLiteral("producers"),
                        QStringLiteral("insert into producers (id,name,descr) values (:ID,:NAME,:DESCR)"),
                        {{QStringLiteral("NAME"), name}, {QStringLiteral("DESCR"), descr}});
}

int addDescription(db::Query& dataset, db::Connection& conn, int categoryId, int& outId,
                   const QString& descr) {
    return findOrInsert(dataset, conn, QStringLiteral("DESCR"), descr, outId, QStringLiteral("descrs"),
                        QStringLiteral("insert into descrs (id,cid,descr) values (:ID,:CID,:DESCR)"),
                        {{QStringLiteral("CID"), categoryId}, {QStringLiteral("DESCR"), descr}});
}

int addItem(db::Connection& conn, const QString& producer, const QString& number, int& outId) {
    outId = 0;
    db::Query q(conn, QStringLiteral("select id from items where num=:NUM"));
    q.setParam(QStringLiteral("NUM"), number);
    q.open();
    if (!q.eof()) {
        outId = q.field(0).asInt();
        return 1;
    }
    q.close();
    // The number was not there: the row written is the one a new look-up would find.
    const int id = nextId(conn, QStringLiteral("items"));
    conn.execute(QStringLiteral(
                     "insert into items (id,PROD_NAME,cid,DESCR,num) values (:ID,:PROD_NAME,NULL,NULL,:NUM)"),
                 {{QStringLiteral("ID"), id},
                  {QStringLiteral("PROD_NAME"), producer},
                  {QStringLiteral("NUM"), number}});
    outId = id;
    return 2;
}

int addAnalogPair(db::Connection& conn, int a, int b, int& outId) {
    outId = 0;
    if (a == b)
        return 3;
    const auto forward = findPair(conn, a, b);
    if (forward)
        outId = *forward;
    const auto backward = findPair(conn, b, a);
    if (backward)
        outId = *backward;
    if (forward || backward)
        return 1;
    // Neither orientation was there: the row written is the one a new look-up would find.
    const int id = nextId(conn, QStringLiteral("exchange"));
    conn.execute(QStringLiteral("insert into exchange (id,iid_1,iid_2) values (:ID,:A,:B)"),
                 {{QStringLiteral("ID"), id}, {QStringLiteral("A"), a}, {QStringLiteral("B"), b}});
    outId = id;
    return 2;
}

int deleteAnalogPair(db::Connection& conn, int a, int b) {
    const auto forward = findPair(conn, a, b);
    const auto backward = findPair(conn, b, a);
    const QString sql = QStringLiteral("delete from exchange where iid_1=:A and iid_2=:B");
    if (forward)
        conn.execute(sql, {{QStringLiteral("A"), a}, {QStringLiteral("B"), b}});
    if (backward)
        conn.execute(sql, {{QStringLiteral("A"), b}, {QStringLiteral("B"), a}});
    return backward ? *backward : forward.value_or(0);
}
