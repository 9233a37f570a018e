#pragma once

#include "DemoModel.h"
#include "Rng.h"

#include <string_view>
#include <vector>

// What the generation steps share while they build the model; generateModel runs them in order.
namespace demo {

// Each step's own random stream.
enum Stream : quint64 {
    kCategoriesStream = 1,
    kProducersStream,
    kDescriptionsStream,
    kItemsStream,
    kPairsStream,
    kPricesStream,
    kSpecialPricesStream,
    kPromotionsStream,
    kRemainsStream,
    kOrdersStream,
};

// A leaf category with the part it holds, as the category tree describes it.
struct Leaf {
    int cid = 0;
    int top = 0; // index of the top-level category
    std::string_view base;
    int gender = 0;
    std::string_view qualifiers;
    char size = 'n';
    int lowest = 0;
    int highest = 0;
    quint32 weight = 1;
    std::vector<int> descriptions;
};

// How one producer writes its part numbers and prices.
struct NumberStyle {
    char style = 'D';
    std::string_view prefix;
    int digits = 5;
    std::vector<int> models; // four-digit model codes of the O style
    int priceFactor = 100;   // percent of the category's price
};

// A family of analog items, by position in generation order.
struct Cluster {
    int first = 0; // position in generation order
    int size = 0;
};

// The model being built and what later steps take from earlier ones.
struct Draft {
    quint64 seed = 0;
    int itemCount = 0;
    Model model;
    std::vector<int> topGroup; // discount group key of each top-level category
    std::vector<Leaf> leaves;
    std::vector<quint32> leafWeights; // running sums
    std::vector<NumberStyle> styles;
    std::vector<std::vector<int>> topProducers;
    std::vector<Cluster> clusters;
    std::vector<int> idOf; // item key by position in generation order

    Rng rng(Stream stream) const { return Rng(seed, stream); }
};

} // namespace demo
