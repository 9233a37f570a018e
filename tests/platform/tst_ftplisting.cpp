/*
 * Tests the FTP listing parsers: parseListLine for Unix- and DOS-style LIST lines, parseMlsdLine
 * and isMlsdSelfOrParent for MLSD fact lines, isListTotalLine, parseFtpTime for MLSD timestamps,
 * and matchesMask for file-name wildcards. Each parser test is data driven: the _data function
 * gives raw bytes and the expected name, size, directory flag and time, and the test compares them
 * with QTEST. parseListLine gets a reference day, because Unix lines that show a time instead of a
 * year are placed in a year relative to it; every row uses the same day. Expected times are built
 * in UTC.
 */
#include "platform/ftp/FtpListing.h"

#include <QTest>

using ftp::ListEntry;

Q_DECLARE_METATYPE(QDateTime)

class FtpListingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listLine_data();
    void listLine();
    void unparsableListLine_data();
    void unparsableListLine();
    void mlsdLine_data();
    void mlsdLine();
    void mlsdSelfAndParent();
    void totalLine();
    void ftpTime_data();
    void ftpTime();
    void mask_data();
    void mask();
};

// Builds expected stamps in UTC; the time parts default to zero for lines that carry only a date.
static QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

void FtpListingTest::listLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<QDateTime>("modified");

    // Listings recorded from vsftpd, proftpd, pyftpdlib and IIS; "today" is 2024-03-10.
    QTest::newRow("unix time")
        << QByteArray("-rw-r--r--    1 ftp      ftp          1234 Jan 02 12:34 KievCO.prm\r\n")
        << "KievCO.prm" << qint64(1234) << false << utc(2024, 1, 2, 12, 34);
    QTest::newRow("unix year") << QByteArray(
                                      "-rw-r--r--   1 owner    group     7045120 Sep 02  2022 music.mp3")
                               << "music.mp3" << qint64(7045120) << false << utc(2022, 9, 2);
    // A month and day later than the reference day cannot lie in the reference year, so the line
    // goes to the previous year.
    QTest::newRow("unix future date is last year")
        << QByteArray("-rw-rw-rw-   1 owner   group         380 Dec 31 23:59 old.txt") << "old.txt"
        << qint64(380) << false << utc(2023, 12, 31, 23, 59);
    // A stamp one day past the reference day still stays in the reference year.
    QTest::newRow("unix tomorrow stays this year")
        << QByteArray("-rw-rw-rw-   1 owner   group         380 Mar 11 01:00 skew.txt") << "skew.txt"
        << qint64(380) << false << utc(2024, 3, 11, 1, 0);
    // The two spaces inside the name are kept, so the name is the rest of the line after the time,
    // not a whitespace-split field.
    QTest::newRow("unix name with spaces")
        << QByteArray("-rw-r--r--   1 1000     1000           13 Mar 01 09:05 Прайс  лист.txt")
        << QString::fromUtf8("Прайс  лист.txt") << qint64(13) << false << utc(2024, 3, 1, 9, 5);
    QTest::newRow("unix directory") << QByteArray(
                                           "drwxr-xr-x   2 ftp      ftp          4096 Feb 29 10:00 Log")
                                    << "Log" << qint64(4096) << true << utc(2024, 2, 29, 10, 0);
    // Lines with only an owner column before the size still parse.
    QTest::newRow("unix no group") << QByteArray("-rw-r--r--   1 ftp   99 Mar  5 07:08 a.b") << "a.b"
                                   << qint64(99) << false << utc(2024, 3, 5, 7, 8);
    QTest::newRow("unix acl mark, numeric owner") << QByteArray("-rw-r--r--+  1 501 20 5 Jan 15  2021 x")
                                                  << "x" << qint64(5) << false << utc(2021, 1, 15);
    // A symlink gives only the name before the arrow and is not reported as a directory.
    QTest::newRow("unix symlink") << QByteArray(
                                         "lrwxrwxrwx   1 root root 11 Mar 02 10:00 current -> goods.pgt")
                                  << "current" << qint64(11) << false << utc(2024, 3, 2, 10, 0);
    // The size is above 32 bits and must survive as a qint64.
    QTest::newRow("unix big size") << QByteArray("-rw-r--r-- 1 u g 5368709120 Mar 02 10:00 big.bin")
                                   << "big.bin" << qint64(5368709120) << false << utc(2024, 3, 2, 10, 0);
    // DOS lines are month-day-year with a 12-hour clock: 12:34PM stays 12, 12:05AM becomes hour 0,
    // and 03:00PM becomes 15.
    QTest::newRow("dos pm") << QByteArray("01-02-24  12:34PM                 1234 KievCO.prm\r\n")
                            << "KievCO.prm" << qint64(1234) << false << utc(2024, 1, 2, 12, 34);
    QTest::newRow("dos am midnight") << QByteArray("11-30-23  12:05AM                   17 goods.pgt")
                                     << "goods.pgt" << qint64(17) << false << utc(2023, 11, 30, 0, 5);
    // <DIR> in place of a size gives size 0 and marks a directory.
    QTest::newRow("dos directory") << QByteArray("03-01-24  09:15AM       <DIR>          Log") << "Log"
                                   << qint64(0) << true << utc(2024, 3, 1, 9, 15);
    QTest::newRow("dos four-digit year, 24 h")
        << QByteArray("03-01-2024  21:15         42 с пробелом.txt") << QString::fromUtf8("с пробелом.txt")
        << qint64(42) << false << utc(2024, 3, 1, 21, 15);
    // The two-digit year 99 is placed in the last century.
    QTest::newRow("dos last century")
        << QByteArray("07-04-99  03:00PM  1 y2k") << "y2k" << qint64(1) << false << utc(1999, 7, 4, 15, 0);
}

void FtpListingTest::listLine() {
    QFETCH(QByteArray, line);
    const std::optional<ListEntry> entry = ftp::parseListLine(line, QDate(2024, 3, 10));
    QVERIFY(entry);
    QTEST(entry->name, "name");
    QTEST(entry->size, "size");
    QTEST(entry->isDirectory, "isDirectory");
    QTEST(entry->modified, "modified");
}

// Lines in neither format, or with an impossible month, day or hour, or with no name, give no
// entry at all; an EPLF line is not recognised either.
void FtpListingTest::unparsableListLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("bare name") << QByteArray("goods.pgt");
    QTest::newRow("no size") << QByteArray("-rw-r--r-- 1 owner group Jan 02 12:34 name");
    QTest::newRow("bad month") << QByteArray("-rw-r--r-- 1 owner group 12 Foo 02 12:34 name");
    QTest::newRow("bad day") << QByteArray("-rw-r--r-- 1 owner group 12 Feb 30 12:34 name");
    QTest::newRow("dos bad month") << QByteArray("13-02-24  12:34PM  1234 name");
    QTest::newRow("dos 13 PM") << QByteArray("01-02-24  13:34PM  1234 name");
    QTest::newRow("dos no name") << QByteArray("01-02-24  12:34PM  1234");
    QTest::newRow("eplf") << QByteArray("+i8388621.48594,m825718503,r,s280,\tdjb.html");
}

void FtpListingTest::unparsableListLine() {
    QFETCH(QByteArray, line);
    QVERIFY(!ftp::parseListLine(line, QDate(2024, 3, 10)));
}

// Fact names are matched without regard to case, a fractional second becomes milliseconds, a
// missing modify fact gives an invalid QDateTime, and the name is everything after the first "; ",
// so it may contain ';' and '='.
void FtpListingTest::mlsdLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<QDateTime>("modified");

    QTest::newRow("file") << QByteArray("type=file;size=1234;modify=20240102123456;perm=r; KievCO.prm\r\n")
                          << "KievCO.prm" << qint64(1234) << false << utc(2024, 1, 2, 12, 34, 56);
    QTest::newRow("fraction, upper-case facts")
        << QByteArray("Type=file;Size=7;Modify=20240102123456.789; a b") << "a b" << qint64(7) << false
        << QDateTime(QDate(2024, 1, 2), QTime(12, 34, 56, 789), Qt::UTC);
    QTest::newRow("directory") << QByteArray("type=dir;sizd=4096;modify=20231231235959; Log") << "Log"
                               << qint64(4096) << true << utc(2023, 12, 31, 23, 59, 59);
    QTest::newRow("cyrillic") << QByteArray("type=file;size=13;modify=20240301090500; Прайс лист.txt")
                              << QString::fromUtf8("Прайс лист.txt") << qint64(13) << false
                              << utc(2024, 3, 1, 9, 5, 0);
    QTest::newRow("no modify") << QByteArray("type=file;size=1; x") << "x" << qint64(1) << false
                               << QDateTime();
    QTest::newRow("name with semicolon") << QByteArray("type=file;size=2;modify=20240102123456; a;b=c")
                                         << "a;b=c" << qint64(2) << false << utc(2024, 1, 2, 12, 34, 56);
}

void FtpListingTest::mlsdLine() {
    QFETCH(QByteArray, line);
    const std::optional<ListEntry> entry = ftp::parseMlsdLine(line);
    QVERIFY(entry);
    QTEST(entry->name, "name");
    QTEST(entry->size, "size");
    QTEST(entry->isDirectory, "isDirectory");
    QTEST(entry->modified, "modified");
}

// cdir and pdir entries are reported by isMlsdSelfOrParent, while a plain dir is not; lines
// without facts, with a non-numeric size or with nothing after the facts are rejected.
void FtpListingTest::mlsdSelfAndParent() {
    QVERIFY(ftp::isMlsdSelfOrParent("type=cdir;modify=20240102123456; /"));
    QVERIFY(ftp::isMlsdSelfOrParent("type=pdir;modify=20240102123456; .."));
    QVERIFY(!ftp::isMlsdSelfOrParent("type=dir;modify=20240102123456; Log"));
    QVERIFY(!ftp::parseMlsdLine("no facts here"));
    QVERIFY(!ftp::parseMlsdLine("type=file;size=abc; x"));
    QVERIFY(!ftp::parseMlsdLine("type=file;size=1;"));
}

// Only a line that starts with the total count is a total line; the same words as a file name do
// not count.
void FtpListingTest::totalLine() {
    QVERIFY(ftp::isListTotalLine("total 12\r\n"));
    QVERIFY(!ftp::isListTotalLine("-rw-r--r-- 1 owner group 12 Jan 02 12:34 total 12"));
}

// Times are fourteen digits with an optional fraction, and surrounding spaces are allowed; too few
// digits, an impossible date or free text give an invalid QDateTime.
void FtpListingTest::ftpTime_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("seconds") << QByteArray("20240102123456") << utc(2024, 1, 2, 12, 34, 56);
    QTest::newRow("milliseconds") << QByteArray("20240102123456.5")
                                  << QDateTime(QDate(2024, 1, 2), QTime(12, 34, 56, 500), Qt::UTC);
    QTest::newRow("spaces around") << QByteArray(" 19991231235959 ") << utc(1999, 12, 31, 23, 59, 59);
    QTest::newRow("short") << QByteArray("202401021234") << QDateTime();
    QTest::newRow("invalid date") << QByteArray("20240230123456") << QDateTime();
    QTest::newRow("text") << QByteArray("File not found") << QDateTime();
}

void FtpListingTest::ftpTime() {
    QFETCH(QByteArray, text);
    QFETCH(QDateTime, expected);
    const QDateTime parsed = ftp::parseFtpTime(text);
    QCOMPARE(parsed, expected);
    // timeSpec is checked on its own because QDateTime equality compares instants, so a local time
    // for the same moment would still compare equal.
    if (expected.isValid())
        QCOMPARE(parsed.timeSpec(), Qt::UTC);
}

// *.* also matches names without a dot and an empty mask matches everything. Matching is
// case-sensitive, ? needs exactly one character, + and other regex characters are literal, and
// consecutive stars act as one.
void FtpListingTest::mask_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("matches");
    QTest::newRow("star dot star, no dot") << "Log"
                                           << "*.*" << true;
    QTest::newRow("empty mask") << "a"
                                << "" << true;
    QTest::newRow("star") << "anything.at all"
                          << "*" << true;
    QTest::newRow("suffix") << "goods.pgt"
                            << "*.pgt" << true;
    QTest::newRow("suffix other") << "goods.pgt.old"
                                  << "*.pgt" << false;
    QTest::newRow("case-sensitive") << "GOODS.PGT"
                                    << "*.pgt" << false;
    QTest::newRow("question mark") << "a1.prc"
                                   << "a?.prc" << true;
    QTest::newRow("question needs a char") << "a.prc"
                                           << "a?.prc" << false;
    QTest::newRow("backtracking") << "12_3_4.prc"
                                  << "12_*_4.prc" << true;
    QTest::newRow("prefix and suffix") << "12_5.prc"
                                       << "12_*.prc" << true;
    QTest::newRow("prefix mismatch") << "123_5.prc"
                                     << "12_*.prc" << false;
    QTest::newRow("cyrillic") << QString::fromUtf8("Прайс.txt") << QString::fromUtf8("Пр*") << true;
    QTest::newRow("exact") << "a.txt"
                           << "a.txt" << true;
    QTest::newRow("regex characters are plain") << "a+b.txt"
                                                << "a+b.*" << true;
    QTest::newRow("regex characters do not match others") << "aab.txt"
                                                          << "a+b.*" << false;
    QTest::newRow("stars in a row") << "ab"
                                    << "a**b" << true;
}

void FtpListingTest::mask() {
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QTEST(ftp::matchesMask(name, mask), "matches");
}

// Only plain functions are tested, so no GUI application is created.
QTEST_GUILESS_MAIN(FtpListingTest)
#include "tst_ftplisting.moc"
