#pragma once

#include <QString>
#include <QVariantMap>
#include <vector>

namespace db {
class Connection;
}

struct DescriptionEntry {
    int id = 0;
    QString text;
};

// The descriptions filed directly under the category whose text contains pattern, by text in the given
// order ("asc" or "desc"; anything else reads as "asc"). Throws db::Error.
std::vector<DescriptionEntry> readDescriptionList(db::Connection& conn, int categoryId,
                                                  const QString& pattern, const QString& sortOrder);

// Files the descriptions under the category, in the order given, in one transaction. Returns the rows
// changed. Throws db::Error after rolling back.
int moveDescriptions(db::Connection& conn, const std::vector<int>& descriptionIds, int categoryId);

// The longest category name the table holds.
inline constexpr int kMaxCategoryName = 100;

// Adds a category of the user's under parentId after its last sibling, with the next id of the user's range
// (kFirstUserCategoryId); returns the new id. The name is stored as given. Throws db::Error after rolling
// back.
int createCategory(db::Connection& conn, int parentId, const QString& name);
void renameCategory(db::Connection& conn, int categoryId, const QString& name);
// The category's name; empty when there is no such category.
QString categoryName(db::Connection& conn, int categoryId);

// What still hangs on a category.
struct CategoryContents {
    int subcategories = 0;
    int descriptions = 0;
    int items = 0;
    bool isEmpty() const { return subcategories == 0 && descriptions == 0 && items == 0; }
};
CategoryContents categoryContents(db::Connection& conn, int categoryId);

// Files the category's subcategories (after the parent's own), descriptions and items under parentId and
// deletes the category, in one transaction. Throws db::Error after rolling back.
void deleteCategoryMovingContents(db::Connection& conn, int categoryId, int parentId);

// Deletes an empty category in one transaction and returns true; a category that still has
// subcategories, descriptions or items is left as it is and false returned (nothing may be orphaned).
bool deleteEmptyCategory(db::Connection& conn, int categoryId);
