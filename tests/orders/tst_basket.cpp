#include "orders/Basket.h"

#include <QtTest>

namespace {

TItem makeItem(int id, const QString& info = {}) {
    return TItem(id, QStringLiteral("N-%1").arg(id), QStringLiteral("АЛЬФА"), QStringLiteral("Фильтр"), info);
}

QList<int> ids(const Basket& basket) {
    QList<int> out;
    for (const auto& [id, line] : basket)
        out << id;
    return out;
}

} // namespace

class TstBasket : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void setQtyInsertsACopy() {
        Basket basket;
        TItem item = makeItem(7, QStringLiteral("срочно"));
        QVERIFY(basket.IsEmpty());
        QVERIFY(basket.SetQty(&item, 3));
        QVERIFY(basket.Contains(&item));
        QCOMPARE(basket.Count(), 1);
        QCOMPARE(basket.QtyOf(&item), 3);
        QCOMPARE(basket.InfoOf(&item), QStringLiteral("срочно"));

        const TQItem& line = basket.at(7);
        QVERIFY(line.item.get() != &item);
        item.info = QStringLiteral("изменено");
        item.num = QStringLiteral("другой");
        QCOMPARE(line.item->info, QStringLiteral("срочно"));
        QCOMPARE(line.item->num, QStringLiteral("N-7"));
    }

    // Putting an item in again replaces the quantity and keeps the line's note.
    void setQtyAgainReplaces() {
        Basket basket;
        TItem item = makeItem(7, QStringLiteral("первая"));
        basket.SetQty(&item, 3);
        item.info = QStringLiteral("вторая");
        QVERIFY(!basket.SetQty(&item, 5));
        QCOMPARE(basket.QtyOf(&item), 5);
        QCOMPARE(basket.InfoOf(&item), QStringLiteral("первая"));
        QCOMPARE(basket.Count(), 1);
    }

    void updateQty() {
        Basket basket;
        const TItem present = makeItem(1);
        const TItem absent = makeItem(2);
        basket.SetQty(&present, 1);
        QVERIFY(basket.UpdateQty(&present, 9));
        QCOMPARE(basket.QtyOf(&present), 9);
        QVERIFY(!basket.UpdateQty(&absent, 4));
        QVERIFY(!basket.Contains(&absent));
        QCOMPARE(basket.Count(), 1);
    }

    void infoOf_data() {
        QTest::addColumn<bool>("inBasket");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << false << QString() << QStringLiteral("0");
        QTest::newRow("empty note") << true << QString() << QString();
        QTest::newRow("note") << true << QStringLiteral("к пятнице") << QStringLiteral("к пятнице");
        QTest::newRow("note that reads 0") << true << QStringLiteral("0") << QStringLiteral("0");
    }
    void infoOf() {
        QFETCH(bool, inBasket);
        QFETCH(QString, note);
        QFETCH(QString, expected);
        Basket basket;
        const TItem item = makeItem(4, note);
        if (inBasket)
            basket.SetQty(&item, 1);
        QCOMPARE(basket.InfoOf(&item), expected);
        QCOMPARE(basket.QtyOf(&item), inBasket ? 1 : 0);
    }

    void addLine() {
        Basket basket;
        const TItem item = makeItem(3, QStringLiteral("заметка"));
        TQItem line{std::make_unique<TItem>(item), 4};
        QCOMPARE(basket.AddLine(line), 1);
        QCOMPARE(basket.QtyOf(&item), 4);
        QVERIFY(basket.at(3).item.get() != line.item.get());
        QCOMPARE(basket.AddLine(line), 8);
        QCOMPARE(basket.QtyOf(&item), 8);
        QCOMPARE(basket.Count(), 1);

        const TQItem empty;
        QCOMPARE(basket.AddLine(empty), 0);
        QCOMPARE(basket.Count(), 1);
    }

    // The undo copy of the basket window: every line copied, each with an item of its own.
    void copyByAddLine() {
        Basket basket;
        const TItem a = makeItem(30, QStringLiteral("a"));
        const TItem b = makeItem(10, QStringLiteral("b"));
        basket.SetQty(&a, 2);
        basket.SetQty(&b, 5);
        Basket copy;
        for (const auto& [id, line] : basket)
            copy.AddLine(line);
        QCOMPARE(ids(copy), (QList<int>{10, 30}));
        QCOMPARE(copy.QtyOf(&a), 2);
        QCOMPARE(copy.QtyOf(&b), 5);
        copy.at(30).item->info = QStringLiteral("changed");
        copy.Remove(10);
        QCOMPARE(basket.InfoOf(&a), QStringLiteral("a"));
        QCOMPARE(basket.QtyOf(&b), 5);
    }

    void lineOfInsertsEmptyLine() {
        Basket basket;
        const TItem item = makeItem(6, QStringLiteral("x"));
        TQItem& line = basket.LineOf(&item);
        QVERIFY(!line.item);
        QCOMPARE(line.qty, 0);
        QVERIFY(basket.Contains(&item));
        QCOMPARE(&basket.LineOf(&item), &line);
        QCOMPARE(basket.Count(), 1);
        // A line not yet filled takes the item on SetQty.
        QVERIFY(basket.SetQty(&item, 2));
        QCOMPARE(basket.InfoOf(&item), QStringLiteral("x"));
    }

    void orderAndRemoval() {
        Basket basket;
        const TItem a = makeItem(30);
        const TItem b = makeItem(10);
        TItem sameNumber = makeItem(20);
        sameNumber.num = b.num; // another id with the same number is another line
        basket.SetQty(&a, 1);
        basket.SetQty(&b, 1);
        basket.SetQty(&sameNumber, 1);
        QCOMPARE(ids(basket), (QList<int>{10, 20, 30}));

        basket.Remove(&b);
        QCOMPARE(ids(basket), (QList<int>{20, 30}));
        basket.Remove(30);
        basket.Remove(99);
        QCOMPARE(ids(basket), QList<int>{20});
        QCOMPARE(basket.Count(), 1);
        basket.Clear();
        QVERIFY(basket.IsEmpty());
        QCOMPARE(basket.Count(), 0);
    }
};

QTEST_GUILESS_MAIN(TstBasket)
#include "tst_basket.moc"
