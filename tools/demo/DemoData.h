#pragma once

#include <string_view>

// Fixed texts of the demo catalogue: the category tree, the invented producers, discount groups and
// promotions. All texts are UTF-8, without apostrophes, semicolons or straight quotes, so that they pass
// unchanged through the distributor's update file formats.
namespace demo::data {

// One line per node; leading blanks give the level (0 top, 1 group, 2 leaf).
// Top:  "name|discount group index"
// Leaf: "category name|part name|gender|qualifiers|size kind|lowest price|highest price"
//   gender m, f, n or p (plural) of the part name; qualifiers from
//   A front/rear, S left/right, U upper/lower, I inner/outer, E intake/exhaust, R reinforced, K set;
//   size kind: one letter of DemoPartNames.cpp's size texts; prices in whole roubles.
std::string_view categoryTree();

// One line per producer: "name|number style|prefix|digits|top categories (a.. or *)|description".
std::string_view producerTable();

// Discount groups in key order: "name|percent".
std::string_view groupTable();

std::string_view promotionList();

} // namespace demo::data
