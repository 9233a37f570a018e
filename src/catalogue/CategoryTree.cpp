/*
 * Loads category trees from a parent/child table and collects the categories that hold a
 * producer's items, together with their ancestors. fillTree builds a TreeLoad whose statement
 * selects the id and name of one parent's children. It then descends depth first, filtering each
 * row by set membership and a visited set that ends cycles. producerCategories walks upward
 * breadth first from the producer's item categories, with one parent lookup per queued id.
 */
#include "CategoryTree.h"

#include "IdLists.h"
#include "platform/db/Query.h"

#include <queue>
#include <set>

namespace {

struct TreeLoad {
    db::Connection& conn;
    int mode;
    const IdSet& set;
    QString sql; // children of :PARENT
    std::set<int> visited;

    // One open query per level while the subtree of each taken row loads.
    void loadChildren(TreeNodes& siblings, int parentId) {
        // A new query is opened on each call because the parent's query is still open and
        // positioned while its children load.
        db::Query q(conn, sql);
        q.setParam(QStringLiteral("PARENT"), parentId);
        q.open();
        for (; !q.eof(); q.next()) {
            const int id = q.field(0).asInt();
            const bool inSet = set.find(id) != set.end();
            // Mode 1 keeps only ids in the set, and any other mode only ids outside it. A skipped
            // row's subtree is skipped too: with mode 1, a child of id 7 is never reached when 7
            // is not in the set.
            if (inSet != (mode == 1))
                continue;
            // insert reports false for an id already seen, so a node is loaded at most once per
            // fillTree call.
            if (!visited.insert(id).second)
                continue;
            TreeNode node;
            node.caption = q.field(1).asString();
            node.id = id;
            siblings.push_back(std::move(node));
            loadChildren(siblings.back().children, id);
        }
    }
};

} // namespace

void fillTree(db::Connection& conn, TreeNodes& nodes, TreeNode* parent, int mode, const IdSet& set,
              const QString& nameCol, const QString& parentCol, const QString& idCol, const QString& table,
              int parentId) {
    TreeLoad load{
        conn,
        mode,
        set,
        selectStatement(idCol + QLatin1Char(',') + nameCol, table, parentCol + QStringLiteral("=:PARENT")),
        {}};
    // The start id is marked visited, so a row whose parent link points back up to it is not
    // loaded under itself.
    load.visited.insert(parentId);
    load.loadChildren(parent ? parent->children : nodes, parentId);
}

IdSet producerCategories(db::Connection& conn, const QString& producer, const QString& idCol,
                         const QString& parentCol, const QString& table, const QString& catCol) {
    IdSet result;
    std::queue<int> queue;
    // Each id is queued only the first time it is added, so the upward walk visits every ancestor
    // once and ends.
    const auto add = [&](int c) {
        if (result.find(c) == result.end()) {
            queue.push(c);
            result.insert(c);
        }
    };

    db::Query q(conn, QStringLiteral(" select distinct ") + catCol +
                          QStringLiteral(" from items where prod_name = :PRODUCER"));
    q.setParam(QStringLiteral("PRODUCER"), producer);
    q.open();
    for (; !q.eof(); q.next())
        add(q.field(0).asInt());

    // The producer parameter is cleared before the statement changes to the parent lookup.
    q.clearParams();
    q.setSql(selectStatement(parentCol, table, idCol + QStringLiteral("=:ID")));
    for (; !queue.empty(); queue.pop()) {
        const int h = queue.front();
        // 0 stands for a missing category or parent and is not looked up.
        if (h == 0)
            continue;
        q.setParam(QStringLiteral("ID"), h);
        q.open();
        add(q.eof() ? 0 : q.field(0).asInt());
    }
    return result;
}
