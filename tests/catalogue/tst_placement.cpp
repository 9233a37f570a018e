/*
 * Table-driven Qt tests for the placement rules of catalogue child windows: where a new price
 * window opens, what number and position a new numbered window gets, how an area is split into
 * tiles, and how captions map to Window menu entries and back. Each test slot reads the rows of
 * its `_data` slot by column name through QFETCH.
 */
#include "catalogue/WindowPlacement.h"

#include <QtTest>

using Children = QList<ChildWindow>;
using OptionalPoint = std::optional<QPoint>;

// A QTest data column needs a registered metatype, so without this `addColumn<OptionalPoint>`
// could not hold an expected `std::optional<QPoint>`.
Q_DECLARE_METATYPE(OptionalPoint)

namespace {

ChildWindow price(int x, int y) {
    return {QStringLiteral("TF_Price"), QPoint(x, y), 0};
}

ChildWindow search(int x, int y, int number) {
    return {QStringLiteral("TfrmSearch"), QPoint(x, y), number};
}

} // namespace

class TstPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void priceWindowPosition_data() {
        QTest::addColumn<Children>("children");
        QTest::addColumn<bool>("activeMaximised");
        QTest::addColumn<OptionalPoint>("expected");
        QTest::newRow("no child") << Children{} << false << OptionalPoint{};
        QTest::newRow("one at the origin") << Children{price(0, 0)} << false << OptionalPoint{};
        // The expected point is the largest left edge plus 25 and the largest top edge plus 25:
        // 40+25=65, 10+25=35. When both largest edges are 0, as in the origin row, no point is
        // expected.
        QTest::newRow("one at 40,10") << Children{price(40, 10)} << false << OptionalPoint(QPoint(65, 35));
        QTest::newRow("only top non-zero")
            << Children{price(0, 30)} << false << OptionalPoint(QPoint(25, 55));
        // The largest edges are taken separately across windows, so x 40 from the first and y 80
        // from the second give (65, 105).
        QTest::newRow("largest edges of different windows")
            << Children{price(40, 10), price(10, 80)} << false << OptionalPoint(QPoint(65, 105));
        QTest::newRow("active maximised") << Children{price(40, 10)} << true << OptionalPoint{};
        QTest::newRow("other classes do not count")
            << Children{search(300, 300, 1), price(0, 0)} << false << OptionalPoint{};
        QTest::newRow("price among other classes")
            << Children{search(300, 300, 1), price(40, 10)} << false << OptionalPoint(QPoint(65, 35));
    }
    void priceWindowPosition() {
        QFETCH(Children, children);
        QFETCH(bool, activeMaximised);
        QFETCH(OptionalPoint, expected);
        QCOMPARE(newPriceWindowPosition(children, activeMaximised), expected);
    }

    void numberedWindow_data() {
        QTest::addColumn<Children>("children");
        QTest::addColumn<int>("number");
        QTest::addColumn<OptionalPoint>("pos");
        QTest::newRow("first") << Children{} << 1 << OptionalPoint{};
        // The number is one past the highest number of the class (3 gives 4). The position is 25
        // past the largest edges of that class's windows, so (25,25) gives (50,50), whatever the
        // row order.
        QTest::newRow("after 1 and 3")
            << Children{search(25, 25, 3), search(0, 0, 1)} << 4 << OptionalPoint(QPoint(50, 50));
        QTest::newRow("one at the origin") << Children{search(0, 0, 1)} << 2 << OptionalPoint{};
        // The class must match exactly, so TfrmSearchCat with number 7 neither lifts the number
        // above 2+1 nor supplies a position.
        QTest::newRow("other classes ignored")
            << Children{{QStringLiteral("TfrmSearchCat"), QPoint(80, 80), 7}, search(0, 0, 2)} << 3
            << OptionalPoint{};
        // A window of the class with number 0 still places the new one at (10+25, 0+25), while the
        // number starts at 1.
        QTest::newRow("unnumbered window of the class")
            << Children{search(10, 0, 0)} << 1 << OptionalPoint(QPoint(35, 25));
    }
    void numberedWindow() {
        QFETCH(Children, children);
        QFETCH(int, number);
        QFETCH(OptionalPoint, pos);
        const NumberedWindowPlacement placement = newNumberedWindow(children, QStringLiteral("TfrmSearch"));
        QCOMPARE(placement.number, number);
        QCOMPARE(placement.pos, pos);
    }

    void tiles_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QList<QRect>>("expected");
        const QRect area(0, 0, 100, 50);
        QTest::newRow("none") << 0 << int(Qt::Horizontal) << QList<QRect>{};
        QTest::newRow("one fills the area") << 1 << int(Qt::Vertical) << QList<QRect>{area};
        // With a width of 100 and three tiles, integer division gives 33 each, and the last tile
        // takes the leftover 1, so it is 34 wide.
        QTest::newRow("side by side, remainder to the last")
            << 3 << int(Qt::Horizontal)
            << QList<QRect>{QRect(0, 0, 33, 50), QRect(33, 0, 33, 50), QRect(66, 0, 34, 50)};
        QTest::newRow("one above the other")
            << 2 << int(Qt::Vertical) << QList<QRect>{QRect(0, 0, 100, 25), QRect(0, 25, 100, 25)};
    }
    void tiles() {
        QFETCH(int, count);
        QFETCH(int, orientation);
        QFETCH(QList<QRect>, expected);
        // The orientation travels through the table as an int and is cast back here.
        QCOMPARE(tileRects(count, QRect(0, 0, 100, 50), Qt::Orientation(orientation)), expected);
    }

    void windowMenuTexts_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("entry");
        QTest::newRow("plain") << "Прайс ТС"
                               << "Прайс ТС";
        QTest::newRow("ampersand") << "Прайс & Ко"
                                   << "Прайс && Ко";
        QTest::newRow("ampersands only") << "&&&"
                                         << "&&&&&&";
        QTest::newRow("empty") << ""
                               << "";
    }
    void windowMenuTexts() {
        QFETCH(QString, caption);
        QFETCH(QString, entry);
        QCOMPARE(windowMenuText(caption), entry);
        // The reverse check turns each doubled ampersand back into one, so the pair of rows also
        // tests the round trip.
        QCOMPARE(captionOfWindowMenuText(entry), caption);
    }

    // Single ampersands are dropped as mnemonic marks, including a trailing one, while a doubled
    // one yields a literal ampersand.
    void mnemonicMarksAreDropped() {
        QCOMPARE(captionOfWindowMenuText(QStringLiteral("&Поиск [1]")), QStringLiteral("Поиск [1]"));
        QCOMPARE(captionOfWindowMenuText(QStringLiteral("A&&B&")), QStringLiteral("A&B"));
    }
};

QTEST_GUILESS_MAIN(TstPlacement)
#include "tst_placement.moc"
