#pragma once

// A catalogue of kItems priced items for the grid and lazy model tests, the lazy statement over it and
// the same rows read through a plain query.

#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/LazySqlModel.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <vector>

inline constexpr int kItems = 3000;

inline const QString kColumns =
    QStringLiteral("OI.ID, I.NUM, I.PROD_NAME as NAME, OI.PRICE, OI.REAL_PRICE, OI.SPEC_PRICE, "
                   "GD.DESCR as GR_DESCR, GD.DISC_VAL*100 as DISC_VAL_NEW");
inline const QString kFrom = QStringLiteral(
    "(OUR_ITEMS OI left join ITEMS I on(I.ID=OI.ID)) left join GR_DISCOUNTS GD on(GD.ID=OI.GR_ID)");

// Producers in both scripts and mixed case, so that search and order meet the catalogue's text rule.
inline const QStringList kProducers = {
    QStringLiteral("Альфа"), QStringLiteral("бета"),    QStringLiteral("Бетон"), QStringLiteral("ГАММА"),
    QStringLiteral("delta"), QStringLiteral("Delta-2"), QStringLiteral("ёж"),    QStringLiteral("Ель"),
    QStringLiteral("Омега"), QStringLiteral("zeta")};

// Latin "AB", Cyrillic "аб" and "Ав": look alike, sort apart.
inline QString numberOf(int i) {
    static const QStringList heads = {QStringLiteral("аб"), QStringLiteral("AB"), QStringLiteral("Ав")};
    return heads.at(i % 3) + QString::number(i);
}

// Writes the catalogue into home and opens it: two discount groups, kItems items with prices.
inline std::unique_ptr<db::Connection> openPriceList(const TestHome& home) {
    home.createCatalogue();
    auto conn = std::make_unique<db::Connection>();
    conn->open(home.dbPath());
    db::Transaction t(*conn);
    CatalogueBuilder b(*conn);
    b.group(1, QStringLiteral("Группа А"), 0.15).group(2, QStringLiteral("Группа Б"), 0.05);
    for (int i = 1; i <= kItems; ++i) {
        b.item(i, numberOf(i), kProducers.at(i % kProducers.size()));
        b.price(i, 10 + (i % 97) * 1.25, 9 + (i % 97), i % 3, {}, {}, i % 7 == 0 ? 5.5 : 0);
    }
    t.commit();
    return conn;
}

inline LazySelect priceSelect() {
    LazySelect s;
    s.columns = kColumns;
    s.from = kFrom;
    s.key = QStringLiteral("OI.ID");
    s.keyField = QStringLiteral("ID");
    return s;
}

// The same rows through a plain query, in the same order as the key statement's.
struct PlainRows {
    QStringList fields;
    std::vector<std::vector<QVariant>> rows;
};

inline PlainRows plainRows(db::Connection& conn, const LazySelect& s) {
    QString sql = QStringLiteral("select ") + s.columns + QStringLiteral(" from ") + s.from;
    if (!s.where.isEmpty())
        sql += QStringLiteral(" where ") + s.where;
    sql += QStringLiteral(" order by ") +
           (s.orderBy.isEmpty() ? QString() : s.orderBy + QStringLiteral(", ")) + s.key;
    db::Query q(conn, sql);
    for (auto it = s.params.begin(); it != s.params.end(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    PlainRows out;
    for (int i = 0; i < q.fieldCount(); ++i)
        out.fields << q.fieldName(i);
    for (q.first(); !q.eof(); q.next()) {
        std::vector<QVariant> row;
        for (int i = 0; i < q.fieldCount(); ++i)
            row.push_back(q.field(i).value());
        out.rows.push_back(std::move(row));
    }
    return out;
}

inline void waitForKeys(LazySqlModel& model) {
    if (model.isLoading()) {
        QSignalSpy loaded(&model, &LazySqlModel::keysLoaded);
        QVERIFY(loaded.wait(20000));
    }
    QVERIFY(!model.isLoading());
}
