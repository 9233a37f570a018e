#pragma once

// The catalogue the filter tests select from, and the list-mode statement they run a clause in. Included
// by tst_filter and tst_filterdialog.

#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "platform/db/Query.h"

#include <QtTest>
#include <algorithm>
#include <memory>

// The bound values in placeholder order F1, F2 ...
inline QVariantList boundInOrder(const QVariantMap& params) {
    QVariantList out;
    for (int i = 1; i <= params.size(); ++i)
        out << params.value(QStringLiteral("F%1").arg(i));
    return out;
}

// The price window's list-mode statement with a filter clause.
inline QString listStatement(const QString& clause) {
    return Catalogue::priceListSql() + QStringLiteral(" where ") + QLatin1Char('\n') + clause.mid(4) +
           QLatin1Char(')');
}

inline QList<int> selectedIds(db::Connection& conn, const QString& clause, const QVariantMap& params) {
    db::Query q(conn, listStatement(clause));
    for (auto it = params.begin(); it != params.end(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    QList<int> ids;
    for (; !q.eof(); q.next())
        ids << q.field(QStringLiteral("ID")).asInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Base of the test classes (after QObject): the catalogue is built once per test program.
class FilterFixture {
protected:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<db::Connection> m_conn;

    // For initTestCase(): five items in one category, with apostrophes and a row of NULLs.
    void createCatalogue() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        m_conn = std::make_unique<db::Connection>();
        m_conn->open(m_home->dbPath());
        CatalogueBuilder(*m_conn)
            .category(1, 0, 1, QStringLiteral("Каталог"))
            .category(2, 1, 1, QStringLiteral("Фильтры"))
            .item(10, QStringLiteral("KV-100"), QStringLiteral("Алтера"), 2,
                  QStringLiteral("Фильтр масляный"))
            .item(11, QStringLiteral("A1"), QStringLiteral("Нордмаш"), 2, QStringLiteral("Болт М8"))
            .item(12, QStringLiteral("AB-123"), QStringLiteral("Д'Арко"), 2,
                  QStringLiteral("Шайба д'Аламбер"))
            .item(14, QStringLiteral("БЛ-1"), QStringLiteral("Алтера"), 2, QStringLiteral("болт колёсный"))
            .group(1, QStringLiteral("Масла"), 0.1)
            .group(2, QStringLiteral("Д'Артаньян"), 0.2)
            .price(10, 100, 90, 1, QStringLiteral("5"))
            .price(11, 12.5, 11, 2, QStringLiteral(">50"))
            .price(12, 12.49, 10, 2, QStringLiteral("5"))
            .price(14, 40, 36, 1, QStringLiteral("0"));
        // A row without producer, description, discounted price or group.
        m_conn->execute(QStringLiteral("insert into ITEMS (ID, NUM, CID) values (13, 'XZ9', 2)"));
        m_conn->execute(QStringLiteral(
            "insert into OUR_ITEMS (ID, PRICE, REAL_PRICE, OST) values (13, 300, NULL, '>50')"));

        m_catalogue = std::make_unique<Catalogue>(m_home->path());
        m_catalogue->fillList(*m_catalogue->producerQuery, m_catalogue->producerList);
        m_catalogue->refreshLists();
    }

    // For cleanupTestCase().
    void dropCatalogue() {
        m_catalogue.reset();
        m_conn.reset();
        m_home.reset();
    }
};
