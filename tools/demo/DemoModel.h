#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <string>
#include <vector>

// The demo catalogue as plain data in memory, before it is written anywhere. Texts are UTF-8 (std::string
// keeps a million short part numbers cheap), money is in kopecks. Keys that the tables derive from
// positions (items, pairs, special prices, remains) are the index plus 1.
namespace demo {

struct Options {
    int items = 30000;
    quint64 seed = 20261212;
};

using Progress = std::function<void(const QString& stage)>;

struct Category {
    int id = 0;
    int parentId = 0;
    int ord = 0;
    std::string name;
};

struct Producer {
    int id = 0;
    std::string name;
    std::string descr;
};

struct Description {
    int id = 0;
    int cid = 0;
    std::string text;
};

// ITEMS row; ID is the index + 1, PROD_NAME and DESCR are the producer's and the description's texts.
struct Item {
    std::string num;
    int cid = 0;
    int pid = 0;
    int did = 0;
};

// exchange row; ID is the index + 1.
struct Pair {
    int iid1 = 0;
    int iid2 = 0;
};

struct DiscountGroup {
    int id = 0;
    std::string name;
    int percent = 0; // DISC_VAL is percent / 100
};

// OUR_ITEMS row. specPrice is 0 when there is none (stored as NULL); bonus indexes Model::promotions, -1
// for none; ost and ostDep index Model::stockTexts.
struct PriceRow {
    int id = 0;
    int groupId = 0;
    qint64 price = 0;
    qint64 realPrice = 0;
    qint64 specPrice = 0;
    quint8 ost = 0;
    quint8 ostDep = 0;
    qint16 bonus = -1;
};

// SPEC_PRICES row; ID is the index + 1.
struct SpecialPrice {
    int ourItemsId = 0;
    qint64 price = 0;
};

// REMS_DEPART row; ID is the index + 1. depart indexes Model::departs, value Model::stockTexts.
struct RemainsRow {
    int ourItemsId = 0;
    quint8 depart = 0;
    quint8 value = 0;
    quint8 ord = 0;
};

struct Customer {
    std::string name, postCode, city, address, phone, email, recipient;
    std::string pokArt, pokV, branch, branchDescr, version;
};

// TOV row; the item's number, producer and description are copied from the item when written.
struct OrderLine {
    int itemId = 0;
    int qty = 0;
    qint64 price = 0;
    std::string info;
    int realQty = 0;
    qint64 realPrice = 0;
};

// ZAKAZ row with its lines; SUM_VAL is the sum of price * qty, SUM_CONF (status 2) that of
// realPrice * realQty.
struct Order {
    int id = 0;
    std::string date; // yyyy-MM-ddTHH:mm:ss
    int status = 0;
    std::string invoice;
    std::vector<OrderLine> lines;
};

struct Model {
    std::vector<Category> categories; // ITREE in key order, root first
    std::vector<Producer> producers;
    std::vector<Description> descriptions;
    std::vector<Item> items;
    std::vector<Pair> pairs;
    std::vector<DiscountGroup> groups;
    std::vector<PriceRow> prices; // ascending by ID
    std::vector<SpecialPrice> specialPrices;
    std::vector<RemainsRow> remains;
    std::vector<std::string> stockTexts;
    std::vector<std::string> departs;
    std::vector<std::string> promotions;
    Customer customer;
    std::vector<Order> orders;

    const Item& item(int id) const { return items[size_t(id - 1)]; }
    const Producer& producerOf(const Item& item) const { return producers[size_t(item.pid - 1)]; }
    const Description& descriptionOf(const Item& item) const { return descriptions[size_t(item.did - 1)]; }
};

// Deterministic for the same options on any platform. progress, when set, is told each step's name.
Model generateModel(const Options& options, const Progress& progress = {});

} // namespace demo
