/*
 * Builds the statement parts that list items by number for the cross-reference editor, and holds
 * an in-memory edit of one item's direct analogs. load() fills the analog list from the database.
 * add(), markForRemoval() and takeBack() move entries between the analog and removal lists without
 * touching the database, and apply() writes both lists in one transaction. No id sits in both
 * lists at once: add() refuses ids already in either list, and moveEntry refuses one already in
 * its destination.
 */
#include "CrossReferenceEdit.h"

#include "catalogue/IdLists.h"
#include "crossref/AnalogClosure.h"
#include "crossref/CrossReferenceWrites.h"
#include "platform/db/NumberKey.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <algorithm>

namespace {

bool contains(const std::vector<Item>& list, int id) {
    return std::any_of(list.begin(), list.end(), [id](const Item& i) { return i.id == id; });
}

// Moves the first entry with id from one list to the end of the other.
bool moveEntry(std::vector<Item>& from, std::vector<Item>& to, int id) {
    if (contains(to, id))
        return false;
    const auto it = std::find_if(from.begin(), from.end(), [id](const Item& i) { return i.id == id; });
    if (it == from.end())
        return false;
    to.push_back(*it);
    from.erase(it);
    return true;
}

} // namespace

ItemListSelect itemsByNumberSelect(const QString& text) {
    ItemListSelect s;
    s.columns = QStringLiteral("items.id as id, num, producers.name as name");
    // A join on the key's table, so that a row read by its key alone is the same row.
    s.from = QStringLiteral("items inner join producers on producers.id=items.pid");
    s.key = QStringLiteral("items.id");
    s.keyField = QStringLiteral("id");
    s.where = QStringLiteral("num like :NUM");
    s.orderBy = QStringLiteral("num asc");
    s.params.insert(QStringLiteral("NUM"), QLatin1Char('%') + text + QLatin1Char('%'));
    // A number typed with other separators, case or look-alike letters: the key index finds it too.
    // Without LIKE wildcards every substring match is a key match as well, so the index alone answers.
    const QString key = db::numberKey(text);
    if (db::isSearchableKey(key)) {
        // With wildcards the pattern can match numbers the key index would miss, so the LIKE test
        // is kept beside the index.
        const bool wildcards = text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_'));
        const QString inIndex = QStringLiteral(
            "items.id in (select rowid from ITEMS_NUM_KEY where ITEMS_NUM_KEY match :KEY_PHRASE)");
        s.where = wildcards ? QLatin1Char('(') + inIndex + QStringLiteral(" or num like :NUM)") : inIndex;
        // The statement no longer names :NUM, so its value is dropped from the parameters.
        if (!wildcards)
            s.params.remove(QStringLiteral("NUM"));
        s.params.insert(QStringLiteral("KEY_PHRASE"), db::numberKeyPhrase(key));
    }
    return s;
}

void CrossReferenceEdit::clearLists() {
    m_analogs.clear();
    m_removals.clear();
}

void CrossReferenceEdit::load(db::Connection& conn, int id) {
    m_currentId = id;
    db::Query q(conn);
    const IdSet direct =
        directAnalogs(id, QStringLiteral("exchange"), QStringLiteral("iid_1"), QStringLiteral("iid_2"), q);
    clearLists();
    // With no direct analogs both lists stay empty and the item query is not run.
    if (direct.empty())
        return;
    // The query object is reused for the second statement, so it is closed before its SQL changes.
    q.close();
    // The producers.id=items.pid condition drops analogs whose producer has no row.
    q.setSql(selectInStatement(QStringLiteral("items.id,items.num,producers.name"),
                               QStringLiteral("items,producers"),
                               QStringLiteral("producers.id=items.pid and items.id"), direct) +
             QStringLiteral(" order by name asc"));
    q.open();
    for (; !q.eof(); q.next())
        m_analogs.emplace_back(q.field(0).asInt(), q.field(1).asString(), q.field(2).asString(), QString(),
                               QString());
}

bool CrossReferenceEdit::add(const Item& item, int selectedId) {
    // m_currentId is 0 until an item is chosen, so nothing can be added before that.
    if (m_currentId == 0 || item.id == m_currentId || item.id == selectedId || contains(m_analogs, item.id) ||
        contains(m_removals, item.id))
        return false;
    m_analogs.push_back(item);
    m_modified = true;
    return true;
}

bool CrossReferenceEdit::markForRemoval(int id) {
    if (m_currentId == 0 || !moveEntry(m_analogs, m_removals, id))
        return false;
    m_modified = true;
    return true;
}

bool CrossReferenceEdit::takeBack(int id) {
    return m_currentId != 0 && moveEntry(m_removals, m_analogs, id);
}

void CrossReferenceEdit::apply(db::Connection& conn) {
    if (m_currentId != 0) {
        db::Transaction transaction(conn);
        for (const Item& analog : m_analogs) {
            int pairId = 0;
            // Pairs already stored stay as they are; the pair id handed back is not used here.
            addAnalogPair(conn, m_currentId, analog.id, pairId);
        }
        for (const Item& removal : m_removals)
            deleteAnalogPair(conn, m_currentId, removal.id);
        transaction.commit();
    }
    // Cleared even when no item is being edited and nothing was written.
    m_modified = false;
}
