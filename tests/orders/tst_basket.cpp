/*
 * Unit tests of Basket without a GUI. Each line is keyed by item id and holds the basket's own
 * copy of the item plus a quantity. Items go in through setQuantity, updateQuantity, addLine and
 * lineOf, and come back out through quantityOf, infoOf, at and iteration. The tests check that the
 * copies stay independent of the caller's item and of other baskets. Iteration yields ids in
 * ascending order, whatever order the lines went in.
 */
#include "orders/Basket.h"

#include <QtTest>

namespace {

// The number is "N-<id>", so two items made here differ in number only through their ids; info
// becomes the note the basket keeps for the line.
Item makeItem(int id, const QString& info = {}) {
    return Item(id, QStringLiteral("N-%1").arg(id), QStringLiteral("АЛЬФА"), QStringLiteral("Фильтр"), info);
}

// Collects keys in the basket's iteration order; the tests compare the result with ascending
// lists.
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
    // On a new id setQuantity returns true and stores a copy. The line's item pointer is not
    // &item, and later edits to num and info on the caller's item leave the line as it was.
    void setQtyInsertsACopy() {
        Basket basket;
        Item item = makeItem(7, QStringLiteral("срочно"));
        QVERIFY(basket.isEmpty());
        QVERIFY(basket.setQuantity(&item, 3));
        QVERIFY(basket.contains(&item));
        QCOMPARE(basket.lineCount(), 1);
        QCOMPARE(basket.quantityOf(&item), 3);
        QCOMPARE(basket.infoOf(&item), QStringLiteral("срочно"));

        const BasketLine& line = basket.at(7);
        QVERIFY(line.item.get() != &item);
        item.info = QStringLiteral("изменено");
        item.num = QStringLiteral("другой");
        QCOMPARE(line.item->info, QStringLiteral("срочно"));
        QCOMPARE(line.item->num, QStringLiteral("N-7"));
    }

    // Putting an item in again replaces the quantity and keeps the line's note.
    void setQtyAgainReplaces() {
        Basket basket;
        Item item = makeItem(7, QStringLiteral("первая"));
        basket.setQuantity(&item, 3);
        item.info = QStringLiteral("вторая");
        // On an id already present setQuantity returns false and replaces the quantity (3 becomes
        // 5), but the line keeps the first note rather than the item's new info.
        QVERIFY(!basket.setQuantity(&item, 5));
        QCOMPARE(basket.quantityOf(&item), 5);
        QCOMPARE(basket.infoOf(&item), QStringLiteral("первая"));
        QCOMPARE(basket.lineCount(), 1);
    }

    void updateQty() {
        Basket basket;
        const Item present = makeItem(1);
        const Item absent = makeItem(2);
        basket.setQuantity(&present, 1);
        QVERIFY(basket.updateQuantity(&present, 9));
        QCOMPARE(basket.quantityOf(&present), 9);
        // updateQuantity only changes existing lines; for an absent item it returns false and
        // inserts nothing.
        QVERIFY(!basket.updateQuantity(&absent, 4));
        QVERIFY(!basket.contains(&absent));
        QCOMPARE(basket.lineCount(), 1);
    }

    void infoOf_data() {
        QTest::addColumn<bool>("inBasket");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("expected");
        // An absent item gives "0" from infoOf, the same text as a line whose note reads "0" (last
        // row); quantityOf (0 versus 1) is what separates the two.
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
        const Item item = makeItem(4, note);
        if (inBasket)
            basket.setQuantity(&item, 1);
        QCOMPARE(basket.infoOf(&item), expected);
        QCOMPARE(basket.quantityOf(&item), inBasket ? 1 : 0);
    }

    void addLine() {
        Basket basket;
        const Item item = makeItem(3, QStringLiteral("заметка"));
        BasketLine line{std::make_unique<Item>(item), 4};
        // addLine returns the line's resulting quantity and adds to any existing one: 4 on the
        // first call, 4 + 4 = 8 on the second. It stores its own item copy, and a line without an
        // item returns 0 and adds nothing.
        QCOMPARE(basket.addLine(line), 1);
        QCOMPARE(basket.quantityOf(&item), 4);
        QVERIFY(basket.at(3).item.get() != line.item.get());
        QCOMPARE(basket.addLine(line), 8);
        QCOMPARE(basket.quantityOf(&item), 8);
        QCOMPARE(basket.lineCount(), 1);

        const BasketLine empty;
        QCOMPARE(basket.addLine(empty), 0);
        QCOMPARE(basket.lineCount(), 1);
    }

    // The undo copy of the basket window: every line copied, each with an item of its own.
    void copyByAddLine() {
        Basket basket;
        const Item a = makeItem(30, QStringLiteral("a"));
        const Item b = makeItem(10, QStringLiteral("b"));
        basket.setQuantity(&a, 2);
        basket.setQuantity(&b, 5);
        Basket copy;
        for (const auto& [id, line] : basket)
            copy.addLine(line);
        // The copy iterates as {10, 30} even though 30 went in first. Editing or removing its
        // lines leaves the source basket untouched.
        QCOMPARE(ids(copy), (QList<int>{10, 30}));
        QCOMPARE(copy.quantityOf(&a), 2);
        QCOMPARE(copy.quantityOf(&b), 5);
        copy.at(30).item->info = QStringLiteral("changed");
        copy.remove(10);
        QCOMPARE(basket.infoOf(&a), QStringLiteral("a"));
        QCOMPARE(basket.quantityOf(&b), 5);
    }

    void lineOfInsertsEmptyLine() {
        Basket basket;
        const Item item = makeItem(6, QStringLiteral("x"));
        // For an absent id lineOf inserts an empty line (no item, quantity 0) that already counts
        // in contains and lineCount. A second call returns the same reference.
        BasketLine& line = basket.lineOf(&item);
        QVERIFY(!line.item);
        QCOMPARE(line.qty, 0);
        QVERIFY(basket.contains(&item));
        QCOMPARE(&basket.lineOf(&item), &line);
        QCOMPARE(basket.lineCount(), 1);
        // A line not yet filled takes the item on setQuantity.
        QVERIFY(basket.setQuantity(&item, 2));
        QCOMPARE(basket.infoOf(&item), QStringLiteral("x"));
    }

    void orderAndRemoval() {
        Basket basket;
        const Item a = makeItem(30);
        const Item b = makeItem(10);
        Item sameNumber = makeItem(20);
        // Lines are keyed by id, so a shared number still gives three separate lines.
        sameNumber.num = b.num; // another id with the same number is another line
        basket.setQuantity(&a, 1);
        basket.setQuantity(&b, 1);
        basket.setQuantity(&sameNumber, 1);
        QCOMPARE(ids(basket), (QList<int>{10, 20, 30}));

        basket.remove(&b);
        QCOMPARE(ids(basket), (QList<int>{20, 30}));
        basket.remove(30);
        // Removing an id that is not in the basket (99) changes nothing.
        basket.remove(99);
        QCOMPARE(ids(basket), QList<int>{20});
        QCOMPARE(basket.lineCount(), 1);
        basket.clear();
        QVERIFY(basket.isEmpty());
        QCOMPARE(basket.lineCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TstBasket)
#include "tst_basket.moc"
