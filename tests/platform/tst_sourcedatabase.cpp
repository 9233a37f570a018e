// Import sources: the real Access files of the shared test data read in place, SQLite and CSV files
// written here, and files that are not databases.
#include "platform/db/Connection.h"
#include "platform/mdb/AccessSource.h"
#include "platform/mdb/SourceDatabase.h"
#include "platform/text/Cp1251.h"
#include "support/AccessFiles.h"
#include "support/SharedTestData.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Full path of a shared Access file, or empty when the shared folder is not found; the folder
// string and the name are joined with no separator added.
QString testData(const QString& name) {
    const QString dir = sharedTestDataDir(QStringLiteral("mdb"));
    return dir.isEmpty() ? QString() : dir + name;
}

// The real Access files live outside the project; without them their tests cannot run.
bool haveSharedData() {
    return !testData(QStringLiteral("unicode-jet4.mdb")).isEmpty();
}

// Returns empty when the file cannot be opened, so a missing file compares as no content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Also checks that every byte was written, so a short write fails the test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// Runs each kind of import source through openSourceDatabase: Access files read through a helper
// program, SQLite databases and CSV text files, plus files that are not databases at all.
// m_generated keeps the folder of the generated Access file for the whole run.
class TestSourceDatabase : public QObject {
    Q_OBJECT

    QTemporaryDir m_generated;
    QByteArray m_crossFile; // 1000 rows of four text columns, made by mdbgen; empty without it

private Q_SLOTS:
    void initTestCase() {
        // Access reads go through this helper program, so the run stops here when it is missing or
        // not executable.
        QVERIFY2(QFileInfo(AccessSource::helperProgram()).isExecutable(), "helper not built");
        // Without the generator m_crossFile stays empty, and the tests that need it skip.
        if (accessfiles::mdbgenProgram().isEmpty())
            return;
        const QString file = m_generated.filePath(QStringLiteral("cross.mdb"));
        // One table named cross with 1000 rows and four text columns; generate returns a problem
        // text, empty on success.
        const QString problem = accessfiles::generate(file, QStringLiteral("cross"), 1000,
                                                      {"number1", "producer1", "number2", "producer2"});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Held in memory so that each data row damages its own copy without touching the others.
        m_crossFile = accessfiles::readAll(file);
    }

    // A table is given whole or refused with the table and both numbers; a stored count below the live rows
    // is read whole with a warning. The zeroed page also makes libmdb print on its stdout, which must not
    // reach the frame (it would turn the partial-read message into the damaged-file one).
    void wholeOrRefused_data() {
        QTest::addColumn<int>("damage");
        QTest::addColumn<int>("rowsGiven"); // -1: refused
        QTest::addColumn<QString>("message");
        using accessfiles::Damage;
        QTest::newRow("intact") << int(Damage::None) << 1000 << QString();
        // Refused rows must name the stored count 1000 in their message.
        QTest::newRow("zeroed data page") << int(Damage::ZeroDataPage) << -1 << "из 1000";
        QTest::newRow("cut at a data page") << int(Damage::TruncateAtDataPage) << -1 << "из 1000";
        // Raised count: 1000 live rows against 1005 stored, so the table is refused with both
        // numbers.
        QTest::newRow("stored count raised") << int(Damage::RaiseStoredCount) << -1 << "строк 1000 из 1005";
        // Lowered count: 995 stored against 1000 read; all rows are still given, and the message
        // comes back as one warning instead of an error.
        QTest::newRow("stored count lowered")
            << int(Damage::LowerStoredCount) << 1000 << "указано строк 995, прочитано 1000";
    }
    void wholeOrRefused() {
        if (m_crossFile.isEmpty())
            QSKIP("shared/tools/mdbgen not found (set VELOTRIX_MDBGEN)");
        QFETCH(int, damage);
        QFETCH(int, rowsGiven);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("copy.mdb"));
        QVERIFY(accessfiles::writeAll(path, accessfiles::damaged(m_crossFile, accessfiles::Damage(damage))));
        auto source = openSourceDatabase(path);
        // Starts at -2 so that a first callback that never ran shows up in the final compare
        // against 1000.
        qint64 expected = -2;
        qint64 given = 0;
        QString lastNumber;
        try {
            source->readRows(QStringLiteral("cross"),
                             {[&](const QStringList& columns, qint64 rows) {
                                  QCOMPARE(columns.size(), 4);
                                  expected = rows;
                              },
                              [&](std::vector<QVariantList>& batch) {
                                  QVERIFY(int(batch.size()) <= kSourceBatchRows);
                                  given += qint64(batch.size());
                                  lastNumber = batch.back().at(0).toString();
                              }});
            // Reached only when readRows threw nothing, which only the intact and lowered-count
            // rows allow.
            QVERIFY2(rowsGiven >= 0, "a damaged table was read without an error");
        } catch (const SourceError& e) {
            // A refused read names the table and the file, says the table was not read fully, and
            // carries the row's counts.
            QVERIFY2(rowsGiven < 0, qPrintable(e.message()));
            QVERIFY2(e.message().startsWith(QStringLiteral("Таблица cross файла ")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("прочитана не полностью")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            return;
        }
        // Every live row arrived, and the first callback saw the stored count of 1000.
        QCOMPARE(given, qint64(rowsGiven));
        QCOMPARE(expected, qint64(1000));
        // The generated values run from 0, so the 1000th and last row ends in number1-999.
        QVERIFY(lastNumber.endsWith(QStringLiteral("number1-999")));
        // An intact file leaves no warnings, and the lowered count leaves exactly one.
        if (message.isEmpty()) {
            QVERIFY(source->warnings().isEmpty());
        } else {
            QCOMPARE(source->warnings().size(), 1);
            QVERIFY2(source->warnings().first().contains(message), qPrintable(source->warnings().first()));
        }
    }

    // A file that makes libmdb loop without output ends at the time-out with the damaged-file message and no
    // rows given; the helper does not outlive the call.
    void loopingFileEndsAtTheTimeout() {
        if (m_crossFile.isEmpty())
            QSKIP("shared/tools/mdbgen not found (set VELOTRIX_MDBGEN)");
        QTemporaryDir dir;
        // A second generated file with an id column and a memo column.
        const QString generated = dir.filePath(QStringLiteral("memo.mdb"));
        // Values of the memo column are its name and the row number: over 64 bytes, so kept on LVAL pages.
        const QString problem = accessfiles::generate(
            generated, QStringLiteral("notes"), 20,
            {"id:long", "body_of_a_note_long_enough_to_be_kept_outside_its_row_on_a_page:memo"});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The altered bytes must not be empty, or there would be no looping file to read.
        const QByteArray looping = accessfiles::withLoopingMemoChain(accessfiles::readAll(generated));
        QVERIFY(!looping.isEmpty());
        const QString path = dir.filePath(QStringLiteral("looping.mdb"));
        QVERIFY(accessfiles::writeAll(path, looping));
        AccessSource source(path);
        // A short time-out of 1.5 seconds keeps the test quick once the helper stops answering.
        source.setTimeoutMs(1500);
        qint64 given = 0;
        try {
            source.readRows(QStringLiteral("notes"),
                            {nullptr, [&](std::vector<QVariantList>& batch) { given += qint64(batch.size()); }});
            QFAIL("a looping file was read without an error");
        } catch (const SourceError& e) {
            // The time-out ends in the damaged-file message and not in a separate time-out text.
            QVERIFY2(e.message().contains(QStringLiteral("повреждён")), qPrintable(e.message()));
        }
        QCOMPARE(given, qint64(0));
        QProcess pgrep;
        // pgrep -f matches the path anywhere in a command line, and exit code 1 means it found no
        // match.
        pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), path});
        QVERIFY(pgrep.waitForFinished());
        QCOMPARE(pgrep.exitCode(), 1); // no process reads the file any more
    }

    // Jet 3 text goes through the named encoding; an encoding iconv does not know is refused by name.
    void jet3Charset() {
        if (!haveSharedData())
            QSKIP("shared test data not found (set VELOTRIX_TESTDATA to the shared testdata folder)");
        const QString file = testData(QStringLiteral("types-jet3.mdb"));
        auto western = openSourceDatabase(file, QStringLiteral("Windows-1252"));
        // With Windows-1252 the first cell of Table1 reads as the text a.
        QCOMPARE(western->readTable(QStringLiteral("Table1")).rows.front().at(0), QVariant(QStringLiteral("a")));
        // Opening with an unknown encoding does not throw; the refusal comes on first use, from
        // tables().
        auto unknown = openSourceDatabase(file, QStringLiteral("NO-SUCH-CHARSET"));
        try {
            unknown->tables();
            QFAIL("an unknown encoding was accepted");
        } catch (const SourceError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("NO-SUCH-CHARSET")), qPrintable(e.message()));
        }
    }

    void accessTables_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("tables");
        QTest::newRow("jet4") << "unicode-jet4.mdb" << QStringList{"Table"};
        QTest::newRow("jet3") << "types-jet3.mdb" << QStringList{"Table1", "Table2", "Table3", "Table4"};
    }
    // Both files open as AccessSource, and the table lists must match in content and in order.
    void accessTables() {
        if (!haveSharedData())
            QSKIP("shared test data not found (set VELOTRIX_TESTDATA to the shared testdata folder)");
        QFETCH(QString, file);
        QFETCH(QStringList, tables);
        auto source = openSourceDatabase(testData(file));
        QVERIFY(dynamic_cast<AccessSource*>(source.get()));
        QCOMPARE(source->tables(), tables);
    }

    void jet4CyrillicText() {
        if (!haveSharedData())
            QSKIP("shared test data not found (set VELOTRIX_TESTDATA to the shared testdata folder)");
        auto source = openSourceDatabase(testData(QStringLiteral("unicode-jet4.mdb")));
        const SourceTable t = source->readTable(QStringLiteral("Table"));
        QCOMPARE(t.columns, (QStringList{"ID", "Unicode"}));
        QCOMPARE(t.rows.size(), size_t(8)); // the last row holds the control characters 1 to 31
        QCOMPARE(t.rows[2].at(1).toString(), QStringLiteral("Мир"));
        // Integer columns come back as LongLong, not as int.
        QCOMPARE(t.rows[2].at(0).typeId(), QMetaType::LongLong);
        QCOMPARE(t.rows[2].at(0).toLongLong(), 3);
    }

    void jet3Types() {
        if (!haveSharedData())
            QSKIP("shared test data not found (set VELOTRIX_TESTDATA to the shared testdata folder)");
        auto source = openSourceDatabase(testData(QStringLiteral("types-jet3.mdb")));
        const SourceTable t = source->readTable(QStringLiteral("Table1"));
        QCOMPARE(t.columns, (QStringList{"A", "B", "C", "D", "E", "F", "G", "H", "I"}));
        QVERIFY(!t.rows.empty());
        const QVariantList& row = t.rows.front();
        QCOMPARE(row.at(0), QVariant(QStringLiteral("a")));
        QCOMPARE(row.at(1), QVariant(QStringLiteral("b")));
        QCOMPARE(row.at(2).typeId(), QMetaType::LongLong);
        QCOMPARE(row.at(3).typeId(), QMetaType::LongLong);
        QCOMPARE(row.at(4).typeId(), QMetaType::LongLong);
        QCOMPARE(row.at(5).typeId(), QMetaType::Double);
        QCOMPARE(row.at(6).typeId(), QMetaType::QDateTime);
        QVERIFY(row.at(6).toDateTime().isValid());
        QCOMPARE(row.at(7).typeId(), QMetaType::Double);
        QCOMPARE(row.at(8).typeId(), QMetaType::Bool);
    }

    void unknownTableIsRefused() {
        if (!haveSharedData())
            QSKIP("shared test data not found (set VELOTRIX_TESTDATA to the shared testdata folder)");
        auto source = openSourceDatabase(testData(QStringLiteral("types-jet3.mdb")));
        // MSysObjects is Access's system catalogue and is refused like any table not in the list.
        QVERIFY_THROWS_EXCEPTION(SourceError, source->readTable(QStringLiteral("MSysObjects")));
    }

    // Files that are not Access databases, or damaged ones: a message naming the file, never a crash.
    void badFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Without the shared files the damaged copies are empty: still no database, still a message.
        const QByteArray jet4 =
            haveSharedData() ? readAll(testData(QStringLiteral("unicode-jet4.mdb"))) : QByteArray();
        // 24 pages of 4096 random bytes from a fixed seed, so the same file is written on every
        // run.
        QByteArray random(4096 * 24, '\0');
        QRandomGenerator rng(16);
        for (char& c : random)
            c = char(rng.bounded(256));
        QTest::newRow("text") << QByteArray("number1;producer1;number2;producer2\n1;A;2;B\n");
        QTest::newRow("empty") << QByteArray();
        // Cut after 100000 bytes, leaving the later pages missing.
        QTest::newRow("truncated") << jet4.left(100000);
        QTest::newRow("header only") << jet4.left(4096);
        // The first 0x80 bytes of the real file, then random bytes to the end.
        QTest::newRow("random after header") << jet4.left(0x80) + random.mid(0x80);
        // The third page is replaced by random bytes, and the pages before and after it are kept.
        QTest::newRow("catalogue page destroyed")
            << jet4.left(4096 * 2) + random.left(4096) + jet4.mid(4096 * 3);
    }
    // Each case must end in the damaged-file message naming the path, whether it comes from the
    // open, from tables() or from a readTable call.
    void badFiles() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.mdb"));
        writeFile(path, bytes);
        try {
            auto source = openSourceDatabase(path);
            for (const QString& t : source->tables())
                source->readTable(t);
            QFAIL("a bad file was read without an error");
        } catch (const SourceError& e) {
            QCOMPARE(e.message(), damagedAccessFileText(path));
            QVERIFY(e.message().contains(QStringLiteral("не является базой данных Access или повреждён")));
        }
    }

    void sqliteSource() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.db"));
        {
            db::Connection c;
            c.open(path, true);
            c.execScript(QStringLiteral("create table cross_list(id integer primary key autoincrement, "
                                        "number1 text, price real, made text);"
                                        "create table \"odd \"\"name\"(x);"));
            c.execute(QStringLiteral("insert into cross_list(number1, price, made) values(:n, :p, NULL)"),
                      {{QStringLiteral("n"), QStringLiteral("Ё-12")}, {QStringLiteral("p"), 12.5}});
        }
        const QByteArray before = readAll(path);
        auto source = openSourceDatabase(path);
        // sqlite_sequence, created by the autoincrement column, is not listed, and reading it is
        // refused below.
        QCOMPARE(source->tables(), (QStringList{"cross_list", "odd \"name"}));
        const SourceTable t = source->readTable(QStringLiteral("cross_list"));
        QCOMPARE(t.columns, (QStringList{"id", "number1", "price", "made"}));
        QCOMPARE(t.rows.size(), size_t(1));
        QCOMPARE(t.rows[0].at(1), QVariant(QStringLiteral("Ё-12")));
        QCOMPARE(t.rows[0].at(2).toDouble(), 12.5);
        // The NULL inserted for made comes back as a null QVariant.
        QVERIFY(t.rows[0].at(3).isNull());
        // Column lookup ignores case: NUMBER1 finds number1 at index 1.
        QCOMPARE(t.columnIndex(QStringLiteral("NUMBER1")), 1);
        QCOMPARE(source->readTable(QStringLiteral("odd \"name")).rows.size(), size_t(0));
        QVERIFY_THROWS_EXCEPTION(SourceError, source->readTable(QStringLiteral("sqlite_sequence")));
        source.reset();
        // Reading leaves the database file unchanged byte for byte.
        QCOMPARE(readAll(path), before);
    }

    void csvSource_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QVariantList>("lastRow");
        QTest::addColumn<int>("rows");
        // A field left empty between delimiters reads as a null QVariant.
        QTest::newRow("semicolons, crlf")
            << QByteArray("a;b;c\r\n1;2;3\r\nx;;z\r\n") << QStringList{"a", "b", "c"}
            << QVariantList{"x", QVariant(), "z"} << 2;
        // A quoted empty field reads as an empty string rather than null, a quoted comma stays in
        // its field, and a quoted newline stays inside the value.
        QTest::newRow("commas, quotes")
            << QByteArray("a,b\n\"1,5\",\"say \"\"hi\"\"\"\n\"\",\"two\nlines\"\n") << QStringList{"a", "b"}
            << QVariantList{QString(""), "two\nlines"} << 2;
        // The blank line is skipped, and the short row is padded with a null for c.
        QTest::newRow("tabs, short row, blank line")
            << QByteArray("a\tb\tc\n\n1\t2\n") << QStringList{"a", "b", "c"}
            << QVariantList{"1", "2", QVariant()} << 1;
        // Bytes from toAnsi must decode back to the same Cyrillic names and values.
        QTest::newRow("windows-1251")
            << toAnsi(QStringLiteral("номер;производитель\nА-1;Завод"))
            << QStringList{"номер", "производитель"} << QVariantList{"А-1", "Завод"} << 1;
        // The UTF-8 byte-order mark is dropped, so the first column name is just n.
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBFn;p\n\xD0\xAF;b\n")
                                        << QStringList{"n", "p"} << QVariantList{"Я", "b"} << 1;
    }
    void csvSource() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, columns);
        QFETCH(QVariantList, lastRow);
        QFETCH(int, rows);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pairs.csv"));
        writeFile(path, bytes);
        auto source = openSourceDatabase(path);
        // The one table is named after the file, without its extension.
        QCOMPARE(source->tables(), QStringList{"pairs"});
        const SourceTable t = source->readTable(QStringLiteral("pairs"));
        QCOMPARE(t.columns, columns);
        QCOMPARE(int(t.rows.size()), rows);
        QCOMPARE(t.rows.back(), lastRow);
    }

    void csvFaults_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("extra field") << QByteArray("a;b\n1;2\n1;2;3\n") << "Ошибка в строке 3 файла";
        QTest::newRow("open quote") << QByteArray("a;b\n1;\"2\n") << "Ошибка в строке 2 файла";
    }
    void csvFaults() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.csv"));
        writeFile(path, bytes);
        auto source = openSourceDatabase(path);
        try {
            source->readTable(QStringLiteral("bad"));
            QFAIL("no error");
        } catch (const SourceError& e) {
            // Only the start of the message is fixed; the file name follows it.
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestSourceDatabase)
#include "tst_sourcedatabase.moc"
