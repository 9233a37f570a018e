#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace db {
class Connection;
}

// What stands in a row of the stock of a part and its analogs: the part itself, or one of its analogs as
// the search windows split them (readAnalogSets).
enum class AnalogKind { Part, Direct, Conditional };

QString analogKindText(AnalogKind kind);

struct AnalogStockRow {
    int id = 0;
    AnalogKind kind = AnalogKind::Part;
    QString num;
    QString producer;
    QString descr;
    bool onPriceList = false;
    double price = 0;       // list price; 0 off the price list
    double realPrice = 0;   // the customer's price after discount (REAL_PRICE); 0 off the price list
    QString ownStock;       // the customer's own branch (ownRemainsField)
    QString branchStock;    // OST_DEP, shown under the branch's name
    QString network;        // OST, the whole network
    QStringList warehouses; // one text per AnalogStock::warehouses; empty where the item has no row
};

// The stock of one part and of every direct and conditional analog: per branch warehouse as the remains
// window lists them, plus the price row's own remains.
struct AnalogStock {
    // Warehouse names of REMS_DEPART among the rows, by their display position (ORD), then name.
    QStringList warehouses;
    // Rows whose own branch has stock first, then the rest of the price list, then items off it; within
    // each, the part, its direct, then its conditional analogs, each by producer and number.
    std::vector<AnalogStockRow> rows;
    int analogCount = 0; // direct and conditional analogs
};

// Reads it in one read transaction, so that the analogs, prices and remains agree with each other while
// an update commits elsewhere. An id without an ITEMS row gives no rows. Throws db::Error.
AnalogStock readAnalogStock(db::Connection& conn, int id, const QString& customerCode);
