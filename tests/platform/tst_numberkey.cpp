#include "support/TestHome.h"

#include "platform/db/Collation.h"
#include "platform/db/Connection.h"
#include "platform/db/NumberKey.h"

#include <QtTest>

class TstNumberKey : public QObject {
    Q_OBJECT

    TestHome m_home;
    // Opened on the catalogue created in initTestCase. number_key is called through this
    // connection.
    db::Connection m_conn;

private Q_SLOTS:
    // The catalogue has to exist before the connection can be opened on its path.
    void initTestCase() {
        m_home.createCatalogue();
        m_conn.open(m_home.dbPath());
    }

    void key_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("separators only") << QStringLiteral(" -./\\_, ") << QString();
        QTest::newRow("latin lower") << QStringLiteral("abc-12") << QStringLiteral("ABC12");
        QTest::newRow("spaced digits") << QStringLiteral("0 492 563 753") << QStringLiteral("0492563753");
        QTest::newRow("mixed separators") << QStringLiteral("1/2\\3_4,5.6-7 8") << QStringLiteral("12345678");
        QTest::newRow("tab and no-break spaces")
            << QStringLiteral("12\t34\u00A056\u202F78") << QStringLiteral("12345678");
        // The twelve look-alikes, in either case, turn into their Latin twins. That makes
        // "рт-45.12" and "PT 4512" share the key PT4512.
        QTest::newRow("cyrillic look-alikes upper")
            << QStringLiteral("АВЕКМНОРСТХУ") << QStringLiteral("ABEKMHOPCTXY");
        QTest::newRow("cyrillic look-alikes lower")
            << QStringLiteral("авекмнорстху") << QStringLiteral("ABEKMHOPCTXY");
        QTest::newRow("cyrillic number") << QStringLiteral("рт-45.12") << QStringLiteral("PT4512");
        QTest::newRow("latin typed for cyrillic") << QStringLiteral("PT 4512") << QStringLiteral("PT4512");
        // Cyrillic letters with no Latin twin are upper-cased but keep their script.
        QTest::newRow("other cyrillic upper-cased") << QStringLiteral("жбд-1") << QStringLiteral("ЖБД1");
        QTest::newRow("yo") << QStringLiteral("ёЁ") << QStringLiteral("ЁЁ");
        QTest::newRow("ukrainian") << QStringLiteral("їі") << QStringLiteral("ЇІ");
        // Only the separators listed above are dropped. Other signs and both kinds of quote stay
        // in the key.
        QTest::newRow("other signs stay") << QStringLiteral("a+b#(1)") << QStringLiteral("A+B#(1)");
        QTest::newRow("quote stays") << QStringLiteral("a\"b'c") << QStringLiteral("A\"B'C");
        QTest::newRow("accented latin") << QStringLiteral("ä-é") << QStringLiteral("ÄÉ");
    }
    // Both implementations are compared with the same expected key, so a change to one without the
    // other fails here.
    void key() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(db::numberKey(text), key);
        // the SQL function gives the same key
        const QVariant sqlKey =
            m_conn.scalar(QStringLiteral("select number_key(:T)"), {{QStringLiteral("T"), text}});
        QCOMPARE(sqlKey.toString(), key);
    }

    // NULL gives NULL rather than an empty key.
    void nullHasNoKey() {
        QVERIFY(m_conn.scalar(QStringLiteral("select number_key(NULL) is null")).toBool());
    }

    // Texts the catalogue's LIKE finds inside a number are found inside its key too.
    void likeMatchImpliesKeyMatch_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("typed");
        QTest::newRow("case") << QStringLiteral("Ab-123") << QStringLiteral("aB-1");
        QTest::newRow("cyrillic case") << QStringLiteral("РТ-45") << QStringLiteral("рт-4");
        QTest::newRow("piece across separators") << QStringLiteral("0 492 563") << QStringLiteral("2 56");
        QTest::newRow("separator at the edge") << QStringLiteral("KV-123") << QStringLiteral("-12");
    }
    // Whenever %typed% matches the number, the key of typed lies inside the key of the number.
    // Example: "2 56" has key 256, which lies inside 0492563, the key of "0 492 563".
    void likeMatchImpliesKeyMatch() {
        QFETCH(QString, number);
        QFETCH(QString, typed);
        QVERIFY(db::likeMatch(QLatin1Char('%') + typed + QLatin1Char('%'), number));
        QVERIFY(db::numberKey(number).contains(db::numberKey(typed)));
    }

    void searchable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("searchable");
        QTest::newRow("two characters") << QStringLiteral("ab") << false;
        QTest::newRow("three with separators") << QStringLiteral("a-b") << false;
        QTest::newRow("three") << QStringLiteral("a-b-c") << true;
        QTest::newRow("three cyrillic") << QStringLiteral("жбд") << true;
    }
    // Length counts key characters, after separators are dropped. "a-b" gives AB, two characters,
    // which is not searchable. "a-b-c" gives ABC, three characters, which is.
    void searchable() {
        QFETCH(QString, text);
        QFETCH(bool, searchable);
        QCOMPARE(db::isSearchableKey(db::numberKey(text)), searchable);
    }

    // The phrase wraps the text in double quotes and doubles each quote inside it, so A"B becomes
    // "A""B".
    void phraseQuotesQuotes() {
        QCOMPARE(db::numberKeyPhrase(QStringLiteral("A\"B")), QStringLiteral("\"A\"\"B\""));
    }
};

QTEST_GUILESS_MAIN(TstNumberKey)
#include "tst_numberkey.moc"
