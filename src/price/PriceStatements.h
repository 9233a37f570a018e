#pragma once

#include "catalogue/IdLists.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// Statements of the price window and the rules that pick one for each of its states. Filter clauses come
// from buildFilterClause: " AND (" first condition, connector, further conditions, with ":F1".. placeholders;
// the caller binds their values. Nothing here runs a statement.

// The category tree: the categories that hold items, and every category that has children.
QString categoryTreeStatement();
// The item list in tree mode: the price rows of the category bound to :ID.
QString categoryItemsStatement();
// The remains of the price row bound to :id by warehouse.
QString remainsStatement();
// The analogs: the items of a non-empty id set with their price-list fields, by producer.
QString analogsStatement(const IdSet& ids);
// The whole price list with the branch remains, without condition or order.
QString flatStatement();
// The category tree limited by a filter clause is first half + clause + ")" + second half.
QString treeStatementFirstHalf();
QString treeStatementSecondHalf();
// Number of rows of the whole price list, for the list mode footer.
QString priceCountStatement();

// Statements with a filter clause applied.
QString filteredCategoryItemsStatement(const QString& clause);
QString filteredTreeStatement(const QString& clause);
QString filteredListStatement(const QString& clause);
// The condition of filteredListStatement, without WHERE: the clause minus its first four characters
// (" AND") plus ")".
QString filteredListCondition(const QString& clause);
// The find query: price row ids with their category (TREE_ID) over the whole price list, matching the find
// dialog's clause (its " AND" cut, a closing parenthesis added).
QString findStatement(const QString& clause);
// The whole price list with its category's name (CATNAME), for the workbook of the whole list.
QString exportAllStatement();
// A filter on the part number always ends in list mode.
bool filterNeedsListMode(const QString& clause);

// Header sorting: the order expression of a grid field (upper-cased, aliases and ambiguous names mapped to
// their source columns) and the direction text the statement appends.
QString sortKey(const QString& field);
QString sortDirection(bool descending);
// The sorted price list as the shared list runs it: flat statement + " order by " + key + direction.
QString sortedFlatStatement(const QString& field, bool descending);

// What the price grid shows in each state of the window.
enum class PriceSource {
    CategoryItems, // the item list over the tree's current category
    PriceList,     // the shared price list of the data module
    FilteredList,  // the item list over the flat statement with the filter clause
};

struct PriceViewState {
    PriceSource source;
    bool treeShown;
    bool countFromStatement; // the number footer shows priceCountStatement's total, not the rows' count
    bool headerSorting;      // header clicks sort only over the shared price list
};

PriceViewState priceViewState(bool treeMode, bool filterOn);

// Statement of the item list in a state; empty for the shared price list, which keeps its own.
QString itemListStatement(bool treeMode, bool filterOn, const QString& clause);

// Widths of the status bar's six panels.
inline constexpr int kStatusPanelWidths[6] = {200, 150, 150, 25, 300, 75};
// Each panel's hint; a panel without one carries nothing and is not shown.
QString statusPanelHint(int panel);
// The last-update panel's text for the newest stamp of the applied update files (invalid: none applied).
QString lastUpdateText(const QDateTime& newest);

// For the incremental search of the number column of a list keyed by OI.ID with I.NUM as NUM (the price
// list, filtered or not): the ids of the items whose number starts with the prefix as the grid's LIKE
// compares it (case folded, ё apart from е; the pattern bound as LazySelect::kPrefixParam), read along
// ITEMS_NUM alone, values added to params; empty for an empty prefix. Ids outside the list are the caller's
// to drop.
QString numberPrefixKeys(const QString& prefix, QVariantMap& params);
