/*
 * Checks the window that lists price changes by update: the update chooser, the rows shown for the
 * chosen update, header sorting, export to a workbook, and the state when no update exists. Each
 * test gets a new catalogue home with three items and two updates, built by init and torn down by
 * cleanup. The window reads the catalogue it is given. Rows are compared as the grid's model
 * displays them, so number formatting and empty cells are part of what is checked.
 */
#include "support/CatalogueBuilder.h"
#include "support/RecordingDesktop.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"
#include "support/XlsxReader.h"

#include "catalogue/Catalogue.h"
#include "platform/ui/DataGrid.h"
#include "price/ui/PriceChangesWindow.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <memory>

namespace {

// The rows as the grid shows them, cells joined by "|".
QStringList shownRows(const DataGrid* grid) {
    // Reads display text through the view's model rather than the grid's raw values, so formatted
    // prices and the empty text of null cells are compared.
    const QAbstractItemModel* model = grid->view()->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

class TstPriceChanges : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Opened on the home's path after the home has created its catalogue, and dropped before the
    // home in cleanup.
    std::unique_ptr<Catalogue> m_catalogue;

private Q_SLOTS:
    // Update 1 raised one price; update 2 lowered one, raised one above a thousand and took one off the list.
    void init() {
        // A new home for every test, so deletions made by one test, such as those in noChangesYet,
        // do not reach the next.
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
        CatalogueBuilder(m_catalogue->connection)
            .item(10, QStringLiteral("KV-100"), QStringLiteral("АЛЬФА"), 0, QStringLiteral("Фильтр масляный"))
            .item(11, QStringLiteral("KV-050"), QStringLiteral("БЕТА"), 0, QStringLiteral("Свеча"))
            .item(12, QStringLiteral("KV-200"), QStringLiteral("БЕТА"), 0, QStringLiteral("Колодка"));
        // Rows are update number and time, then update, item, old price and new price. A null new
        // price marks the item taken off the list.
        m_catalogue->connection.execScript(QStringLiteral(
            "INSERT INTO PRICE_UPDATES VALUES (1, '2024-01-10T09:00:00'), (2, '2024-02-20T08:30:00');"
            "INSERT INTO PRICE_CHANGES VALUES (1, 10, 100, 110), (2, 10, 110, 99), (2, 11, 950, 1045.5), "
            "(2, 12, 40, NULL);"));
    }
    void cleanup() {
        // Reset in the reverse order of creation: the catalogue opened on the home's path goes
        // before the home itself.
        m_catalogue.reset();
        m_home.reset();
    }

    void newestUpdateFirstThenChosen() {
        PriceChangesWindow w(*m_catalogue);
        // The tester checks the model's consistency for as long as it lives, including through the
        // switch to the other update below.
        QAbstractItemModelTester tester(w.grid()->view()->model());
        QCOMPARE(w.objectName(), QStringLiteral("TF_PriceChanges"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Изменения цен"));
        // One entry per update with the newest first. Update 2 counts its three PRICE_CHANGES
        // rows.
        QCOMPARE(w.updateChooser()->count(), 2);
        QCOMPARE(w.updateChooser()->itemText(0), QStringLiteral("№ 2 от 20.02.2024 08:30, изменений: 3"));
        QCOMPARE(w.updateChooser()->itemText(1), QStringLiteral("№ 1 от 10.01.2024 09:00, изменений: 1"));
        // Percent is (new − old) / old: (99 − 110) / 110 = −10,00 % and (1045.5 − 950) / 950 =
        // 10,05 %. KV-200 has no new price, so both its new price and its percent cells are empty.
        QCOMPARE(shownRows(w.grid()),
                 (QStringList{"KV-100|АЛЬФА|Фильтр масляный|110,00|99,00|-10,00%",
                              "KV-050|БЕТА|Свеча|950,00|1 045,50|10,05%", "KV-200|БЕТА|Колодка|40,00||"}));
        const QAbstractItemModel* model = w.grid()->view()->model();
        // Columns 3 to 5 (old price, new price, percent) must be right-aligned.
        for (int c = 3; c < 6; ++c)
            QVERIFY(model->index(0, c).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
        QCOMPARE(w.grid()->footerText(0), QStringLiteral("Всего: 3"));

        // Index 1 is the older update 1, since index 0 holds the newest. Its single change, 100 to
        // 110, gives +10 %.
        w.updateChooser()->setCurrentIndex(1);
        QCOMPARE(shownRows(w.grid()), QStringList{"KV-100|АЛЬФА|Фильтр масляный|100,00|110,00|10,00%"});
    }

    void headerClickSorts_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("numbers");
        // Old prices are 950 for KV-050, 110 for KV-100 and 40 for KV-200, so descending order
        // matches the ascending order by number.
        QTest::newRow("number") << 0 << false << QStringList{"KV-050", "KV-100", "KV-200"};
        QTest::newRow("old price down") << 3 << true << QStringList{"KV-050", "KV-100", "KV-200"};
        // Ascending by percent puts KV-200 first because its percent is null, then −10 % (KV-100),
        // then 10,05 % (KV-050).
        QTest::newRow("percent, none first") << 5 << false << QStringList{"KV-200", "KV-100", "KV-050"};
    }
    void headerClickSorts() {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(QStringList, numbers);
        PriceChangesWindow w(*m_catalogue);
        // Emits the grid's sort request directly, as a header click would, with the column and
        // order from the data row.
        Q_EMIT w.grid()->sortRequested(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        QStringList shown;
        // Reads the NUM field by name, so the order is checked independently of the column layout.
        for (int r = 0; r < w.grid()->rowCount(); ++r)
            shown << w.grid()->value(r, QStringLiteral("NUM")).toString();
        QCOMPARE(shown, numbers);
    }

    void exportWritesTheRowsAsShown() {
        ScriptedPrompts prompts;
        RecordingDesktop desktop;
        PriceChangesWindow w(*m_catalogue);
        // The export runs without asking anything. The only outside effect is the finished file
        // handed to the desktop to open.
        w.exportButton()->click();
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(desktop.urls(), QList<QUrl>{QUrl::fromLocalFile(w.exportPath())});
        QVERIFY(w.exportPath().endsWith(QStringLiteral("/Изменения цен.xlsx")));
        const XlsxSheet sheet = readXlsx(w.exportPath());
        QVERIFY2(sheet.ok, qPrintable(sheet.error));
        // One header row and the three rows of update 2.
        QCOMPARE(sheet.rowCount, 4);
        QCOMPARE(sheet.rowTexts(0),
                 (QStringList{"№", "Производитель", "Описание", "Старая цена", "Новая цена", "%"}));
        QCOMPARE(sheet.text(2, 0), QStringLiteral("KV-050"));
        // Prices are written as number cells, not as formatted text. A null new price is left as
        // an empty cell.
        QCOMPARE(sheet.cell(2, 4).type, QStringLiteral("number"));
        QCOMPARE(sheet.cell(2, 4).value.toDouble(), 1045.5);
        QCOMPARE(sheet.cell(3, 4).value, QVariant());
    }

    void noChangesYet() {
        // Both tables are emptied, so the window opens with no update to choose from.
        m_catalogue->connection.execScript(
            QStringLiteral("DELETE FROM PRICE_CHANGES; DELETE FROM PRICE_UPDATES;"));
        PriceChangesWindow w(*m_catalogue);
        // With no update, the chooser shows a placeholder text and is disabled, and export is
        // disabled too.
        QCOMPARE(w.updateChooser()->currentText(), QStringLiteral("Цены ещё не менялись"));
        QVERIFY(!w.updateChooser()->isEnabled());
        QVERIFY(!w.exportButton()->isEnabled());
        QCOMPARE(w.grid()->rowCount(), 0);
    }
};

QTEST_MAIN(TstPriceChanges)
#include "tst_pricechanges.moc"
