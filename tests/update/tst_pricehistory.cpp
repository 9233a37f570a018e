#include "support/TestHome.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/text/Cp1251.h"
#include "update/ApplyUpdates.h"
#include "update/PriceHistory.h"
#include "update/UpdateFiles.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

const QString kGoods = QStringLiteral("GoodsBase.pdb");
const QString kPrices = QStringLiteral("GoodsBasePR.ppr");
const QString kPricesCaption = QStringLiteral("Обновление базы данных: Цены");

class Silent : public UpdateProgress {
public:
    void setStageText(const QString& text, bool) override { m_stage = text; }
    void setFilePercent(int percent) override {
        // Stops the pass as a kill would, before the prices step's last line.
        if (m_stopInPrices && m_stage == kPricesCaption && percent == 100)
            throw std::runtime_error("stopped");
    }
    void setPassPercent(int) override {}
    void showError(const QString& text, const QString&) override { errors << text; }

    bool m_stopInPrices = false;
    QString m_stage;
    QStringList errors;
};

// The history as "NUM:OLD>NEW" by number, NEW "-" for none.
QStringList changeTexts(const std::vector<PriceChange>& changes) {
    QStringList out;
    for (const PriceChange& c : changes)
        out << QStringLiteral("%1:%2>%3")
                   .arg(c.num, QString::number(c.oldPrice.value_or(-1)),
                        c.newPrice ? QString::number(*c.newPrice) : QStringLiteral("-"));
    out.sort();
    return out;
}

} // namespace

class TstPriceHistory : public QObject {
    Q_OBJECT

    struct Home {
        TestHome home;
        db::Connection conn;
        UpdateSettings settings;
        QDateTime listed{QDate(2024, 1, 15), QTime(10, 0, 0)};
        Home() {
            home.createCatalogue();
            conn.open(home.dbPath());
            settings.homeFolder = home.path();
            QDir().mkpath(settings.updateFolder());
        }
        // Each file written gets a new listing time, so the pass applies it.
        void write(const QString& name, const QStringList& lines) {
            QByteArray bytes;
            for (const QString& l : lines)
                bytes += toAnsi(l) + "\r\n";
            QFile f(settings.updateFolder() + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), bytes.size());
            f.close();
            listed = listed.addDays(1);
            QVERIFY(setLocalFileDate(f.fileName(), listed));
        }
        void goods(const QStringList& numbers) {
            QStringList lines;
            for (const QString& n : numbers)
                lines << QStringLiteral("%1;Деталь %1;ПРОИЗВ;Группа;1").arg(n);
            write(kGoods, lines);
        }
        void apply(Silent& progress) { applyUpdates(conn, settings, progress); }
        QVariant price(const QString& num) {
            return conn.scalar(QStringLiteral("SELECT O.PRICE FROM OUR_ITEMS O JOIN ITEMS I ON I.ID = O.ID "
                                              "WHERE I.NUM = :NUM"),
                               {{QStringLiteral("NUM"), num}});
        }
        int count(const QString& table) {
            return conn.scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
        }
    };

    // The first pass fills the list: new items are no changes.
    static void firstPass(Home& h) {
        h.goods({"A1", "B2", "C3", "D4", "E5"});
        h.write(kPrices, {"A1;100", "B2;200.5", "C3;300", "D4;400"});
        Silent s;
        h.apply(s);
        QVERIFY(s.errors.isEmpty());
        QCOMPARE(h.count(QStringLiteral("PRICE_CHANGES")), 0);
        QCOMPARE(h.count(QStringLiteral("PRICE_UPDATES")), 0);
    }

private Q_SLOTS:
    // The second pass: a rise, a fall, an unchanged price, a new price (E5); with the goods reloaded D4
    // leaves the list and its last price is kept as a change without a new price; without a reload D4,
    // missing from the prices file, keeps its price and is no change.
    void secondPassRecordsOnlyChanges_data() {
        QTest::addColumn<bool>("reloadGoods");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("goods and prices") << true << QStringList{"A1:100>110.25", "B2:200.5>180", "D4:400>-"};
        QTest::newRow("prices only") << false << QStringList{"A1:100>110.25", "B2:200.5>180"};
    }
    void secondPassRecordsOnlyChanges() {
        QFETCH(bool, reloadGoods);
        QFETCH(QStringList, expected);
        Home h;
        firstPass(h);
        if (reloadGoods)
            h.goods({"A1", "B2", "C3", "E5"});
        h.write(kPrices, {"A1;110.25", "B2;180", "C3;300", "E5;50"});
        Silent s;
        h.apply(s);
        QVERIFY(s.errors.isEmpty());

        const qint64 last = lastPriceUpdateId(h.conn);
        QVERIFY(last > 0);
        QCOMPARE(changeTexts(readPriceChangesOf(h.conn, last)), expected);
        QCOMPARE(h.count(QStringLiteral("PRICE_BEFORE")), 0);
        const std::vector<PriceUpdate> updates = readPriceUpdates(h.conn);
        QCOMPARE(updates.size(), size_t(1));
        QCOMPARE(updates[0].changes, int(expected.size()));
        QCOMPARE(updates[0].applied.date(), QDate::currentDate());
        QCOMPARE(h.price(QStringLiteral("E5")).toDouble(), 50.0);

        // A third update: A1 falls back; the item's history is newest first, and the changes since today
        // hold both updates.
        h.write(kPrices, {"A1;100", "B2;180", "C3;300", "E5;50"});
        h.apply(s);
        const qint64 itemA =
            h.conn.scalar(QStringLiteral("SELECT ID FROM ITEMS WHERE NUM = 'A1'")).toLongLong();
        const std::vector<PriceChange> history = readItemPriceHistory(h.conn, itemA);
        QCOMPARE(history.size(), size_t(2));
        QVERIFY(history[0].updateId > history[1].updateId);
        QCOMPARE(history[0].oldPrice, std::optional<double>(110.25));
        QCOMPARE(history[0].newPrice, std::optional<double>(100));
        QVERIFY(qAbs(*history[1].percent() - 10.25) < 1e-9);
        QCOMPARE(readPriceChangesSince(h.conn, QDate::currentDate()).size(), expected.size() + 1);
        QCOMPARE(readPriceChangesSince(h.conn, QDate::currentDate().addDays(1)).size(), size_t(0));
    }

    // A prices step stopped before its end keeps no change and no update; the prices a goods reload kept
    // stay for the next pass, which records the changes, the removed item's included.
    void stoppedStepLeavesNoChange() {
        Home h;
        firstPass(h);
        h.goods({"A1", "B2", "C3", "E5"});
        h.write(kPrices, {"A1;110.25", "B2;180", "C3;300", "E5;50"});
        Silent stopping;
        stopping.m_stopInPrices = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, h.apply(stopping));
        QCOMPARE(h.count(QStringLiteral("PRICE_CHANGES")), 0);
        QCOMPARE(h.count(QStringLiteral("PRICE_UPDATES")), 0);
        QCOMPARE(h.count(QStringLiteral("PRICE_BEFORE")), 4);
        QVERIFY(h.price(QStringLiteral("A1")).isNull());

        Silent s;
        h.apply(s);
        QVERIFY(s.errors.isEmpty());
        QCOMPARE(changeTexts(readPriceChangesOf(h.conn, lastPriceUpdateId(h.conn))),
                 (QStringList{"A1:100>110.25", "B2:200.5>180", "D4:400>-"}));
        QCOMPARE(h.count(QStringLiteral("PRICE_BEFORE")), 0);
    }

    // A number twice in the prices file: the change runs from the price before the update to the one its
    // last line leaves; a number set back to its old price by its second line is no change.
    void numberTwiceInTheFile() {
        Home h;
        firstPass(h);
        h.write(kPrices, {"A1;120", "B2;250", "A1;130", "B2;200.5"});
        Silent s;
        h.apply(s);
        QVERIFY(s.errors.isEmpty());
        QCOMPARE(changeTexts(readPriceChangesOf(h.conn, lastPriceUpdateId(h.conn))),
                 QStringList{"A1:100>130"});
    }

    // An update that changes no price leaves no update row: the last update stays the one with changes.
    void unchangedPricesLeaveNoUpdate() {
        Home h;
        firstPass(h);
        h.write(kPrices, {"A1;101", "B2;200.5"});
        Silent s;
        h.apply(s);
        const qint64 first = lastPriceUpdateId(h.conn);
        QVERIFY(first > 0);
        h.goods({"A1", "B2", "C3", "D4", "E5"});
        h.write(kPrices, {"A1;101", "B2;200.5", "C3;300", "D4;400"});
        h.apply(s);
        QVERIFY(s.errors.isEmpty());
        QCOMPARE(lastPriceUpdateId(h.conn), first);
        QCOMPARE(h.count(QStringLiteral("PRICE_UPDATES")), 1);
        QCOMPARE(h.count(QStringLiteral("PRICE_CHANGES")), 1);
    }
};

QTEST_GUILESS_MAIN(TstPriceHistory)
#include "tst_pricehistory.moc"
