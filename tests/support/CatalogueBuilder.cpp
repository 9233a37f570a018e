/*
 * Inserts catalogue fixture rows through the connection's named-parameter statements, one
 * statement per call, and each method returns the builder so calls chain. Methods given an id
 * insert it as it is, while pair and remains take their key from nextId. Optional arguments turn
 * their sentinel values (0, a null or empty string) into SQL NULL. params rewrites only the
 * PARAMETR row whose ID is 1.
 */
#include "CatalogueBuilder.h"

#include <QStringList>

// On an empty table max(ID) is NULL and coalesce makes it 0, so the first key is 1; with IDs 3 and
// 7 it gives 8. The table name is pasted into the SQL, so callers pass fixed names.
int CatalogueBuilder::nextId(const QString& table) {
    return m_conn.scalar(QStringLiteral("select coalesce(max(ID), 0) + 1 from ") + table).toInt();
}

CatalogueBuilder& CatalogueBuilder::category(int id, int parentId, int ord, const QString& name) {
    // parentId is bound as it is, so a root category keeps 0 here rather than becoming NULL as cid
    // does in item.
    m_conn.execute(QStringLiteral("insert into ITREE (ID, PARENT_ID, ORD, NAME) values (:id, :p, :o, :n)"),
                   {{QStringLiteral("id"), id},
                    {QStringLiteral("p"), parentId},
                    {QStringLiteral("o"), ord},
                    {QStringLiteral("n"), name}});
    return *this;
}

CatalogueBuilder& CatalogueBuilder::producer(int id, const QString& name) {
    m_conn.execute(QStringLiteral("insert into PRODUCERS (ID, NAME) values (:id, :n)"),
                   {{QStringLiteral("id"), id}, {QStringLiteral("n"), name}});
    return *this;
}

CatalogueBuilder& CatalogueBuilder::item(int id, const QString& num, const QString& producer, int cid,
                                         const QString& descr) {
    // descr becomes NULL only when it is a null QString, so an explicitly empty string is stored
    // as empty text; cid 0 becomes NULL. For example, item(1, "A", "P") leaves both DESCR and CID
    // NULL.
    m_conn.execute(
        QStringLiteral(
            "insert into ITEMS (ID, NUM, PROD_NAME, DESCR, CID) values (:id, :num, :prod, :descr, :cid)"),
        {{QStringLiteral("id"), id},
         {QStringLiteral("num"), num},
         {QStringLiteral("prod"), producer},
         {QStringLiteral("descr"), descr.isNull() ? QVariant() : QVariant(descr)},
         {QStringLiteral("cid"), cid == 0 ? QVariant() : QVariant(cid)}});
    return *this;
}

CatalogueBuilder& CatalogueBuilder::itemOf(int id, const QString& num, int producerId) {
    // When no PRODUCERS row has that id, the subquery yields NULL and PROD_NAME stays empty. So
    // producer() must run first for the name to be filled.
    m_conn.execute(
        QStringLiteral("insert into ITEMS (ID, NUM, PROD_NAME, PID) values (:id, :num, "
                       "(select NAME from PRODUCERS where ID = :pid), :pid)"),
        {{QStringLiteral("id"), id}, {QStringLiteral("num"), num}, {QStringLiteral("pid"), producerId}});
    return *this;
}

CatalogueBuilder& CatalogueBuilder::description(int id, int cid, const QString& descr) {
    m_conn.execute(QStringLiteral("insert into DESCRS (ID, CID, DESCR) values (:id, :cid, :d)"),
                   {{QStringLiteral("id"), id}, {QStringLiteral("cid"), cid}, {QStringLiteral("d"), descr}});
    return *this;
}

CatalogueBuilder& CatalogueBuilder::pair(int a, int b) {
    // The key is computed while the bindings are built, before the insert runs, so each call sees
    // the rows of the calls before it.
    m_conn.execute(QStringLiteral("insert into exchange (ID, iid_1, iid_2) values (:id, :a, :b)"),
                   {{QStringLiteral("id"), nextId(QStringLiteral("exchange"))},
                    {QStringLiteral("a"), a},
                    {QStringLiteral("b"), b}});
    return *this;
}

CatalogueBuilder& CatalogueBuilder::group(int id, const QString& descr, double discount) {
    m_conn.execute(
        QStringLiteral("insert into GR_DISCOUNTS (ID, DESCR, DISC_VAL) values (:id, :d, :v)"),
        {{QStringLiteral("id"), id}, {QStringLiteral("d"), descr}, {QStringLiteral("v"), discount}});
    return *this;
}

CatalogueBuilder& CatalogueBuilder::price(int id, double price, double realPrice, int groupId,
                                          const QString& ost, const QString& ostDep, double specPrice,
                                          const QString& bonus) {
    // groupId 0, a specPrice of exactly 0 and an empty bonus become NULL. ost and ostDep are
    // stored even when empty, and bonus tests isEmpty where item tests isNull.
    m_conn.execute(
        QStringLiteral("insert into OUR_ITEMS (ID, GR_ID, PRICE, REAL_PRICE, SPEC_PRICE, OST, OST_DEP, "
                       "BONUS) values (:id, :g, :p, :rp, :sp, :ost, :dep, :bonus)"),
        {{QStringLiteral("id"), id},
         {QStringLiteral("g"), groupId == 0 ? QVariant() : QVariant(groupId)},
         {QStringLiteral("p"), price},
         {QStringLiteral("rp"), realPrice},
         {QStringLiteral("sp"), specPrice == 0 ? QVariant() : QVariant(specPrice)},
         {QStringLiteral("ost"), ost},
         {QStringLiteral("dep"), ostDep},
         {QStringLiteral("bonus"), bonus.isEmpty() ? QVariant() : QVariant(bonus)}});
    return *this;
}

CatalogueBuilder& CatalogueBuilder::remains(int ourItemsId, const QString& depart, const QString& value,
                                            int ord) {
    // Keys come from nextId, so remains rows are numbered 1, 2, 3… in the order of the calls on a
    // fresh table.
    m_conn.execute(QStringLiteral("insert into REMS_DEPART (ID, OUR_ITEMS_ID, DEPART_NAME, VAL, ORD) "
                                  "values (:id, :oi, :d, :v, :o)"),
                   {{QStringLiteral("id"), nextId(QStringLiteral("REMS_DEPART"))},
                    {QStringLiteral("oi"), ourItemsId},
                    {QStringLiteral("d"), depart},
                    {QStringLiteral("v"), value},
                    {QStringLiteral("o"), ord}});
    return *this;
}

CatalogueBuilder& CatalogueBuilder::params(const QVariantMap& values) {
    QStringList sets;
    QVariantMap bound;
    int i = 0;
    // QVariantMap walks its keys in sorted order, and placeholders p0, p1… follow that order. For
    // example, {"B": 2, "A": 1} gives "update PARAMETR set A=:p0, B=:p1 where ID=1" with p0 = 1
    // and p1 = 2.
    for (auto it = values.begin(); it != values.end(); ++it, ++i) {
        const QString p = QStringLiteral("p%1").arg(i);
        sets << it.key() + QStringLiteral("=:") + p; // column names come from the test's own code
        bound.insert(p, it.value());
    }
    // An update that matches no row changes nothing, so the PARAMETR row with ID 1 must already
    // exist.
    m_conn.execute(QStringLiteral("update PARAMETR set ") + sets.join(QStringLiteral(", ")) +
                       QStringLiteral(" where ID=1"),
                   bound);
    return *this;
}
