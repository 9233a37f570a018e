// Layouts that users saved with the 4.2 build come back the same: grid layouts and splitters from the
// settings file, the placement keys and the clipboard check box from the per-user store.

#include "support/BasketShell.h"
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/DataGrid.h"
#include "price/ui/HotSpotSplitter.h"
#include "price/ui/PriceWindow.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableView>
#include <QtTest>

namespace {

// Folder of the saved settings files; the trailing slash lets a file name be appended directly.
const QString kFixture = QStringLiteral(VELOTRIX_SOURCE_DIR "/tests/price/fixtures/layout-from-4.2/");

// Looks up the column by field name, then reads the header's size for that logical index, so
// moving columns in the header does not change the result.
int width(const DataGrid* grid, const QString& field) {
    return grid->view()->horizontalHeader()->sectionSize(grid->columnIndex(field));
}

} // namespace

class TstLayoutCompat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode makes QStandardPaths return test folders, so the per-user store this test deletes
    // and rewrites is not the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void layoutsSavedBeforeComeBack() {
        // Starts from an empty per-user store, so only the keys copied below can satisfy the
        // checks, not keys left by an earlier run.
        QFile::remove(userStoreFilePath());
        TestHome home;
        home.createCatalogue();
        {
            // The connection lives only inside this block, so it is gone before Catalogue opens
            // the same database.
            db::Connection conn;
            conn.open(home.dbPath());
            CatalogueBuilder(conn)
                .category(1, 0, 1, QStringLiteral("Каталог"))
                .category(2, 1, 1, QStringLiteral("Фильтры"))
                .item(10, QStringLiteral("KV-1"), QStringLiteral("Алтера"), 2, QStringLiteral("Фильтр"))
                .item(11, QStringLiteral("NM-1"), QStringLiteral("Нордмаш"), 2, QStringLiteral("Фильтр"))
                .group(1, QStringLiteral("Фильтры"), 0.05)
                .price(10, 100, 90, 1, QStringLiteral("5"), QStringLiteral("2"))
                .price(11, 200, 180, 1, QStringLiteral("1"), QStringLiteral("1"))
                .pair(10, 11);
        }
        // QFile::copy does not overwrite an existing file, so a settings file already at that path
        // makes this check fail.
        QVERIFY(QFile::copy(kFixture + QStringLiteral("Settings.ini"), settingsFilePath(home.path())));

        // The per-user store as the old build left it, under this home's section.
        {
            QFile old(kFixture + QStringLiteral("user-store.ini"));
            QVERIFY(old.open(QIODevice::ReadOnly | QIODevice::Text));
            IniStore user(userStoreFilePath());
            // Only lines that begin with this prefix are taken; the rest of the saved store is
            // ignored.
            const QString prefix = QStringLiteral("HOME\\Settings.ini\\");
            int keys = 0;
            for (const QString& line : QString::fromUtf8(old.readAll()).split(QLatin1Char('\n'))) {
                if (!line.startsWith(prefix))
                    continue;
                // The part after the prefix is split at its first '=': "Key=Value" gives the key
                // "Key" and the value "Value".
                const QString entry = line.mid(prefix.size());
                const int eq = entry.indexOf(QLatin1Char('='));
                // Each key is written under this home's price-window section, which is where the
                // window is expected to read it.
                user.setValue(priceWindowUserSection(home.path()), entry.left(eq), entry.mid(eq + 1));
                ++keys;
            }
            // The fixture has exactly six keys under the prefix, so a changed fixture fails here,
            // not in the layout checks.
            QCOMPARE(keys, 6);
            // The store must be written out before the window is built, because the window reads
            // the layout back from it.
            QVERIFY(user.sync());
        }

        Catalogue catalogue(home.path());
        BasketShell shell(catalogue);
        PriceWindow w(shell);
        w.show();

        DataGrid* prices = w.priceGrid();
        // BONUS is hidden and NAME shown, both as saved; the window's own defaults could give
        // either.
        QVERIFY(!prices->isColumnVisible(prices->columnIndex(QStringLiteral("BONUS"))));
        QVERIFY(prices->isColumnVisible(prices->columnIndex(QStringLiteral("NAME"))));
        QCOMPARE(width(prices, QStringLiteral("NUM")), 123);
        // DESCR has been moved to the first visual position, while its logical index is unchanged.
        QCOMPARE(prices->view()->horizontalHeader()->visualIndex(prices->columnIndex(QStringLiteral("DESCR"))),
                 0);
        // The first column of each of the other three grids has the width saved for it.
        QCOMPARE(w.remainsGrid()->view()->horizontalHeader()->sectionSize(0), 77);
        QCOMPARE(w.analogGrid()->view()->horizontalHeader()->sectionSize(0), 66);
        QCOMPARE(w.basketPanel()->view()->horizontalHeader()->sectionSize(0), 55);
        // Splitters 1 and 3 come back at their saved percentages.
        QCOMPARE(w.splitter(1)->percent(), 60);
        QCOMPARE(w.splitter(3)->percent(), 30);
        QVERIFY(w.clipboardCapture()->isChecked());
        w.close();
    }
};

QTEST_MAIN(TstLayoutCompat)
#include "tst_layoutcompat.moc"
