#pragma once

#include "ImportSourceFixture.h"

#include "import/PriceImport.h"

#include <QStringList>

// The tables of a price source as the distributor's files lay them out; rows given per test.
struct PriceSourceRows {
    QList<QVariantList> groups;     // DESCR, DISC_VAL
    QList<QVariantList> items;      // GR_DESCR, ITEM_NUM, PRICE, OST
    QList<QVariantList> specials;   // ITEM_NUM, SPEC_PRICE
    QList<QVariantList> remains;    // ITEM_NUM, DEPART_NAME, Val
    QList<QVariantList> parameters; // NAME ... RECIPIENT; no table when withParameters is false
    bool withParameters = false;
    QStringList leaveOut; // tables not written
};

inline void writePriceSource(const QString& path, const PriceSourceRows& rows) {
    const auto write = [&](const QString& table, const QStringList& columns, const QList<QVariantList>& r) {
        if (!rows.leaveOut.contains(table))
            writeSqliteSource(path, table, columns, r);
    };
    write(QStringLiteral("gr_discounts"), {"DESCR", "DISC_VAL"}, rows.groups);
    write(QStringLiteral("our_items"), {"GR_DESCR", "ITEM_NUM", "PRICE", "OST"}, rows.items);
    write(QStringLiteral("SPEC_PRICES"), {"ITEM_NUM", "SPEC_PRICE"}, rows.specials);
    write(QStringLiteral("REMS"), {"ITEM_NUM", "DEPART_NAME", "Val"}, rows.remains);
    if (rows.withParameters)
        write(QStringLiteral("PARAMETR"),
              {"NAME", "POST_KOD", "CITY", "ADRESS", "PHONE", "EMAIL", "SMTP_SERVER", "SERVER_PORT",
               "RECIPIENT"},
              rows.parameters);
}
