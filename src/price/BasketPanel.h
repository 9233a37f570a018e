#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class Basket;

namespace db {
class Connection;
}

// One row of the price window's basket panel: a basket line and its prices as the price list gives them now.
// The four money fields are null for an item that is no longer on the price list.
struct BasketPanelRow {
    QString num;
    QString producer;
    int qty = 0;
    int id = 0;
    QString info;
    QString descr;
    QVariant price;
    QVariant realPrice;
    QVariant sumRozn;
    QVariant sumOtp;
};

// Field names of the panel's table, in the order basketPanelValues() gives them.
QStringList basketPanelFields();
QVariantList basketPanelValues(const BasketPanelRow& row);

// The basket's lines in its order (ascending item id), each priced by its id on the price list. The lookup
// reads prices by id only, so no view's current row or order is touched. Throws db::Error.
std::vector<BasketPanelRow> basketPanelRows(const Basket& basket, db::Connection& conn);
