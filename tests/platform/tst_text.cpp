/*
 * Tests the CP1251 converters and the Russian number, date and parse helpers with Qt Test's
 * data-driven slots: each *_data slot builds a table whose rows QtTest feeds one at a time to the
 * slot of the same name, which fetches the columns by name. Conversion is checked in both
 * directions and in both string forms, QString through toAnsi/fromAnsi and UTF-8 bytes through
 * toCp1251/fromCp1251, so the two paths must agree on every mapping. The formatting rows fix space
 * grouping, the comma decimal separator and half-away-from-zero rounding of the written decimal.
 * The parse rows fix which inputs are accepted and that failures leave the output alone.
 */
#include "platform/text/Cp1251.h"
#include "platform/text/RussianFormat.h"

#include <QtTest>
#include <thread>

class TstText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every other slot; if it fails, QtTest skips the rest, so a missing codec shows
    // as one clear failure rather than as many byte mismatches.
    void initTestCase() { QVERIFY(ansiCodecAvailable()); }

    // Each row pairs a string with the exact bytes expected for it. The "empty" row uses a null
    // QString and a null QByteArray, so empty input must give empty output in both directions.
    void ansiBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("ansi");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("latin") << QStringLiteral("ABC-123 x") << QByteArray("ABC-123 x");
        QTest::newRow("cyrillic") << QStringLiteral("Фильтр масляный")
                                  << QByteArray("\xD4\xE8\xEB\xFC\xF2\xF0 \xEC\xE0\xF1\xEB\xFF\xED\xFB\xE9");
        QTest::newRow("yo") << QStringLiteral("Ёлка ёж") << QByteArray("\xA8\xEB\xEA\xE0 \xB8\xE6");
        QTest::newRow("numero and guillemets")
            << QStringLiteral("№5 «Кольцо»") << QByteArray("\xB9\x35 \xAB\xCA\xEE\xEB\xFC\xF6\xEE\xBB");
        QTest::newRow("euro, dash, ellipsis") << QStringLiteral("€—…") << QByteArray("\x88\x97\x85");
        QTest::newRow("ukrainian, belarusian")
            << QStringLiteral("ЇїІіЎўҐґ") << QByteArray("\xAF\xBF\xB2\xB3\xA1\xA2\xA5\xB4");
    }
    // All four functions are checked against the same row, so the QString path and the UTF-8 path
    // cannot drift apart.
    void ansiBytes() {
        QFETCH(QString, text);
        QFETCH(QByteArray, ansi);
        QCOMPARE(toAnsi(text), ansi);
        QCOMPARE(fromAnsi(ansi), text);
        QCOMPARE(toCp1251(text.toUtf8()), ansi);
        // fromCp1251 yields UTF-8 bytes rather than a QString, hence the comparison with
        // text.toUtf8().
        QCOMPARE(fromCp1251(ansi), text.toUtf8());
    }

    // Rows for characters the code page cannot hold: each becomes one '?'. A surrogate pair counts
    // as a single character, so "x😀y" gives three bytes, not four, while a surrogate with no
    // partner also turns into one '?'.
    void unmappable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("ansi");
        QTest::newRow("latin with diaeresis") << QStringLiteral("Bär") << QByteArray("B?r");
        QTest::newRow("chinese") << QStringLiteral("a中b") << QByteArray("a?b");
        QTest::newRow("emoji is one character") << QStringLiteral("x😀y") << QByteArray("x?y");
        QTest::newRow("only unmappable") << QStringLiteral("ßé") << QByteArray("??");
        QTest::newRow("lone high surrogate at end")
            << QStringLiteral("c") + QChar(0xD800) << QByteArray("c?");
        QTest::newRow("lone low surrogate") << QChar(0xDC00) + QStringLiteral("z") << QByteArray("?z");
        // U+001A is the converter's own substitute internally; a real one must survive.
        QTest::newRow("real SUB kept")
            << QStringLiteral("a") + QChar(0x1A) + QStringLiteral("中") << QByteArray("a\x1A?");
        QTest::newRow("SUB at both ends")
            << QChar(0x1A) + QStringLiteral("Ж") + QChar(0x1A) << QByteArray("\x1A\xC6\x1A");
    }
    // Only encoding is checked here, since a '?' cannot decode back to the character it replaced.
    void unmappable() {
        QFETCH(QString, text);
        QFETCH(QByteArray, ansi);
        QCOMPARE(toAnsi(text), ansi);
        QCOMPARE(toCp1251(text.toUtf8()), ansi);
    }

    void conversionKeepsNoState() {
        // A pending surrogate from one call must not reach the next.
        QCOMPARE(toAnsi(QStringLiteral("a") + QChar(0xD83D)), QByteArray("a?"));
        QCOMPARE(toAnsi(QStringLiteral("Да")), QByteArray("\xC4\xE0"));
    }

    // 0xFF never occurs in valid UTF-8, so toCp1251 has to treat it as one bad character, write
    // '?', and keep the 'a' and 'b' around it.
    void invalidUtf8BecomesQuestionMark() {
        // The literal is split after \xFF because a hex escape keeps consuming hex digits, and
        // "\xFFb" would read as a single escape.
        QCOMPARE(toCp1251(QByteArray("a\xFF"
                                     "b")),
                 QByteArray("a?b"));
    }

    // Builds all 256 byte values in order. Decoding must give exactly 256 characters, one per byte
    // with none dropped or merged, and re-encoding must reproduce every byte.
    void everyByteRoundTrips() {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(static_cast<char>(b));
        const QString text = fromAnsi(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(toAnsi(text), all);
        // The UTF-8 pair gets the same full round trip, so both APIs share one byte mapping.
        QCOMPARE(toCp1251(fromCp1251(all)), all);
    }

    void longTextConvertedWhole() {
        // Far beyond the 5 120 characters / 10 240 bytes the old buffers held.
        QString text;
        // Appends numbered lines until the text reaches 30000 characters. Every character in a
        // line is a single CP1251 byte, but the Cyrillic letters, guillemets and № take several
        // bytes in UTF-8.
        for (int i = 0; text.size() < 30000; ++i)
            text += QStringLiteral("Строка %1: Ёжик «№%1» шестерня;\n").arg(i);
        const QByteArray ansi = toAnsi(text);
        // Equal sizes show one byte per character: nothing was cut off or replaced by something
        // longer.
        QCOMPARE(ansi.size(), text.size());
        const QByteArray utf8 = fromCp1251(ansi);
        QVERIFY(utf8.size() > 10240);
        QCOMPARE(utf8, text.toUtf8());
        QCOMPARE(toCp1251(utf8), ansi);
        QCOMPARE(fromAnsi(ansi), text);
    }

    // Two threads convert the same text at once, and each must get the complete expected bytes,
    // including the '?' for the last character.
    void otherThreads() {
        const QString text = QStringLiteral("Поток Ё№ 中");
        const QByteArray expected("\xCF\xEE\xF2\xEE\xEA \xA8\xB9 ?");
        // Each thread writes only its own slot, and both are joined before the array is read.
        QByteArray fromThread[2];
        std::thread a([&] { fromThread[0] = toAnsi(text); });
        std::thread b([&] { fromThread[1] = toAnsi(text); });
        a.join();
        b.join();
        QCOMPARE(fromThread[0], expected);
        QCOMPARE(fromThread[1], expected);
    }

    // Rows fix the formatting rules: thousands grouped by a space, a comma before the decimals,
    // and rounding half away from zero applied to the decimal as written. For example, 1.005 is
    // stored just below 1.005, yet it must still give "1,01".
    void formatNumber_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("money") << 1234.56 << 2 << "1 234,56";
        QTest::newRow("negative money") << -1234.5 << 2 << "-1 234,50";
        QTest::newRow("zero") << 0.0 << 2 << "0,00";
        QTest::newRow("below a thousand") << 999.0 << 2 << "999,00";
        QTest::newRow("millions") << 1234567890.12 << 2 << "1 234 567 890,12";
        QTest::newRow("1.005 up despite binary") << 1.005 << 2 << "1,01";
        QTest::newRow("-1.005 away from zero") << -1.005 << 2 << "-1,01";
        QTest::newRow("2.675 up despite binary") << 2.675 << 2 << "2,68";
        QTest::newRow("exact half 0.125") << 0.125 << 2 << "0,13";
        QTest::newRow("exact half -0.125") << -0.125 << 2 << "-0,13";
        QTest::newRow("just below half") << 0.12499 << 2 << "0,12";
        QTest::newRow("sum noise 0.1+0.2") << 0.1 + 0.2 << 2 << "0,30";
        // 999.995 rounds up to 1000.00, so the carry has to happen before grouping: the result is
        // "1 000,00", not "999,100" or "1000,00".
        QTest::newRow("carry into thousands") << 999.995 << 2 << "1 000,00";
        QTest::newRow("carry into new digit") << 9.9999 << 2 << "10,00";
        // -0.004 rounds to zero and is shown without a sign, just as -0.0 is.
        QTest::newRow("tiny negative has no sign") << -0.004 << 2 << "0,00";
        QTest::newRow("negative zero") << -0.0 << 2 << "0,00";
        QTest::newRow("small positive rounds up") << 0.005 << 2 << "0,01";
        QTest::newRow("four decimals") << 12.34565 << 4 << "12,3457";
        QTest::newRow("no decimals") << 1234.5 << 0 << "1 235";
        QTest::newRow("no decimals, negative half") << -2.5 << 0 << "-3";
        QTest::newRow("no decimals, below half") << 0.4 << 0 << "0";
        // A negative decimals count behaves like 0, so 7.6 gives "8".
        QTest::newRow("negative decimals count as none") << 7.6 << -1 << "8";
        QTest::newRow("huge") << 1e15 << 2 << "1 000 000 000 000 000,00";
        QTest::newRow("small value, three decimals") << 0.0006 << 3 << "0,001";
        // NaN and minus infinity are shown in upper case, as "NAN" and "-INF".
        QTest::newRow("nan") << qQNaN() << 2 << "NAN";
        QTest::newRow("minus infinity") << -qInf() << 2 << "-INF";
    }
    void formatNumber() {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        // The :: qualifier is needed because this slot is also named formatNumber, and inside the
        // class the member would hide the free function. The same applies to roundDecimal and
        // formatCount below.
        QCOMPARE(::formatNumber(value, decimals), text);
        // formatMoney is compared only on two-decimal rows, where it must match formatNumber with
        // two decimals.
        if (decimals == 2)
            QCOMPARE(formatMoney(value), text);
    }

    // roundDecimal returns a double rather than text. For example, 3 * 1.1 is computed as slightly
    // more than 3.3 and must come back as the double nearest 3.3.
    void roundDecimal_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("rounded");
        QTest::newRow("1.005") << 1.005 << 2 << 1.01;
        QTest::newRow("-1.005") << -1.005 << 2 << -1.01;
        QTest::newRow("four decimals up") << 1.00005 << 4 << 1.0001;
        QTest::newRow("four decimals kept") << 12.3456 << 4 << 12.3456;
        QTest::newRow("five decimals cut") << 12.34564 << 4 << 12.3456;
        QTest::newRow("product noise") << 3 * 1.1 << 4 << 3.3;
        QTest::newRow("to whole") << 2.5 << 0 << 3.0;
        QTest::newRow("zero") << 0.0 << 4 << 0.0;
    }
    void roundDecimal() {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, rounded);
        // Exact equality: the result must be the double nearest the decimal.
        QCOMPARE(::roundDecimal(value, decimals), rounded);
    }

    // The last row uses the smallest qint64, which has no positive qint64 counterpart, and it
    // still has to print every digit with grouping.
    void formatCount_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("three digits") << qint64(999) << "999";
        QTest::newRow("thousand") << qint64(1234) << "1 234";
        QTest::newRow("million") << qint64(1000000) << "1 000 000";
        QTest::newRow("negative") << qint64(-1234567) << "-1 234 567";
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-9 223 372 036 854 775 808";
    }
    void formatCount() {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(::formatCount(value), text);
    }

    // Dates are written day.month.year with two-digit padding, and times as 24-hour with seconds.
    // An invalid QDate or QDateTime gives an empty string.
    void formatDates() {
        QCOMPARE(formatDate(QDate(2024, 3, 7)), QStringLiteral("07.03.2024"));
        QCOMPARE(formatDate(QDate()), QString());
        QCOMPARE(formatDateTime(QDateTime(QDate(2023, 12, 31), QTime(9, 5, 3))),
                 QStringLiteral("31.12.2023 09:05:03"));
        QCOMPARE(formatDateTime(QDateTime(QDate(2023, 1, 2), QTime(23, 59, 59))),
                 QStringLiteral("02.01.2023 23:59:59"));
        QCOMPARE(formatDateTime(QDateTime()), QString());
    }

    // The accepted grammar: an optional sign, digits grouped in threes by a space or no-break
    // space after a first group of one to three digits, one '.' or ',' as the decimal point, and
    // blanks around the number. Exponents, mixed separators, doubled spaces, spaces after the
    // decimal point, and a sign after the digits are all refused.
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("grouped with comma") << "1 234,56" << true << 1234.56;
        QTest::newRow("point") << "1234.56" << true << 1234.56;
        QTest::newRow("comma") << "1234,56" << true << 1234.56;
        QTest::newRow("whole") << "42" << true << 42.0;
        QTest::newRow("negative grouped") << "-1 234 567,5" << true << -1234567.5;
        QTest::newRow("plus sign") << "+7" << true << 7.0;
        QTest::newRow("surrounding blanks") << "  12,5 " << true << 12.5;
        QTest::newRow("no-break space group") << QStringLiteral("1\u00A0234,5") << true << 1234.5;
        QTest::newRow("leading comma") << ",5" << true << 0.5;
        QTest::newRow("trailing comma") << "5," << true << 5.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blank") << "   " << false << 0.0;
        QTest::newRow("sign only") << "-" << false << 0.0;
        QTest::newRow("separator only") << "," << false << 0.0;
        QTest::newRow("two separators") << "1.234,56" << false << 0.0;
        QTest::newRow("two commas") << "1,2,3" << false << 0.0;
        QTest::newRow("letters") << "12a" << false << 0.0;
        QTest::newRow("cyrillic") << QStringLiteral("двенадцать") << false << 0.0;
        QTest::newRow("exponent") << "1e5" << false << 0.0;
        QTest::newRow("bad group of two") << "12 34" << false << 0.0;
        QTest::newRow("first group too long") << "1234 567" << false << 0.0;
        QTest::newRow("double space") << "1  234" << false << 0.0;
        QTest::newRow("space in fraction") << "1,234 5" << false << 0.0;
        QTest::newRow("space before comma") << "1 ,5" << false << 0.0;
        QTest::newRow("short group before comma") << "1 23,5" << false << 0.0;
        QTest::newRow("sign after digits") << "5-" << false << 0.0;
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // Starts at -999 so the comparison on the next line can show that a failed parse leaves
        // the output untouched.
        double parsed = -999;
        QCOMPARE(parseRussianNumber(text, &parsed), ok);
        QCOMPARE(parsed, ok ? value : -999.0);
    }

    // Everything formatMoney produces must parse back to exactly the same double, including
    // negative and grouped values.
    void parseReadsFormattedMoney() {
        for (double v : {0.0, 1234.56, -987654.32, 0.01}) {
            double back = 0;
            QVERIFY(parseRussianNumber(formatMoney(v), &back));
            QCOMPARE(back, v);
        }
        // A null output pointer is accepted; then only the return value reports success.
        QVERIFY(parseRussianNumber(QStringLiteral("3,5"), nullptr));
    }
};

// A core application with no GUI is enough here, since these slots use no widgets.
QTEST_GUILESS_MAIN(TstText)
#include "tst_text.moc"
