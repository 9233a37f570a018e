/*
 * Runs the TF_Hello splash over a TF_DM data module on a fresh catalogue and checks that exec()
 * loads the shared lists in order. Each step emits stepStarted with its caption, and exec() ends
 * Accepted in all three cases: a seeded catalogue, an empty one, and one whose discount-group
 * table is dropped. After a run the override cursor must be gone.
 */
#include "support/CatalogueBuilder.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "shell/Dm.h"
#include "shell/U_Hello.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

class TstHello : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

private Q_SLOTS:
    // Each test gets its own home with a created catalogue; cleanup() deletes it.
    void init() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
    }
    void cleanup() { m_home.reset(); }

    void loadsTheListsStepByStepAndCloses() {
        {
            // Seeded in its own scope, so this connection's scope ends before TF_DM opens the
            // database.
            db::Connection conn;
            conn.open(m_home->dbPath());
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
        TF_DM dm(m_home->path());
        TF_Hello hello(dm);
        QCOMPARE(hello.size(), QSize(434, 270));
        QVERIFY(hello.windowFlags() & Qt::FramelessWindowHint);
        // Timer1 is already running with a 1 ms interval right after construction, before exec().
        QVERIFY(hello.Timer1->isActive());
        QCOMPARE(hello.Timer1->interval(), 1);

        // The spy is attached before exec(), so it records every step.
        QSignalSpy steps(&hello, &TF_Hello::stepStarted);
        QCOMPARE(hello.exec(), int(QDialog::Accepted));
        QStringList texts;
        for (const QList<QVariant>& s : steps)
            texts << s.first().toString();
        QCOMPARE(texts, (QStringList{"Загрузка Производителей...", "Загрузка Групп скидок...",
                                     "Загрузка Остатков...", "Загрузка Кроссировок..."}));
        QCOMPARE(hello.lbl1->text(), QStringLiteral("Загрузка Кроссировок..."));
        QVERIFY(!hello.Timer1->isActive());

        // Producers come back ordered by name: "Нордмаш" was added first but is listed second.
        QCOMPARE(dm.ProducerList, (QStringList{"Алтера", "Нордмаш"}));
        QCOMPARE(dm.DiscGroupList, QStringList{"Масла"});
        QCOMPARE(dm.RemainsList.size(), 2);
        // The two seeded categories yield one category tree entry, the two producers two producer
        // tree entries, and a full load leaves ListsDirty false.
        QCOMPARE(dm.CategoryTree.size(), size_t(1));
        QCOMPARE(dm.ProducerTree.size(), size_t(2));
        QVERIFY(!dm.ListsDirty);
        QCOMPARE(prompts.count(), 0);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void emptyCatalogueLeavesListsEmptyAndCloses() {
        ScriptedPrompts prompts;
        TF_DM dm(m_home->path());
        TF_Hello hello(dm);
        QCOMPARE(hello.exec(), int(QDialog::Accepted));
        QVERIFY(dm.ProducerList.isEmpty());
        QVERIFY(dm.DiscGroupList.isEmpty());
        QVERIFY(dm.RemainsList.isEmpty());
        QVERIFY(dm.CategoryTree.empty());
        QVERIFY(dm.ProducerTree.empty());
        QCOMPARE(prompts.count(), 0);
    }

    void failedLoadIsShownAndTheSplashStillCloses() {
        ScriptedPrompts prompts;
        TF_DM dm(m_home->path());
        // The table is dropped through the module's own connection before the splash is built.
        dm.DB.execute(QStringLiteral("drop table GR_DISCOUNTS"));
        TF_Hello hello(dm);
        QSignalSpy steps(&hello, &TF_Hello::stepStarted);
        QCOMPARE(hello.exec(), int(QDialog::Accepted));
        QCOMPARE(steps.size(), 2); // the discount groups fail; loading ends there
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        QCOMPARE(prompts.last().caption, QStringLiteral("Velotrix 4.2"));
        QVERIFY(prompts.last().text.contains(QStringLiteral("GR_DISCOUNTS"), Qt::CaseInsensitive));
        // A load that fails part-way must still restore the cursor.
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }
};

QTEST_MAIN(TstHello)
#include "tst_hello.moc"
