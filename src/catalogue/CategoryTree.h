#pragma once

#include "catalogue/IdLists.h"

#include <QString>
#include <vector>

namespace db {
class Connection;
}

// A loaded tree, held by value: a copy keeps its ids independently of later reloads.
struct TreeNode {
    QString caption;
    int id = 0;   // category id (fillTree)
    QString name; // producer name (producer trees)
    std::vector<TreeNode> children;
};
using TreeNodes = std::vector<TreeNode>;

// Categories the user makes take ids from this value up; the distributor's tree never uses them, so a tree
// update keeps them (the range is their mark).
inline constexpr int kFirstUserCategoryId = 2'000'000'000;
inline constexpr bool isUserCategory(qint64 id) {
    return id >= kFirstUserCategoryId;
}

// Adds the rows of a parent/child table whose parent column equals parentId, each with its whole
// subtree, under parent (null: at the top level of nodes), in the order the database returns them.
// Mode 1 takes only ids in set; mode 0 only ids not in set. A node already loaded by this call (or
// parentId itself) is not loaded again, so a cycle in the parent links ends. Column and table names
// are spliced: callers pass fixed names. Throws db::Error.
void fillTree(db::Connection& conn, TreeNodes& nodes, TreeNode* parent, int mode, const IdSet& set,
              const QString& nameCol, const QString& parentCol, const QString& idCol, const QString& table,
              int parentId);

// The categories (catCol of items) that hold an item of the producer, and all their ancestors in the
// tree table. A missing category or parent reads as 0, which may stand in the result and is not
// followed. Throws db::Error.
IdSet producerCategories(db::Connection& conn, const QString& producer, const QString& idCol,
                         const QString& parentCol, const QString& table, const QString& catCol);
