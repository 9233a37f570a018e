/*
 * Builds a throwaway catalogue for the order tests and gives subclasses small helpers over it.
 * openCatalogue creates a temporary home and writes items, prices and parameters through a
 * connection scoped to an inner block, so that connection is gone before the Catalogue opens the
 * same file. closeCatalogue releases the catalogue first and the home after it. item, put, rows
 * and count all use the Catalogue's connection, so they work only between these two calls.
 */
#pragma once

#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Item.h"
#include "orders/Basket.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"

#include <QtTest>
#include <memory>

// A catalogue for the order tests. Items 10 and 11 share the number "АБ-100" (two producers), 12 is
// "вг-200/1", 13 is off the price list, 14 is on it with both prices 0. The customer is "ВАЗ1" version "01".
class OrderFixture {
protected:
    void openCatalogue() {
        m_home = std::make_unique<TestHome>();
        // On a failed check QVERIFY returns from this method early, leaving m_catalogue null.
        QVERIFY(m_home->isValid());
        m_home->createCatalogue();
        {
            db::Connection conn;
            conn.open(m_home->dbPath());
            CatalogueBuilder(conn)
                .item(10, QStringLiteral("АБ-100"), QStringLiteral("ОМЕГА"), 0,
                      QStringLiteral("Фильтр масляный"))
                .item(11, QStringLiteral("АБ-100"), QStringLiteral("СИГМА"), 0,
                      QStringLiteral("Фильтр воздушный"))
                .item(12, QStringLiteral("вг-200/1"), QStringLiteral("ОМЕГА"), 0, QStringLiteral("Прокладка"))
                .item(13, QStringLiteral("ZZ-9"), QStringLiteral("ЛЯМБДА"), 0, QStringLiteral("Шайба"))
                .item(14, QStringLiteral("NL-0"), QStringLiteral("ЛЯМБДА"), 0, QStringLiteral("Болт"))
                .price(10, 100, 90.5, 0, QStringLiteral("5"), QStringLiteral("2"))
                .price(11, 50, 45, 0, QStringLiteral("8"), QStringLiteral("6"))
                .price(12, 7.5, 7.25, 0, QStringLiteral("10"), QStringLiteral("10"))
                .price(14, 0, 0, 0, QStringLiteral("1"), QStringLiteral("1"))
                .params({{QStringLiteral("POK_ART"), QStringLiteral("ВАЗ1")},
                         {QStringLiteral("POK_V"), QStringLiteral("01")},
                         {QStringLiteral("RECIPIENT"), QStringLiteral("orders@distributor.example")}});
        }
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
    }
    // The catalogue goes first, because the home's temporary directory holds the database file it
    // has open.
    void closeCatalogue() {
        m_catalogue.reset();
        m_home.reset();
    }

    db::Connection& conn() { return m_catalogue->connection; }

    // Reads one ITEMS row by id and builds an Item carrying the given info. The id is expected to
    // exist in the seeded catalogue.
    Item item(int id, const QString& info = {}) {
        db::Query q(conn(), QStringLiteral("select NUM, PROD_NAME, DESCR from ITEMS where ID = :ID"));
        q.setParam(QStringLiteral("ID"), id);
        q.open();
        return Item(id, q.field(QStringLiteral("NUM")).asString(),
                    q.field(QStringLiteral("PROD_NAME")).asString(),
                    q.field(QStringLiteral("DESCR")).asString(), info);
    }
    // Sets the quantity rather than adding to it, using an Item built fresh from the catalogue
    // row.
    void put(Basket& basket, int id, int qty, const QString& info = {}) {
        const Item it = item(id, info);
        basket.setQuantity(&it, qty);
    }

    // Rows of a select as tab-joined texts, one per row.
    QStringList rows(const QString& sql, const QVariantMap& params = {}) {
        // Parameters are bound by name from the map; every column is read with asString, so
        // numbers come back as text.
        db::Query q(conn(), sql);
        for (auto [k, v] : params.asKeyValueRange())
            q.setParam(k, v);
        q.open();
        QStringList out;
        for (; !q.eof(); q.next()) {
            QStringList cells;
            for (int i = 0; i < q.fieldCount(); ++i)
                cells << q.field(i).asString();
            out << cells.join(QLatin1Char('\t'));
        }
        return out;
    }
    int count(const QString& table) {
        // The table name is concatenated into the SQL, so callers pass a fixed table name.
        return conn().scalar(QStringLiteral("select count(*) from ") + table).toInt();
    }

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Catalogue> m_catalogue;
};
