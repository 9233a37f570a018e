/*
 * Unit tests for the update file helpers that need no server. They cover splitting semicolon lines
 * into fields, both as QString and as Windows-1251 bytes, and cutting raw bytes into lines. They
 * also cover strict number parsing, retail price rounding, the packed 32-bit date stamp, local
 * file size and date, and the file names a customer and branch fetch. Each *_data table pairs with
 * the slot of the same name, which fetches its columns; every row names the rule it pins down.
 * Files on disk go into a TestHome that each test creates for itself.
 */
#include "support/TestHome.h"

#include "platform/text/Cp1251.h"
#include "update/UpdateFiles.h"

#include <QFile>
#include <QtTest>
#include <cmath>

namespace {

// Succeeds only if the file opens and every byte is written; a short write counts as failure, so
// no test goes on with a truncated file.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TstUpdateFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitFields_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("plain") << "AB-1;Колодка;5" << QStringList{"AB-1", "Колодка", "5"};
        // Empty fields are dropped, not kept as blanks: "1;2;;4" yields three fields, so a field's
        // index counts only the non-empty ones.
        QTest::newRow("empty field moves the rest up") << "1;2;;4" << QStringList{"1", "2", "4"};
        QTest::newRow("blank field") << "a; ;c" << QStringList{"a", "c"};
        // Only spaces are trimmed, and only in front: "  a " keeps its trailing space.
        QTest::newRow("leading blanks go, trailing stay") << "  a ;  b  " << QStringList{"a ", "b  "};
        // A quote opens a span in which ';' does not split; the quotes stay in the field.
        QTest::newRow("single quotes keep the separator") << "'x;y';z" << QStringList{"'x;y'", "z"};
        QTest::newRow("double quotes keep the separator") << "\"x;y\";z" << QStringList{"\"x;y\"", "z"};
        QTest::newRow("other quote inside quotes") << "'a\";b';c" << QStringList{"'a\";b'", "c"};
        QTest::newRow("quotes inside a field") << "Свеча 'Iridium';7" << QStringList{"Свеча 'Iridium'", "7"};
        // A quote with no partner swallows the separator and the rest of the line, giving one
        // field.
        QTest::newRow("unclosed quote runs to the end") << "O'Neil;5" << QStringList{"O'Neil;5"};
        // CR and LF split fields just as ';' does.
        QTest::newRow("CR and LF end fields") << "a\rb\nc" << QStringList{"a", "b", "c"};
        QTest::newRow("empty") << "" << QStringList{};
        // A line of only separators and spaces gives no fields, the same as an empty line.
        QTest::newRow("only separators and blanks") << " ; ;; " << QStringList{};
        // A tab is not trimmed, so it stays at the front of the field.
        QTest::newRow("tab is no blank") << "\ta;b" << QStringList{"\ta", "b"};
    }
    void splitFields() {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        QCOMPARE(::splitFields(line), fields);
        // The byte form gives the same spans for Windows-1251 text.
        const QByteArray ansi = toAnsiForTest(line);
        // Spans come back as offset and length into the byte buffer. Decoding each slice must give
        // the QString fields, which holds only if both forms find quotes, blanks and separators in
        // the same places.
        QStringList fromBytes;
        splitFieldSpans(ansi.constData(), ansi.size(), [&](qsizetype at, qsizetype length) {
            fromBytes << QString::fromUtf8(ansiToUtf8(ansi.mid(at, length)));
        });
        QCOMPARE(fromBytes, fields);
    }

    void lines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("LF, last line without end") << QByteArray("a\nb") << QStringList{"a", "b"};
        QTest::newRow("CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("empty lines count") << QByteArray("a\r\n\r\nb\n\n") << QStringList{"a", "", "b", ""};
        // The lone CR ends "a" and the following CR LF ends an empty line, so there are three
        // lines.
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"};
        // LF followed by CR is two line ends, not one pair, so an empty line sits between them.
        QTest::newRow("LF CR") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        // A lone line end gives one empty line, while empty input gives none.
        QTest::newRow("one line end") << QByteArray("\r\n") << QStringList{""};
        QTest::newRow("empty text") << QByteArray() << QStringList{};
        QTest::newRow("Windows-1251")
            << QByteArray("\xcf\xf0\xe8\xe2\xee\xe4;\xb8\r\n") << QStringList{"Привод;ё"};
        // The explicit length 7 keeps the NUL inside the QByteArray; neither the NUL nor the high
        // bytes end or drop the line.
        QTest::newRow("NUL and high bytes stay in the line")
            << QByteArray("x\0y;\x98\xff\n", 7)
            << QStringList{QStringLiteral("x") + QChar(0) + "y;" + QChar(0x98) + "я"};
        // Files are counted in blocks of 1 MiB: line ends that straddle a block's end.
        const qsizetype block = qsizetype(1) << 20;
        // block - 1 bytes of 'x' push the line end to the block's edge: with block = 1,048,576 the
        // CR sits at offset 1,048,575, the last byte of the first block, and its LF at 1,048,576.
        // The pair must still count as one line end.
        const QByteArray longLine(block - 1, 'x');
        QTest::newRow("CR LF across a block's end")
            << longLine + "\r\ny" << QStringList{QString::fromLatin1(longLine), "y"};
        // Here the block's last byte is a lone CR and the next block starts with 'z', so the
        // counter must not wait for an LF that never comes.
        QTest::newRow("CR at a block's end, then a line") << longLine + "\rz\n"
                                                          << QStringList{QString::fromLatin1(longLine), "z"};
        // A line longer than one block spans both blocks and is still one line.
        QTest::newRow("line running over a block's end")
            << longLine + "xyz\nw" << QStringList{QString::fromLatin1(longLine) + "xyz", "w"};
    }
    void lines() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        // Each row is checked three ways: UpdateText over the bytes in memory, countLines over the
        // same bytes on disk, and readUpdateText loading the file. All three must agree.
        const UpdateText text(bytes);
        QStringList got;
        for (int i = 0; i < text.lineCount(); ++i)
            got << text.lineText(i);
        QCOMPARE(got, lines);

        TestHome home;
        const QString path = home.filePath(QStringLiteral("f.txt"));
        QVERIFY(writeFile(path, bytes));
        // countLines must match the expected line count for every row, the block-crossing ones
        // included.
        QCOMPARE(::countLines(path), lines.size());
        UpdateText read;
        QString error;
        QVERIFY(readUpdateText(path, &read, &error));
        QStringList readLines;
        for (int i = 0; i < read.lineCount(); ++i)
            readLines << read.lineText(i);
        QCOMPARE(readLines, lines);
    }

    // A missing file gives zero lines, size 0 and stamp -1; only setting its date and reading its
    // text fail, and the failed read fills in an error text.
    void missingFile() {
        TestHome home;
        const QString path = home.filePath(QStringLiteral("none.prm"));
        QCOMPARE(::countLines(path), 0);
        QCOMPARE(::localFileDate(path), -1);
        QCOMPARE(::localFileSize(path), qint64(0));
        QVERIFY(!::setLocalFileDate(path, QDateTime(QDate(2024, 1, 15), QTime(10, 0))));
        UpdateText text;
        QString error;
        QVERIFY(!readUpdateText(path, &text, &error));
        QVERIFY(!error.isEmpty());
    }

    void numbers_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal point") << QByteArray("12.5") << true << 12.5;
        QTest::newRow("blanks around") << QByteArray(" 12.50 ") << true << 12.5;
        QTest::newRow("whole") << QByteArray("100") << true << 100.0;
        QTest::newRow("signs") << QByteArray("-3.25") << true << -3.25;
        QTest::newRow("plus") << QByteArray("+4") << true << 4.0;
        QTest::newRow("no whole part") << QByteArray(".5") << true << 0.5;
        QTest::newRow("no fraction") << QByteArray("5.") << true << 5.0;
        QTest::newRow("exponent") << QByteArray("1.5e3") << true << 1500.0;
        // Only '.' separates decimals; "12,5" and grouped digits are refused as a whole, not read
        // up to the comma.
        QTest::newRow("decimal comma") << QByteArray("12,5") << false << 0.0;
        QTest::newRow("grouped") << QByteArray("1 000") << false << 0.0;
        QTest::newRow("text") << QByteArray("abc") << false << 0.0;
        QTest::newRow("empty") << QByteArray("") << false << 0.0;
        QTest::newRow("sign alone") << QByteArray("-") << false << 0.0;
        QTest::newRow("two signs") << QByteArray("+-1") << false << 0.0;
        // strtod would accept inf, nan and the 0x form; this parser refuses them.
        QTest::newRow("infinity") << QByteArray("inf") << false << 0.0;
        QTest::newRow("nan") << QByteArray("nan") << false << 0.0;
        QTest::newRow("hex") << QByteArray("0x10") << false << 0.0;
        // 1e999 is beyond the range of double and fails instead of giving infinity.
        QTest::newRow("overflow") << QByteArray("1e999") << false << 0.0;
        QTest::newRow("exponent without digits") << QByteArray("1e") << false << 0.0;
    }
    void numbers() {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // -1 is a sentinel: a failed parse must leave the output untouched.
        double v = -1;
        QCOMPARE(parseFileNumber(std::string_view(text.constData(), size_t(text.size())), &v), ok);
        if (ok)
            QCOMPARE(v, value);
        else
            QCOMPARE(v, -1.0);
    }

    void integers_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << QByteArray("12") << true << qint64(12);
        QTest::newRow("blanks") << QByteArray(" 7 ") << true << qint64(7);
        QTest::newRow("negative") << QByteArray("-1") << true << qint64(-1);
        QTest::newRow("plus") << QByteArray("+4") << true << qint64(4);
        QTest::newRow("decimal") << QByteArray("1.0") << false << qint64(0);
        QTest::newRow("two signs") << QByteArray("+-4") << false << qint64(0);
        QTest::newRow("text") << QByteArray("x") << false << qint64(0);
        // 4294967296 is 2^32; the value must fit in 32 bits even though the output is qint64.
        QTest::newRow("beyond 32 bits") << QByteArray("4294967296") << false << qint64(0);
    }
    void integers() {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        qint64 v = -99;
        QCOMPARE(parseFileInteger(std::string_view(text.constData(), size_t(text.size())), &v), ok);
        QCOMPARE(v, ok ? value : qint64(-99));
    }

    void roundRetailPrice_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("rounded");
        // Two-decimal rows expect the nearest multiple of 0.06 at or above the price. 12.31 lies
        // between 12.30 (205 × 0.06) and 12.36 (206 × 0.06), so it becomes 12.36; 100.00 becomes
        // 100.02 (1667 × 0.06).
        QTest::newRow("multiple of 0.06 stays") << 12.30 << 12.30;
        QTest::newRow("12.31") << 12.31 << 12.36;
        QTest::newRow("12.34") << 12.34 << 12.36;
        QTest::newRow("7.77") << 7.77 << 7.80;
        QTest::newRow("100.00") << 100.00 << 100.02;
        QTest::newRow("0.01") << 0.01 << 0.06;
        // The extra decimals are carried into the result: 123.4567 is expected to give 123.49.
        QTest::newRow("finer fraction carried") << 123.4567 << 123.49;
        QTest::newRow("zero") << 0.0 << 0.0;
    }
    void roundRetailPrice() {
        QFETCH(double, x);
        QFETCH(double, rounded);
        // QCOMPARE on doubles compares fuzzily, so binary rounding in the result does not fail the
        // row.
        QCOMPARE(::roundRetailPrice(x), rounded);
    }

    // NaN and infinity must come back as they are rather than keep the rounding going.
    void roundRetailPriceEndsOnAnyInput() {
        QVERIFY(std::isnan(::roundRetailPrice(std::nan(""))));
        QVERIFY(std::isinf(::roundRetailPrice(INFINITY)));
        // Beyond 2^53 adding 1 changes nothing; the rounding must still end.
        QVERIFY(::roundRetailPrice(1e300) > 0);
        // Huge values of either sign must return, with their sign kept.
        QVERIFY(::roundRetailPrice(-1e300) < 0);
    }

    void dosStamp() {
        const QDateTime t(QDate(2024, 1, 15), QTime(10, 0, 0));
        // The expected constant is the stamp of 10:00:00 on 15 January 2024; it pins the packing
        // itself, not just the round trip.
        QCOMPARE(dosDateTime(t), qint32(1479495680));
        // Seconds are kept in steps of 2.
        QCOMPARE(dosDateTime(QDateTime(QDate(2024, 1, 15), QTime(10, 0, 59))),
                 dosDateTime(QDateTime(QDate(2024, 1, 15), QTime(10, 0, 58))));
        QVERIFY(dosDateTime(QDateTime(QDate(2024, 1, 15), QTime(10, 0, 2))) != dosDateTime(t));
        // A round trip loses the odd second: 23:59:59 comes back as 23:59:58.
        QCOMPARE(fromDosDateTime(dosDateTime(QDateTime(QDate(2031, 7, 9), QTime(23, 59, 59)))),
                 QDateTime(QDate(2031, 7, 9), QTime(23, 59, 58)));
        // A time in 1979 has no stamp and gives -1, the same value localFileDate gives for a
        // missing file.
        QCOMPARE(dosDateTime(QDateTime(QDate(1979, 12, 31), QTime(23, 0))), qint32(-1));
        // From 2044 the year reaches the sign bit of the 32-bit stamp.
        const qint32 late = dosDateTime(QDateTime(QDate(2050, 3, 1), QTime(8, 30)));
        // The stamp is negative but is not the -1 marker, and it still converts back exactly.
        QVERIFY(late < 0 && late != -1);
        QCOMPARE(fromDosDateTime(late), QDateTime(QDate(2050, 3, 1), QTime(8, 30)));
        // Zero is not a valid stamp: it converts to an invalid QDateTime.
        QVERIFY(!fromDosDateTime(0).isValid());
    }

    void localFileStamp() {
        TestHome home;
        const QString path = home.filePath(QStringLiteral("GoodsBase.pdb"));
        QVERIFY(writeFile(path, "AB-1;x;y;z;1\r\n"));
        // 14 bytes: twelve characters plus CR LF.
        QCOMPARE(::localFileSize(path), qint64(14));
        const QDateTime listed(QDate(2024, 2, 29), QTime(17, 45, 31));
        QVERIFY(::setLocalFileDate(path, listed));
        // localFileDate reads back the stamp of the time that was set.
        QCOMPARE(::localFileDate(path), dosDateTime(listed));
        // The file's own modification time keeps even seconds only, so 31 is stored as 30.
        QCOMPARE(QFileInfo(path).lastModified(), QDateTime(QDate(2024, 2, 29), QTime(17, 45, 30)));
        // A read-only file still has its stamp.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        QCOMPARE(::localFileDate(path), dosDateTime(listed));
    }

    void fileNames() {
        // Collects the file names of the update set in its own order, built from the customer stem
        // and the branch stem.
        const auto names = [](const QString& code, const QString& version, const QString& branch) {
            QStringList out;
            for (const UpdateFile& f :
                 updateFileSet(customerFileStemOf(code, version), ::remainsFileStem(branch)))
                out << f.fileName;
            return out;
        };
        // The order is fixed: branch .prm, the two goods files, the customer's .pgd and .psp named
        // code_version, then Tree and Bonus.
        QCOMPARE(names(QStringLiteral("D0042"), QStringLiteral("01"), QStringLiteral("MSK")),
                 (QStringList{"MSK.prm", "GoodsBase.pdb", "GoodsBasePR.ppr", "D0042_01.pgd", "D0042_01.psp",
                              "Tree.pct", "Bonus.pbn"}));
        // With empty code, version and branch, the customer stem is "_" and the branch file falls
        // back to KievCO.prm.
        QCOMPARE(names({}, {}, {}), (QStringList{"KievCO.prm", "GoodsBase.pdb", "GoodsBasePR.ppr", "_.pgd",
                                                 "_.psp", "Tree.pct", "Bonus.pbn"}));
        // The folder is the home path plus FTPUpdate, with a trailing slash.
        QCOMPARE(::updateFolder(QStringLiteral("/opt/velotrix")), QStringLiteral("/opt/velotrix/FTPUpdate/"));
    }

private:
    // Wraps toAnsi so a QString row can be turned into Windows-1251 bytes for the byte-form check.
    static QByteArray toAnsiForTest(const QString& text) { return toAnsi(text); }
    // appendAnsiAsUtf8 appends the decoded text to a std::string; the result is copied into a
    // QByteArray for QString::fromUtf8.
    static QByteArray ansiToUtf8(const QByteArray& ansi) {
        std::string out;
        appendAnsiAsUtf8(out, std::string_view(ansi.constData(), size_t(ansi.size())));
        return QByteArray(out.data(), qsizetype(out.size()));
    }
};

QTEST_GUILESS_MAIN(TstUpdateFiles)
#include "tst_updatefiles.moc"
