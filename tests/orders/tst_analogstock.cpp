#include "QuantityDialogFixture.h"
#include "support/DialogDriver.h"

#include "orders/ui/AnalogStockWindow.h"
#include "orders/ui/QuantityDialog.h"
#include "platform/ui/DataGrid.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// Each row as "number|kind|own branch|warehouses...|network".
QStringList shownRows(const DataGrid* grid) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QString field = grid->column(c).field;
            if (field == QLatin1String("NUM") || field == QLatin1String("KIND_TEXT") ||
                field == QLatin1String("OST_DEP") || field == QLatin1String("OST") || field.startsWith('W'))
                cells << grid->value(r, field).toString();
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList captions(const DataGrid* grid) {
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c)
        out << grid->column(c).caption;
    return out;
}

} // namespace

class TstAnalogStock : public QObject, private QuantityDialogFixture {
    Q_OBJECT

    std::unique_ptr<QWidget> m_owner;

    // Remains per warehouse for the fixture's part 10 (two direct analogs 11 and 12, two conditional 13
    // and 14); 23 has the single analog 20, which is off the price list.
    void addRemains() {
        CatalogueBuilder(m_catalogue->connection)
            .price(14, 50, 45, 0, QStringLiteral("0"), QStringLiteral("0"))
            .remains(10, QStringLiteral("Прочие филиалы"), QStringLiteral("3"), 10)
            .remains(10, QStringLiteral("Киев"), QStringLiteral("2"), 1)
            .remains(11, QStringLiteral("Киев"), QStringLiteral("0"), 1)
            .remains(11, QStringLiteral("Прочие филиалы"), QStringLiteral("8"), 10)
            .remains(13, QStringLiteral("Ожидается"), QStringLiteral("4"), 11)
            .remains(13, QStringLiteral("киев"), QStringLiteral("1"), 1)
            .remains(21, QStringLiteral("Киев"), QStringLiteral("9"), 1);
        m_catalogue->connection.execute(QStringLiteral("update OUR_ITEMS set OST_DEP = '0' where ID = 10"));
    }

    AnalogStockWindow* open(int id) { return new AnalogStockWindow(*m_shell, item(id), m_owner.get()); }

private Q_SLOTS:
    void init() {
        openCatalogue();
        addRemains();
        m_catalogue->branchName = QStringLiteral("Москва");
        m_owner = std::make_unique<QWidget>();
    }
    void cleanup() {
        m_owner.reset();
        closeCatalogue();
    }

    // The part and all four analogs with their prices and the stock of every warehouse; the customer's own
    // branch is OST_DEP with a customer code and the whole network (OST) without one.
    void rowsAndOrder_data() {
        QTest::addColumn<QString>("customerCode");
        QTest::addColumn<QStringList>("rows");
        // Stock at the own branch first (whatever kind), then the rest of the price list, then KV-102,
        // which is off it; the part before its direct, before its conditional analogs.
        QTest::newRow("branch customer") << QStringLiteral("K1")
                                         << QStringList{QStringLiteral("Безусловная|KV-101|6|0|8||8"),
                                                        QStringLiteral("Условная|KV-103|3|1||4|>10"),
                                                        QStringLiteral("Искомая деталь|KV-100|0|2|3||5"),
                                                        QStringLiteral("Условная|KV-104|0||||0"),
                                                        QStringLiteral("Безусловная|KV-102|||||")};
        QTest::newRow("no customer code") << QString()
                                          << QStringList{QStringLiteral("Искомая деталь|KV-100|0|2|3||5"),
                                                         QStringLiteral("Безусловная|KV-101|6|0|8||8"),
                                                         QStringLiteral("Условная|KV-103|3|1||4|>10"),
                                                         QStringLiteral("Условная|KV-104|0||||0"),
                                                         QStringLiteral("Безусловная|KV-102|||||")};
    }
    void rowsAndOrder() {
        QFETCH(QString, customerCode);
        QFETCH(QStringList, rows);
        m_catalogue->customerCode = customerCode;
        QPointer<AnalogStockWindow> w = open(10);
        QVERIFY(w->isWindow());
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(w->windowTitle(), QStringLiteral("Наличие с заменами - KV-100"));
        DataGrid* grid = w->grid();
        QCOMPARE(grid->objectName(), QStringLiteral("AnalogStockGrid"));
        QAbstractItemModelTester tester(grid->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Warehouses by display position, one column per name however its case is written.
        QCOMPARE(captions(grid),
                 (QStringList{QStringLiteral("Замена"), QStringLiteral("Производитель"), QStringLiteral("№"),
                              QStringLiteral("Описание"), QStringLiteral("Цена Розничная"),
                              QStringLiteral("Цена со скидкой"), QStringLiteral("Остаток Москва"),
                              QStringLiteral("Киев"), QStringLiteral("Прочие филиалы"),
                              QStringLiteral("Ожидается"), QStringLiteral("Остаток Вся сеть")}));
        QCOMPARE(shownRows(grid), rows);
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(),
                 QStringLiteral("Найдено замен: 4"));

        // Retail and discounted price as the price list holds them; none off the price list.
        const int part = rows.indexOf(QStringLiteral("Искомая деталь|KV-100|0|2|3||5"));
        const QAbstractItemModel* shown = grid->view()->model();
        QCOMPARE(shown->index(part, grid->columnIndex(QStringLiteral("PRICE"))).data().toString(),
                 QStringLiteral("1 500,00"));
        QCOMPARE(shown->index(part, grid->columnIndex(QStringLiteral("REAL_PRICE"))).data().toString(),
                 QStringLiteral("1 234,50"));
        QCOMPARE(grid->value(part, QStringLiteral("NAME")).toString(), QStringLiteral("АЛЬФА"));
        QVERIFY(grid->value(int(rows.size()) - 1, QStringLiteral("PRICE")).isNull());
        QVERIFY(grid->rowStyle(part).bold);
        QVERIFY(grid->rowStyle(1).background.isValid());
        QVERIFY(!grid->rowStyle(int(rows.size()) - 1).background.isValid());
        w->close();
        QTRY_VERIFY(!w);
    }

    // A part without analogs lists itself alone, with the warehouses it has.
    void partWithoutAnalogs() {
        m_catalogue->customerCode = QStringLiteral("K1");
        std::unique_ptr<AnalogStockWindow> w(open(21));
        QCOMPARE(shownRows(w->grid()), QStringList{QStringLiteral("Искомая деталь|ZZ-2|10|9|10")});
        QCOMPARE(w->stock().analogCount, 0);
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(),
                 QStringLiteral("Найдено замен: 0"));
    }

    // Enter on a row runs the quantity dialog for that row and the line goes into the basket; an item off
    // the price list is refused before any dialog.
    void enterPutsRowIntoBasket() {
        m_catalogue->customerCode = QStringLiteral("K1");
        std::unique_ptr<AnalogStockWindow> w(open(10));
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        DataGrid* grid = w->grid();
        grid->setCurrentRow(1);
        QCOMPARE(grid->currentRowValue(QStringLiteral("NUM")).toString(), QStringLiteral("KV-103"));

        ScriptedPrompts scripted;
        QString number;
        onNextDialog<QuantityDialog>([&number](QuantityDialog& d) {
            number = text(&d, "l_num");
            setText(&d, "value", QStringLiteral("3"));
            child<QPushButton>(&d, "btnOK")->click();
        });
        QTest::keyClick(grid->view(), Qt::Key_Return);
        QCOMPARE(number, QStringLiteral("KV-103"));
        const Item conditional = item(13);
        QCOMPARE(m_shell->basket().quantityOf(&conditional), 3);
        QCOMPARE(m_shell->basket().lineCount(), 1);
        QCOMPARE(m_shell->refreshes, 1);

        grid->setCurrentRow(grid->rowCount() - 1);
        QTest::keyClick(grid->view(), Qt::Key_Return);
        QCOMPARE(promptTexts(scripted), QStringList{QStringLiteral("Товар KV-102 отсутствует в прайсе!")});
        QCOMPARE(m_shell->basket().lineCount(), 1);
    }

    // The quantity dialog opens the window for its own item, over itself.
    void fromQuantityDialog() {
        m_catalogue->customerCode = QStringLiteral("K1");
        const Item part = item(23);
        QuantityDialog d(*m_shell, *m_catalogue, &part);
        child<QPushButton>(&d, "btnAnalogStock")->click();
        auto* w = d.findChild<AnalogStockWindow*>();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(w->isWindow());
        QCOMPARE(w->windowTitle(), QStringLiteral("Наличие с заменами - ZZ-4"));
        QCOMPARE(shownRows(w->grid()), (QStringList{QStringLiteral("Искомая деталь|ZZ-4|4|4"),
                                                    QStringLiteral("Безусловная|ZZ-1||")}));
    }
};

QTEST_MAIN(TstAnalogStock)
#include "tst_analogstock.moc"
