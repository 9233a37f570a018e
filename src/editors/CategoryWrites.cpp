/*
 * Runs the database reads and writes behind category editing: listing and refiling descriptions,
 * and adding, renaming, counting and deleting rows of the ITREE category table. Each writing
 * function opens a db::Transaction first and commits as its last step, so a db::Error from any
 * statement leaves the commit unreached. categoryName and categoryContents read without a
 * transaction of their own, so deleteEmptyCategory can call categoryContents inside its own.
 */
#include "CategoryWrites.h"

#include "catalogue/CategoryTree.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <limits>

std::vector<DescriptionEntry> readDescriptionList(db::Connection& conn, int categoryId,
                                                  const QString& pattern, const QString& sortOrder) {
    // The order word is spliced into the statement text rather than bound, so only these two
    // literals can reach it; any other value yields asc.
    const QString order = sortOrder == QLatin1String("desc") ? QStringLiteral("desc") : QStringLiteral("asc");
    db::Query q(conn,
                QStringLiteral(
                    "select id,descr from descrs where cid=:CID and descr like :TEMPLATE order by descr ") +
                    order);
    q.setParam(QStringLiteral("CID"), categoryId);
    // Wrapped in % on both sides so the pattern matches anywhere in the text; % or _ typed by the
    // user keep their LIKE meaning.
    q.setParam(QStringLiteral("TEMPLATE"), QLatin1Char('%') + pattern + QLatin1Char('%'));
    q.open();
    std::vector<DescriptionEntry> out;
    out.reserve(size_t(q.recordCount()));
    for (; !q.eof(); q.next())
        out.push_back({q.field(0).asInt(), q.field(1).asString()});
    return out;
}

int moveDescriptions(db::Connection& conn, const std::vector<int>& descriptionIds, int categoryId) {
    db::Transaction transaction(conn);
    int changed = 0;
    for (const int id : descriptionIds)
        changed += conn.execute(QStringLiteral("update descrs set cid=:CID where id=:ID"),
                                {{QStringLiteral("CID"), categoryId}, {QStringLiteral("ID"), id}});
    transaction.commit();
    return changed;
}

int createCategory(db::Connection& conn, int parentId, const QString& name) {
    db::Transaction transaction(conn);
    // One past the largest id at or above kFirstUserCategoryId, or kFirstUserCategoryId itself
    // when there is none; gaps are not reused, so with user ids FIRST and FIRST+3 present the new
    // id is FIRST+4.
    const qint64 next =
        conn.scalar(QStringLiteral("select coalesce(max(ID) + 1, :FIRST) from ITREE where ID >= :FIRST"),
                    {{QStringLiteral("FIRST"), kFirstUserCategoryId}})
            .toLongLong();
    // Read as a 64-bit value so that an id past the int range is caught here instead of wrapping.
    if (next > std::numeric_limits<int>::max())
        throw db::Error(QStringLiteral("Исчерпаны номера для новых категорий"));
    const int id = int(next);
    // Placed after the last sibling: siblings with ORD 1, 2 and 5 give 6, and a parent without
    // children gives 1.
    const int ord =
        conn.scalar(QStringLiteral("select coalesce(max(ORD), 0) + 1 from ITREE where PARENT_ID=:P"),
                    {{QStringLiteral("P"), parentId}})
            .toInt();
    conn.execute(QStringLiteral("insert into ITREE (ID, PARENT_ID, ORD, NAME) values (:ID, :P, :ORD, :NAME)"),
                 {{QStringLiteral("ID"), id},
                  {QStringLiteral("P"), parentId},
                  {QStringLiteral("ORD"), ord},
                  {QStringLiteral("NAME"), name}});
    transaction.commit();
    return id;
}

void renameCategory(db::Connection& conn, int categoryId, const QString& name) {
    db::Transaction transaction(conn);
    conn.execute(QStringLiteral("update ITREE set NAME=:NAME where ID=:ID"),
                 {{QStringLiteral("NAME"), name}, {QStringLiteral("ID"), categoryId}});
    transaction.commit();
}

QString categoryName(db::Connection& conn, int categoryId) {
    return conn
        .scalar(QStringLiteral("select NAME from ITREE where ID=:ID"), {{QStringLiteral("ID"), categoryId}})
        .toString();
}

CategoryContents categoryContents(db::Connection& conn, int categoryId) {
    const QVariantMap id{{QStringLiteral("ID"), categoryId}};
    CategoryContents c;
    // A row whose parent is itself is not counted as its own subcategory.
    c.subcategories =
        conn.scalar(QStringLiteral("select count(*) from ITREE where PARENT_ID=:ID and ID<>:ID"), id).toInt();
    c.descriptions = conn.scalar(QStringLiteral("select count(*) from DESCRS where CID=:ID"), id).toInt();
    c.items = conn.scalar(QStringLiteral("select count(*) from ITEMS where CID=:ID"), id).toInt();
    return c;
}

bool deleteEmptyCategory(db::Connection& conn, int categoryId) {
    db::Transaction transaction(conn);
    // Counted inside the transaction, so the check and the delete form one unit; returning false
    // skips the commit and nothing is written.
    if (!categoryContents(conn, categoryId).isEmpty())
        return false;
    conn.execute(QStringLiteral("delete from ITREE where ID=:ID"), {{QStringLiteral("ID"), categoryId}});
    transaction.commit();
    return true;
}

void deleteCategoryMovingContents(db::Connection& conn, int categoryId, int parentId) {
    db::Transaction transaction(conn);
    const QVariantMap ids{{QStringLiteral("ID"), categoryId}, {QStringLiteral("P"), parentId}};
    // The largest ORD among the new parent's children, which the moved subcategories are shifted
    // past: with the parent's children at 1 to 3 and the moved ones at 1 and 2, these become 4 and
    // 5, keeping their own order.
    const int lastOrd =
        conn.scalar(QStringLiteral("select coalesce(max(ORD), 0) from ITREE where PARENT_ID=:P"), ids)
            .toInt();
    conn.execute(
        QStringLiteral("update ITREE set PARENT_ID=:P, ORD=ORD+:LAST where PARENT_ID=:ID and ID<>:ID"),
        {{QStringLiteral("ID"), categoryId},
         {QStringLiteral("P"), parentId},
         {QStringLiteral("LAST"), lastOrd}});
    conn.execute(QStringLiteral("update DESCRS set CID=:P where CID=:ID"), ids);
    conn.execute(QStringLiteral("update ITEMS set CID=:P where CID=:ID"), ids);
    // Deleted last, after everything that pointed at it has been refiled.
    conn.execute(QStringLiteral("delete from ITREE where ID=:ID"), {{QStringLiteral("ID"), categoryId}});
    transaction.commit();
}
