/*
 * Checks the settings layer: splitter values kept in INI sections for the price window, the paths
 * of the settings files, window and sub-window placement saved and restored through an IniStore,
 * and header-view state kept as bytes. init gives each test function, and each of its data rows, a
 * fresh TestHome, and cleanup drops it, so ini() points at a new Settings.ini every time.
 * initTestCase turns on QStandardPaths test mode before any test runs, so the user store is
 * written under a test folder. Most tests write through one IniStore, end it by scope or sync,
 * then open a second IniStore on the same path so the check reads the file and not memory.
 */
#include "support/TestHome.h"

#include "platform/settings/IniStore.h"
#include "platform/settings/PriceSplitters.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/Placement.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QtTest>

namespace {

// Truncate matters when the file already exists: a shorter content must not keep a tail of earlier
// bytes.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(f.errorString()));
    f.write(bytes);
}

// Placements in these tests are built relative to the primary screen's available area, so the same
// numbers hold on any screen size and panel layout.
QRect screenArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

class TstSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Settings.ini directly inside the current test home, as fileNamesOfHome confirms.
    QString ini() const { return settingsFilePath(m_home->path()); }

private Q_SLOTS:
    // Test mode makes QStandardPaths hand out test-only folders, so the user store written by
    // userStoreKeepsPriceWindowPerHome does not land in the real user's configuration.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // init and cleanup run around every data row as well, so no row sees a file left by another.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    // Rows cover an absent file, an empty one, bytes that are no INI text, a section header that
    // is never closed, and keys whose values cannot parse as numbers or as stored bytes.
    void missingOrDamagedFileGivesDefaults_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << false << QByteArray();
        QTest::newRow("empty") << true << QByteArray();
        QTest::newRow("binary garbage") << true << QByteArray("\xff\xfe\x00\x01\x02\x00\x00\n\x7f", 9);
        QTest::newRow("broken section header")
            << true << QByteArray("[TF_Price_Rz\nPercent=80\n[[[\n=\nHotSpotPosition\n\x01\x02");
        QTest::newRow("values not numbers")
            << true
            << QByteArray("[TF_Price_RzSplitter1]\nPercent=abc\nHotSpotPosition=\n"
                          "[TF_Price_RzSplitter2]\nPercent=7x\n"
                          "[TF_Price_RzSplitter3]\nPercent=\n"
                          "[W]\nLeft=x\nTop=1\nGrid=notbytes\n");
    }

    // Whatever the file holds, reads fall back: splitter percents 70, 75 and 50 for indexes 1 to
    // 3, the hot-spot position given by the caller, and the hot spot open.
    void missingOrDamagedFileGivesDefaults() {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        if (exists)
            writeFile(ini(), content);

        IniStore store(ini());
        const int defaults[] = {70, 75, 50};
        for (int i = 1; i <= 3; ++i) {
            // A distinct default per index (124, 125, 126) shows that the caller's own value came
            // back and not some fixed number.
            const SplitterSetting s = readSplitter(store, i, 123 + i);
            QCOMPARE(s.percent, defaults[i - 1]);
            QCOMPARE(s.hotSpotPosition, 123 + i);
            QVERIFY(s.hotSpotOpen);
        }
        // readBytes yields empty both for a missing key and for Grid=notbytes, which does not
        // decode as stored bytes.
        QVERIFY(store.readBytes(QStringLiteral("W"), QStringLiteral("Grid")).isEmpty());
        QCOMPARE(store.value(QStringLiteral("W"), QStringLiteral("Missing"), 5).toInt(), 5);
        QCOMPARE(store.readBool(QStringLiteral("W"), QStringLiteral("Missing"), true), true);

        // The first write repairs the file.
        writeSplitter(store, 1, 60, 300);
        // sync must succeed over a damaged file, and a fresh store then reads 60 and 300 back from
        // disk.
        QVERIFY(store.sync());
        IniStore again(ini());
        const SplitterSetting s = readSplitter(again, 1, 0);
        QCOMPARE(s.percent, 60);
        QCOMPARE(s.hotSpotPosition, 300);
    }

    // Percent 93 keeps the hot spot open, 94 and above close it; 0, negative values and values
    // over 100 are stored and read back unchanged.
    void hotSpotClosesFrom94_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("open");
        QTest::newRow("0 passed unchanged") << 0 << true;
        QTest::newRow("93") << 93 << true;
        QTest::newRow("94") << 94 << false;
        QTest::newRow("100") << 100 << false;
        QTest::newRow("above 100 passed unchanged") << 150 << false;
        QTest::newRow("negative") << -5 << true;
    }

    // The inner block ends the writing store before a second store reads, so the three values must
    // have reached the file when the store was destroyed, without a sync call.
    void hotSpotClosesFrom94() {
        QFETCH(int, percent);
        QFETCH(bool, open);
        for (int index = 1; index <= 3; ++index) {
            {
                IniStore store(ini());
                // Positions come out as 40, 80 and 120 for indexes 1 to 3; the 120 is what the raw
                // check on TF_Price_RzSplitter3 expects.
                writeSplitter(store, index, percent, 40 * index);
            }
            IniStore store(ini());
            const SplitterSetting s = readSplitter(store, index, 999);
            QCOMPARE(s.percent, percent);
            QCOMPARE(s.hotSpotPosition, 40 * index);
            QCOMPARE(s.hotSpotOpen, open);
        }
        // The file carries the sections and keys that other versions read.
        QSettings raw(ini(), QSettings::IniFormat);
        // Reading with plain QSettings pins the on-disk names: index 2 lives in section
        // TF_Price_RzSplitter2 under key Percent.
        QCOMPARE(raw.value(QStringLiteral("TF_Price_RzSplitter2/Percent")).toInt(), percent);
        QCOMPARE(raw.value(QStringLiteral("TF_Price_RzSplitter3/HotSpotPosition")).toInt(), 120);
    }

    // Only indexes 1 to 3 are accepted; 0 on read and 4 on write throw std::out_of_range.
    void splitterIndexOutsideRangeThrows() {
        IniStore store(ini());
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, readSplitter(store, 0, 0));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, writeSplitter(store, 4, 50, 0));
    }

    // Two price windows open at once; the one closed last leaves its split.
    void lastClosedWindowWins() {
        // Both stores open and read the file before either writes, as two windows open at once
        // would.
        auto first = std::make_unique<IniStore>(ini());
        auto second = std::make_unique<IniStore>(ini());
        (void)readSplitter(*first, 1, 0);
        (void)readSplitter(*second, 1, 0);

        // The second store writes 81..83 and 801..803 and is closed first; the first store then
        // writes 61..63 and 601..603 and closes last, and the reader below must see that last set
        // for every index.
        for (int i = 1; i <= 3; ++i)
            writeSplitter(*second, i, 80 + i, 800 + i);
        QVERIFY(second->sync());
        second.reset();
        for (int i = 1; i <= 3; ++i)
            writeSplitter(*first, i, 60 + i, 600 + i);
        QVERIFY(first->sync());
        first.reset();

        IniStore reader(ini());
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(readSplitter(reader, i, 0).percent, 60 + i);
            QCOMPARE(readSplitter(reader, i, 0).hotSpotPosition, 600 + i);
        }
    }

    void unwritableLocationDoesNotPersist() {
        // A regular file where the home folder should be: nothing below it can be written.
        const QString blocker = m_home->filePath(QStringLiteral("not-a-folder"));
        // A regular file where the home folder should be, so no folder can be created under it.
        writeFile(blocker, "x");
        // The settings path therefore points below a file, and any attempt to write it fails.
        const QString path = settingsFilePath(blocker);
        {
            IniStore store(path);
            writeSplitter(store, 1, 55, 10);
            // The written value is kept in memory for this run even though the file cannot be
            // written.
            QCOMPARE(readSplitter(store, 1, 0).percent, 55); // kept for this run
            // sync reports the failed write by returning false.
            QVERIFY(!store.sync());
        }
        // A new store on the same path finds no file and reads the default 70 for splitter 1.
        QVERIFY(!QFileInfo::exists(path));
        IniStore again(path);
        QCOMPARE(readSplitter(again, 1, 0).percent, 70);
    }

    // A trailing slash on the home does not double the separator; the second file sits beside
    // Settings.ini, and the user store sits below the generic config location, not in the home.
    void fileNamesOfHome() {
        const QString home = m_home->path();
        QCOMPARE(settingsFilePath(home + QStringLiteral("/")),
                 QDir(home).filePath(QStringLiteral("Settings.ini")));
        QCOMPARE(secondSettingsFilePath(home), QDir(home).filePath(QStringLiteral("frm_settings.ini")));
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QCOMPARE(userStoreFilePath(), config + QStringLiteral("/velotrix/user.ini"));
        QCOMPARE(basketGridUserSection(), QStringLiteral("VELOTRIX_BasketView_new_sets"));
    }

    // The user's store keeps the price window's items under a group per home, so two homes do not mix.
    void userStoreKeepsPriceWindowPerHome() {
        // A second home, whose path must give a section name distinct from the first home's.
        TestHome otherHome;
        const QString user = userStoreFilePath();
        // The user file lives outside both test homes and outlives them, so the test starts and
        // ends by removing it.
        QFile::remove(user);
        {
            IniStore store(user);
            // Opposite values for the two homes prove that each reads back its own group and not
            // the other's.
            store.writeBool(priceWindowUserSection(m_home->path()), QStringLiteral("cbBuf.Checked"), true);
            store.writeBool(priceWindowUserSection(otherHome.path()), QStringLiteral("cbBuf.Checked"), false);
            // Bytes that include a zero byte check that binary values survive the INI text round
            // trip.
            store.writeBytes(basketGridUserSection(), QStringLiteral("Header"), QByteArray("\0\1\2", 3));
            QVERIFY(store.sync());
        }
        QVERIFY(QFileInfo::exists(user));
        IniStore store(user);
        QCOMPARE(
            store.readBool(priceWindowUserSection(m_home->path()), QStringLiteral("cbBuf.Checked"), false),
            true);
        QCOMPARE(
            store.readBool(priceWindowUserSection(otherHome.path()), QStringLiteral("cbBuf.Checked"), true),
            false);
        QCOMPARE(store.readBytes(basketGridUserSection(), QStringLiteral("Header")), QByteArray("\0\1\2", 3));
        // Removed again here, since cleanup only drops the test home.
        QFile::remove(user);
    }

    // Rows save either the full placement or the position alone.
    void topLevelPlacementRoundTrip_data() {
        QTest::addColumn<bool>("positionOnly");
        QTest::newRow("position, size and state") << false;
        QTest::newRow("position only") << true;
    }

    // With positionOnly no Width is stored, so restore moves the widget but keeps the 150x100 it
    // was given.
    void topLevelPlacementRoundTrip() {
        QFETCH(bool, positionOnly);
        const QRect area = screenArea();
        // Offset 50,40 from the area's corner keeps the rectangle on screen, so restore has no
        // reason to pull it back.
        const QRect saved(area.left() + 50, area.top() + 40, 320, 210);
        {
            QWidget w;
            w.setGeometry(saved);
            IniStore store(ini());
            savePlacement(&w, store, QStringLiteral("TfrmSearch"), positionOnly);
        }
        QWidget w;
        w.resize(150, 100);
        IniStore store(ini());
        restorePlacement(&w, store, QStringLiteral("TfrmSearch"), positionOnly);
        QCOMPARE(w.geometry().topLeft(), saved.topLeft());
        QCOMPARE(w.size(), positionOnly ? QSize(150, 100) : saved.size());
        QCOMPARE(store.contains(QStringLiteral("TfrmSearch"), QStringLiteral("Width")), !positionOnly);
    }

    // A maximised window stores State 2 together with its normal geometry, so Width is 300 and not
    // the maximised width; restore brings back the maximised state, and showNormal then returns to
    // the stored rectangle.
    void maximisedWindowKeepsNormalGeometry() {
        const QRect area = screenArea();
        const QRect normal(area.left() + 30, area.top() + 20, 300, 200);
        {
            QWidget w;
            w.setGeometry(normal);
            w.showMaximized();
            // The window manager applies maximisation asynchronously, so the test waits for
            // exposure and QTRY_VERIFY polls until the state lands.
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QTRY_VERIFY(w.windowState() & Qt::WindowMaximized);
            IniStore store(ini());
            savePlacement(&w, store, QStringLiteral("TF_StatOrder"));
            QCOMPARE(store.readInt(QStringLiteral("TF_StatOrder"), QStringLiteral("State"), -1), 2);
            QCOMPARE(store.readInt(QStringLiteral("TF_StatOrder"), QStringLiteral("Width"), -1),
                     normal.width());
        }
        QWidget w;
        IniStore store(ini());
        restorePlacement(&w, store, QStringLiteral("TF_StatOrder"));
        QVERIFY(w.windowState() & Qt::WindowMaximized);
        w.showNormal();
        // QTRY_COMPARE polls because leaving the maximised state is asynchronous too.
        QTRY_COMPARE(w.geometry(), normal);
    }

    void missingOrDamagedPlacementLeavesWindow() {
        // Section A has a Left that is no number, B has no Left or Top, and C does not exist at
        // all.
        writeFile(ini(), "[A]\nLeft=abc\nTop=5\nWidth=300\n[B]\nWidth=300\nHeight=200\n");
        IniStore store(ini());
        // In each of the three cases the widget keeps the geometry 10,20 111x99 it had before
        // restore.
        for (const char* section : {"A", "B", "C"}) {
            QWidget w;
            w.setGeometry(10, 20, 111, 99);
            restorePlacement(&w, store, QString::fromLatin1(section));
            QCOMPARE(w.geometry(), QRect(10, 20, 111, 99));
        }
    }

    // Stored rectangles far off the screen, mostly off it, or larger than it must come back inside
    // the available area.
    void offScreenPlacementIsPulledBack_data() {
        QTest::addColumn<QPoint>("offset"); // from the screen's top left
        QTest::addColumn<QSize>("size");
        QTest::newRow("far right and below") << QPoint(5000, 4000) << QSize(300, 200);
        QTest::newRow("far left and above") << QPoint(-3000, -2500) << QSize(300, 200);
        QTest::newRow("only a sliver visible") << QPoint(-290, 10) << QSize(300, 200);
        QTest::newRow("larger than the screen") << QPoint(9000, 0) << QSize(5000, 4000);
    }

    void offScreenPlacementIsPulledBack() {
        QFETCH(QPoint, offset);
        QFETCH(QSize, size);
        const QRect area = screenArea();
        {
            IniStore store(ini());
            store.writeInt(QStringLiteral("W"), QStringLiteral("Left"), area.left() + offset.x());
            store.writeInt(QStringLiteral("W"), QStringLiteral("Top"), area.top() + offset.y());
            store.writeInt(QStringLiteral("W"), QStringLiteral("Width"), size.width());
            store.writeInt(QStringLiteral("W"), QStringLiteral("Height"), size.height());
        }
        QWidget w;
        IniStore store(ini());
        restorePlacement(&w, store, QStringLiteral("W"));
        QVERIFY2(
            area.contains(w.geometry()),
            qPrintable(QStringLiteral("%1,%2 %3x%4").arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height())));
        // A stored size larger than the area is cut to the area's size: 5000x4000 on a 1920x1040
        // area becomes 1920x1040, while 300x200 stays as it is.
        QCOMPARE(w.size(), size.boundedTo(area.size()));
    }

    // Rows keep a rectangle that is visible enough and move one that is not: at x = -250 a
    // 300-wide window shows 50 pixels and stays, at x = -280 only 20 show and it moves to x = 0.
    void pullOntoAreas_data() {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("expected");
        // Two screens side by side: 0..999 and 1000..1799 wide.
        QTest::newRow("fully on the left screen") << QRect(100, 100, 300, 200) << QRect(100, 100, 300, 200);
        QTest::newRow("across both screens") << QRect(900, 100, 300, 200) << QRect(900, 100, 300, 200);
        QTest::newRow("partly visible strip kept")
            << QRect(-250, 100, 300, 200) << QRect(-250, 100, 300, 200);
        QTest::newRow("sliver pulled onto the left") << QRect(-280, 100, 300, 200) << QRect(0, 100, 300, 200);
        // x = 2500 lies past the right screen's edge at 1800, so the window is moved until its
        // right edge meets 1800, giving x = 1500.
        QTest::newRow("right of the right screen") << QRect(2500, 50, 300, 200) << QRect(1500, 50, 300, 200);
        // The right screen is only 600 tall, so a window at y = 700 with height 200 is moved up to
        // y = 400.
        QTest::newRow("below the short right screen")
            << QRect(1200, 700, 300, 200) << QRect(1200, 400, 300, 200);
        // A 2000x2000 window is larger than either screen, so it is shrunk and placed at 0,0 with
        // the left screen's 1000x800.
        QTest::newRow("shrunk to the screen") << QRect(-5000, -5000, 2000, 2000) << QRect(0, 0, 1000, 800);
    }

    void pullOntoAreas() {
        QFETCH(QRect, rect);
        QFETCH(QRect, expected);
        // The empty third rectangle must not change any result.
        const QList<QRect> screens = {QRect(0, 0, 1000, 800), QRect(1000, 0, 800, 600), QRect()};
        QCOMPARE(::pullOntoAreas(rect, screens), expected);
        // With no areas to pull onto, the rectangle comes back exactly as given.
        QCOMPARE(::pullOntoAreas(rect, {}), rect);
    }

    // A sub-window's placement is relative to its MDI area and is kept on that area.
    void mdiSubWindowPlacement() {
        QMdiArea mdi;
        mdi.resize(640, 480);
        mdi.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mdi));
        const QRect saved(40, 10, 300, 200);
        {
            auto* inner = new QWidget;
            QMdiSubWindow* sub = mdi.addSubWindow(inner);
            sub->show();
            sub->setGeometry(saved);
            IniStore store(ini());
            savePlacement(inner, store, QStringLiteral("TfrmSearchCat"));
            // Left is 40, measured inside the MDI area and not on the screen.
            QCOMPARE(store.readInt(QStringLiteral("TfrmSearchCat"), QStringLiteral("Left"), -1), 40);
            // Maximised, the sub-window keeps the normal geometry stored before.
            sub->showMaximized();
            QTRY_VERIFY(sub->isMaximized());
            savePlacement(inner, store, QStringLiteral("TfrmSearchCat"));
            // Saved while maximised, Width is still the normal 300 even though State is 2.
            QCOMPARE(store.readInt(QStringLiteral("TfrmSearchCat"), QStringLiteral("Width"), -1), 300);
            QCOMPARE(store.readInt(QStringLiteral("TfrmSearchCat"), QStringLiteral("State"), -1), 2);
            // State is reset to 0 so the restore below yields a normal sub-window whose geometry
            // can be compared.
            store.writeInt(QStringLiteral("TfrmSearchCat"), QStringLiteral("State"), 0);
            sub->close();
        }
        {
            auto* inner = new QWidget;
            QMdiSubWindow* sub = mdi.addSubWindow(inner);
            sub->show();
            IniStore store(ini());
            restorePlacement(inner, store, QStringLiteral("TfrmSearchCat"));
            // The geometry applies to the QMdiSubWindow that frames inner, not to inner itself.
            QCOMPARE(sub->geometry(), saved);

            // Left 5000 lies far past the 640-wide area; restore must bring the sub-window inside
            // the viewport and keep its size.
            store.writeInt(QStringLiteral("TfrmSearchCat"), QStringLiteral("Left"), 5000);
            restorePlacement(inner, store, QStringLiteral("TfrmSearchCat"));
            QVERIFY(mdi.viewport()->rect().contains(sub->geometry()));
            QCOMPARE(sub->size(), saved.size());
        }
    }

    // Section 4 is moved to the front, section 2 resized to 177 and section 3 hidden; a second
    // view on the same model must get all three back from the stored bytes.
    void headerLayoutRoundTrip() {
        QStandardItemModel model(3, 5);
        QTableView view;
        view.setModel(&model);
        QHeaderView* header = view.horizontalHeader();
        header->moveSection(4, 0);
        header->resizeSection(2, 177);
        header->setSectionHidden(3, true);
        {
            IniStore store(ini());
            saveHeader(header, store, QStringLiteral("TF_Price"), QStringLiteral("dxDBGrid1"));
        }
        QTableView other;
        other.setModel(&model);
        QHeaderView* restored = other.horizontalHeader();
        IniStore store(ini());
        restoreHeader(restored, store, QStringLiteral("TF_Price"), QStringLiteral("dxDBGrid1"));
        QCOMPARE(restored->visualIndex(4), 0);
        QCOMPARE(restored->sectionSize(2), 177);
        QVERIFY(restored->isSectionHidden(3));

        // A damaged stored state leaves the header as it is.
        const QByteArray before = restored->saveState();
        // Bytes that QHeaderView::restoreState rejects; the header's saveState must then be
        // identical to what it was before.
        store.writeBytes(QStringLiteral("TF_Price"), QStringLiteral("dxDBGrid1"), QByteArray("damaged"));
        restoreHeader(restored, store, QStringLiteral("TF_Price"), QStringLiteral("dxDBGrid1"));
        QCOMPARE(restored->saveState(), before);
    }
};

QTEST_MAIN(TstSettings)
#include "tst_settings.moc"
