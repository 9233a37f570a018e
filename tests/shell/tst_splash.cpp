/*
 * Checks SplashScreen, which fills the catalogue's lists in steps driven by a timer, announces
 * each step through stepStarted, and accepts itself when loading ends or fails. Each test gets a
 * fresh home with an empty catalogue in init, dropped in cleanup. ScriptedPrompts records any
 * message shown, so its count reveals errors. A PaintCounter filter checks that the first step
 * begins only after the splash has painted.
 */
#include "support/CatalogueBuilder.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "shell/SplashScreen.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Counts Paint events and returns false, so the splash still paints normally.
class PaintCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

class TstSplash : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
    }
    void cleanup() { m_home.reset(); }

    void loadsTheListsStepByStepAndCloses() {
        {
            db::Connection conn;
            conn.open(m_home->dbPath());
            // Two producers, one discount group and two price rows. These yield the two-name
            // producer list, sorted as checked below, and a remains list of 2.
            CatalogueBuilder(conn)
                .category(1, 0, 1, QStringLiteral("Каталог"))
                .category(2, 1, 1, QStringLiteral("Фильтры"))
                .item(10, QStringLiteral("KV-1"), QStringLiteral("Нордмаш"), 2)
                .item(11, QStringLiteral("AL-1"), QStringLiteral("Алтера"), 2)
                .group(1, QStringLiteral("Масла"), 0.1)
                .price(10, 100, 90, 1, QStringLiteral("5"))
                .price(11, 200, 180, 1, QStringLiteral(">50"));
        }
        ScriptedPrompts prompts;
        Catalogue catalogue(m_home->path());
        SplashScreen hello(catalogue);
        QCOMPARE(hello.size(), QSize(434, 270));
        QVERIFY(hello.windowFlags() & Qt::FramelessWindowHint);
        // Before exec the timer already runs with a 1 ms interval, so the steps start from the
        // event loop.
        QVERIFY(hello.stepTimer->isActive());
        QCOMPARE(hello.stepTimer->interval(), 1);

        QSignalSpy steps(&hello, &SplashScreen::stepStarted);
        // Loading begins only once the splash has been painted, so that it is seen.
        PaintCounter paints;
        hello.installEventFilter(&paints);
        int paintsBeforeLoading = -1;
        // Only the first step records the paint count. A value above 0 means a paint came before
        // any loading.
        connect(&hello, &SplashScreen::stepStarted, this, [&] {
            if (paintsBeforeLoading < 0)
                paintsBeforeLoading = paints.count;
        });
        // exec returns only when the splash accepts itself after its last step.
        QCOMPARE(hello.exec(), int(QDialog::Accepted));
        QVERIFY(paintsBeforeLoading > 0);
        QStringList texts;
        for (const QList<QVariant>& s : steps)
            texts << s.first().toString();
        QCOMPARE(texts, (QStringList{"Загрузка Производителей...", "Загрузка Групп скидок...",
                                     "Загрузка Остатков...", "Загрузка Кроссировок..."}));
        QCOMPARE(hello.stepLabel->text(), QStringLiteral("Загрузка Кроссировок..."));
        QVERIFY(!hello.stepTimer->isActive());

        QCOMPARE(catalogue.producerList, (QStringList{"Алтера", "Нордмаш"}));
        QCOMPARE(catalogue.discountGroupList, QStringList{"Масла"});
        QCOMPARE(catalogue.remainsList().size(), 2);
        QCOMPARE(catalogue.categoryTree.size(), size_t(1));
        QCOMPARE(catalogue.producerTree.size(), size_t(2));
        QVERIFY(!catalogue.listsDirty);
        QCOMPARE(prompts.count(), 0);
        // No override cursor is left behind once loading ends.
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    // With no rows, every list and tree stays empty, yet the splash still accepts and shows no
    // message.
    void emptyCatalogueLeavesListsEmptyAndCloses() {
        ScriptedPrompts prompts;
        Catalogue catalogue(m_home->path());
        SplashScreen hello(catalogue);
        QCOMPARE(hello.exec(), int(QDialog::Accepted));
        QVERIFY(catalogue.producerList.isEmpty());
        QVERIFY(catalogue.discountGroupList.isEmpty());
        QVERIFY(catalogue.remainsList().isEmpty());
        QVERIFY(catalogue.categoryTree.empty());
        QVERIFY(catalogue.producerTree.empty());
        QCOMPARE(prompts.count(), 0);
    }

    void failedLoadIsShownAndTheSplashStillCloses() {
        ScriptedPrompts prompts;
        Catalogue catalogue(m_home->path());
        // Dropping the table makes the second step fail. Exactly two steps are announced, one
        // error prompt names the table, and the splash still returns Accepted.
        catalogue.connection.execute(QStringLiteral("drop table GR_DISCOUNTS"));
        SplashScreen hello(catalogue);
        QSignalSpy steps(&hello, &SplashScreen::stepStarted);
        // Loading begins only once the splash has been painted, so that it is seen.
        PaintCounter paints;
        hello.installEventFilter(&paints);
        int paintsBeforeLoading = -1;
        connect(&hello, &SplashScreen::stepStarted, this, [&] {
            if (paintsBeforeLoading < 0)
                paintsBeforeLoading = paints.count;
        });
        QCOMPARE(hello.exec(), int(QDialog::Accepted));
        QVERIFY(paintsBeforeLoading > 0);
        QCOMPARE(steps.size(), 2); // the discount groups fail; loading ends there
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        QCOMPARE(prompts.last().caption, QStringLiteral("Velotrix"));
        QVERIFY(prompts.last().text.contains(QStringLiteral("GR_DISCOUNTS"), Qt::CaseInsensitive));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }
};

QTEST_MAIN(TstSplash)
#include "tst_splash.moc"
