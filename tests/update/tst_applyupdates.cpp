/*
 * Exercises the update pass (applyUpdates) and its lookup helpers against a temporary catalogue.
 * Each test builds a Home, writes input files in Windows-1251 stamped with kListed, and runs the
 * pass with a Recorder that collects captions, error boxes and both percents. It then compares
 * database rows, the per-file report and the UPDFILES records that decide whether a later pass
 * applies a file again. Folder-driven golden cases cover whole passes. Targeted tests cover
 * progress arithmetic, damaged and special files, out-of-range DOS stamps, a pass stopped mid-way,
 * user categories and a lost transaction.
 */
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "catalogue/CategoryTree.h"
#include "editors/CategoryWrites.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/text/Cp1251.h"
#include "update/ApplyUpdates.h"
#include "update/UpdateLookups.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>
#include <algorithm>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// The modification time every input file gets, as the download gives it the server's listing date.
const QDateTime kListed(QDate(2024, 1, 15), QTime(10, 0, 0));

// Decimal text of the DOS stamp of kListed. The golden test puts it in place of {STAMP} in
// setup.sql and swaps it back in the results, so expected files do not depend on the number.
QString stampText() {
    return QString::number(dosDateTime(kListed));
}

// Records what the pass reports, one line per caption, error box and file.
class Recorder : public UpdateProgress {
public:
    // The prefix keeps bold captions apart from plain ones, because logs are compared line for
    // line with golden log.txt files.
    void setStageText(const QString& text, bool bold) override {
        log << (bold ? QStringLiteral("lbl2 (bold): ") : QStringLiteral("lbl2: ")) + text;
    }
    // Every file and pass percent is kept in call order, so tests can check the whole sequence and
    // not just the end value.
    void setFilePercent(int percent) override { curr << percent; }
    void setPassPercent(int percent) override { all << percent; }
    void showError(const QString& text, const QString& caption) override {
        log << QStringLiteral("error box «%1»: %2").arg(caption, text);
    }

    // Appends one line per outcome, in the report's order, then the last pass percent seen. A
    // Recorder reused across passes keeps accumulating both the log and the percents.
    void report(const UpdateReport& r) {
        for (const UpdateFileOutcome& f : r.files) {
            QString line = f.file.fileName + QStringLiteral(": ");
            if (!f.present)
                line += QStringLiteral("absent");
            else if (!f.applied)
                line += QStringLiteral("skipped, lines %1").arg(f.lines);
            else
                line += QStringLiteral("applied, lines %1, used %2, skipped %3, failed statements %4")
                            .arg(f.lines)
                            .arg(f.used)
                            .arg(f.skipped)
                            .arg(f.failedStatements);
            log << line;
        }
        // Falls back to 0 when the pass reported no percent at all.
        log << QStringLiteral("RzPSAll %1").arg(all.isEmpty() ? 0 : all.last());
    }

    QStringList log;
    QList<int> curr;
    QList<int> all;
};

// Stops the pass, as a kill would, when the step with the given caption begins.
class StoppingRecorder : public Recorder {
public:
    // Stops the pass by throwing from inside the progress callback, so the exception leaves
    // applyUpdates mid-step and the test must catch it.
    explicit StoppingRecorder(const QString& caption) : m_caption(caption) {}
    void setStageText(const QString& text, bool bold) override {
        // Logs first, so the caption that stopped the pass is still in the log.
        Recorder::setStageText(text, bold);
        // Exact match on the full caption, e.g. "Обновление базы данных: Цены", not a prefix.
        if (text == m_caption)
            throw std::runtime_error("stopped");
    }

private:
    QString m_caption;
};

// Writes text as the distributor does: Windows-1251, every line ended by lineEnd.
bool writeUpdateFile(const QString& path, const QStringList& lines, const QByteArray& lineEnd) {
    // lineEnd is appended after every line, the last one too, so the file always ends with a line
    // end unless lines is empty.
    QByteArray bytes;
    for (const QString& l : lines)
        bytes += toAnsi(l) + lineEnd;
    QFile f(path);
    // A short write counts as failure as well as a failed open.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    // Gives the file the listing stamp that UPDFILES records are compared with; the result is
    // false when the date cannot be set.
    return setLocalFileDate(path, kListed);
}

// Writes the bytes unchanged, with no encoding and no added line ends, for damaged or empty
// inputs; it sets the same stamp.
bool writeRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return setLocalFileDate(path, kListed);
}

// Returns an empty string for a file that cannot be opened. The golden test relies on this to
// treat setup.sql as optional.
QString readUtf8(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The lines of a UTF-8 text file, without a last empty line.
QStringList textLines(const QString& path) {
    // Example: "a\nb\n" splits into "a", "b", "" and becomes {"a", "b"}. Only one trailing empty
    // entry is dropped, and a '\r' before '\n' stays in the line.
    QStringList lines = readUtf8(path).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A column as dump text: NULL becomes \N, and backslash, tab, newline and CR are escaped so every
// row stays one line with unambiguous tab-separated cells.
QString cell(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return QStringLiteral("\\N");
    QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                  sqlite3_column_bytes(stmt, column));
    // Backslashes are escaped first; done later, the backslashes the other escapes add would be
    // doubled again.
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    s.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return s;
}

// The rows of table with the given columns, ordered by the first, as tab-separated lines under a header.
// REAL values show as SQLite writes them ("12.0"), so a number's type shows too.
QStringList dumpTable(db::Connection& conn, const QString& table, const QStringList& columns) {
    // The first line is the header, the joined column names, so a dump and its expected file can
    // be compared as whole lists.
    QStringList out{columns.join(QLatin1Char('\t'))};
    // Names come from the expected files of the test's own golden folders.
    const QString sql = QStringLiteral("select %1 from %2 order by %3, rowid")
                            .arg(columns.join(QStringLiteral(", ")), table, columns.first());
    db::StatementLease lease(conn, sql);
    int rc;
    while ((rc = sqlite3_step(lease.get())) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < columns.size(); ++c)
            row << cell(lease.get(), c);
        out << row.join(QLatin1Char('\t'));
    }
    // Any end other than SQLITE_DONE is passed to conn.fail with the statement text.
    if (rc != SQLITE_DONE)
        conn.fail(sql);
    return out;
}

// Every row of a query as a list of QVariant values, one per field in column order, for direct
// comparison with literal rows.
QList<QVariantList> rows(db::Connection& conn, const QString& sql) {
    db::Query q(conn, sql);
    q.open();
    QList<QVariantList> out;
    for (; !q.eof(); q.next()) {
        QVariantList row;
        for (int i = 0; i < q.fieldCount(); ++i)
            row << q.field(i).value();
        out << row;
    }
    return out;
}

// The goods, remains and category steps refuse a file with no line of their layout.
bool refusedForNoUsableLine(const UpdateFileOutcome& f) {
    // Predicts which present files a pass leaves out of UPDFILES: goods, remains and category-tree
    // files with no used line. damagedFiles builds its expected record list from it.
    const bool emptiesItsTable = f.file.kind == UpdateKind::Goods || f.file.kind == UpdateKind::Remains ||
                                 f.file.kind == UpdateKind::categoryTree;
    return emptiesItsTable && f.used == 0;
}

} // namespace

// Each private slot is a test; a slot ending in _data supplies the rows that the slot of the same
// name runs once each.
class TstApplyUpdates : public QObject {
    Q_OBJECT

    // A temporary home with an empty catalogue, its update folder and a connection.
    struct Home {
        // Order matters: the catalogue is created before the connection opens its database file.
        TestHome home;
        db::Connection conn;
        UpdateSettings settings;
        Home() {
            home.createCatalogue();
            conn.open(home.dbPath());
            settings.homeFolder = home.path();
            // The customer, version and branch codes match the file names the tests write, such as
            // C1_01.pgd and LVIV.prm. The golden test overrides them from case.ini.
            settings.customerCode = QStringLiteral("C1");
            settings.customerCodeVersion = QStringLiteral("01");
            settings.branchCode = QStringLiteral("LVIV");
            // The update folder is created up front so input files can be written before the first
            // pass.
            QDir().mkpath(settings.updateFolder());
        }
        // The name is appended to updateFolder() with no separator added.
        QString file(const QString& name) const { return settings.updateFolder() + name; }
        UpdateReport apply(Recorder& r) { return ::applyUpdates(conn, settings, r); }
    };

private Q_SLOTS:
    // Each folder of golden/ holds a case: case.ini (customer, line ends, passes, tables to check), an
    // optional setup.sql run on the empty catalogue first ({STAMP} stands for the input files' stamp),
    // in/ with the update files as UTF-8 text, and expected/ with the rows of each checked table and the
    // log of what the pass reported. VELOTRIX_WRITE_GOLDEN=1 writes the results into expected/ instead.
    void golden_data() {
        // The test takes one column: the path of one case folder under GOLDEN_DIR.
        QTest::addColumn<QString>("folder");
        const QDir root(QStringLiteral(GOLDEN_DIR));
        const QStringList cases = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        // Requiring at least ten cases keeps a wrong or empty GOLDEN_DIR from passing with no
        // rows.
        QVERIFY(cases.size() >= 10);
        for (const QString& c : cases)
            QTest::newRow(qPrintable(c)) << root.filePath(c);
    }
    void golden() {
        QFETCH(QString, folder);
        const QSettings ini(folder + QStringLiteral("/case.ini"), QSettings::IniFormat);
        Home h;
        h.settings.customerCode = ini.value(QStringLiteral("customer/code")).toString();
        h.settings.customerCodeVersion = ini.value(QStringLiteral("customer/version")).toString();
        h.settings.branchCode = ini.value(QStringLiteral("customer/branch")).toString();
        // Detailed remains default to on when a customer code is given and off when it is empty,
        // unless case.ini sets them.
        h.settings.detailedRemains =
            ini.value(QStringLiteral("pass/detailedRemains"), !h.settings.customerCode.isEmpty()).toBool();
        const QString lineEndName =
            ini.value(QStringLiteral("pass/lineEnd"), QStringLiteral("crlf")).toString();
        // "lf" and "cr" choose those endings; any other value, or none, gives CRLF.
        const QByteArray lineEnd = lineEndName == QLatin1String("lf")   ? QByteArray("\n")
                                   : lineEndName == QLatin1String("cr") ? QByteArray("\r")
                                                                        : QByteArray("\r\n");
        const int passes = ini.value(QStringLiteral("pass/passes"), 1).toInt();
        const QStringList tables = ini.value(QStringLiteral("check/tables")).toStringList();
        QVERIFY(!tables.isEmpty());

        const QString setup = readUtf8(folder + QStringLiteral("/setup.sql"));
        // setup is const, so a copy takes the replacement.
        if (!setup.isEmpty())
            h.conn.execScript(QString(setup).replace(QStringLiteral("{STAMP}"), stampText()));
        const QDir in(folder + QStringLiteral("/in"));
        // Every file in in/ is read as UTF-8 lines and rewritten into the update folder as
        // Windows-1251 with the case's line end and the listing stamp.
        for (const QString& name : in.entryList(QDir::Files))
            QVERIFY(writeUpdateFile(h.file(name), textLines(in.filePath(name)), lineEnd));

        Recorder r;
        // One Recorder serves all passes, so log.txt holds every pass in order, with "pass N"
        // markers only when there are several.
        for (int pass = 1; pass <= passes; ++pass) {
            if (passes > 1)
                r.log << QStringLiteral("pass %1").arg(pass);
            r.report(h.apply(r));
        }

        const QString expected = folder + QStringLiteral("/expected/");
        const bool write = qEnvironmentVariableIntValue("VELOTRIX_WRITE_GOLDEN") == 1;
        QMap<QString, QStringList> actual;
        actual.insert(QStringLiteral("log.txt"), r.log);
        for (const QString& table : tables) {
            // Columns come from the first line of the existing expected file. Even in write mode a
            // new table needs an expected file with its header line first.
            const QStringList header =
                textLines(expected + table + QStringLiteral(".tsv")).value(0).split(QLatin1Char('\t'));
            // A missing or empty expected file yields a single empty column name, which fails
            // here.
            QVERIFY2(!header.first().isEmpty(), qPrintable(table + QStringLiteral(": no header")));
            actual.insert(table + QStringLiteral(".tsv"), dumpTable(h.conn, table, header));
        }
        for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
            QStringList lines = it.value();
            // Every occurrence of the stamp number is turned back into {STAMP} before comparing or
            // writing.
            for (QString& l : lines)
                l.replace(stampText(), QStringLiteral("{STAMP}"));
            // Write mode overwrites the expected file and skips the comparison for that file.
            if (write) {
                QFile f(expected + it.key());
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
                continue;
            }
            QCOMPARE(lines, textLines(expected + it.key()));
        }
    }

    // The whole-pass percent moves by each skipped file's share of all lines and, in an applied file, line by
    // line from where it stood; the file percent counts the lines of the current file.
    void progressArithmetic() {
        Home h;
        // C1_01.pgd has 3 lines and Tree.pct has 7, so 10 lines in all. The pgd file is recorded
        // below with its current stamp, so the pass skips it.
        QVERIFY(writeUpdateFile(h.file(QStringLiteral("C1_01.pgd")), {"A;5", "B;7", "C;9"}, "\r\n"));
        QVERIFY(writeUpdateFile(
            h.file(QStringLiteral("Tree.pct")),
            {"1;0;1;Root", "2;1;1;a", "3;1;2;b", "4;1;3;c", "5;1;4;d", "6;1;5;e", "7;1;6;f"}, "\r\n"));
        // The recorded stamp equals the file's, which is what marks the file as already applied.
        h.conn.execute(QStringLiteral("insert into UPDFILES (FNAME, FDATE) values ('C1_01.pgd', :S)"),
                       {{QStringLiteral("S"), dosDateTime(kListed)}});
        Recorder r;
        h.apply(r);
        // The skipped file adds its 3/10 share at once, giving 30; then each of the 7 tree lines
        // adds 10, from 40 to 100.
        QCOMPARE(r.all, (QList<int>{30, 40, 50, 60, 70, 80, 90, 100}));
        // File percent is truncated: 1/7 gives 14, 4/7 gives 57 and 6/7 gives 85, with 100 on the
        // last line. The skipped pgd file reports no file percent and no caption.
        QCOMPARE(r.curr, (QList<int>{14, 28, 42, 57, 71, 85, 100}));
        QCOMPARE(r.log, (QStringList{"lbl2: Обновление базы данных",
                                     "lbl2: Обновление базы данных: Дерево категорий",
                                     "lbl2 (bold): Обновление завершенно."}));
    }

    void emptyFolder() {
        Home h;
        Recorder r;
        const UpdateReport report = h.apply(r);
        // The report lists all 7 kinds even when the folder is empty, each absent and not applied.
        QCOMPARE(int(report.files.size()), 7);
        for (const UpdateFileOutcome& f : report.files)
            QVERIFY(!f.present && !f.applied);
        // With nothing to apply, the pass percent is reported once, as 100.
        QCOMPARE(r.all, QList<int>{100});
        QCOMPARE(r.log.last(), QStringLiteral("lbl2 (bold): Обновление завершенно."));
    }

    // Known numbers get one update of the fields that are given and differ, compared case-sensitively,
    // for every item of that number; unknown ones are inserted with the largest key plus 1.
    void findOrAddItem() {
        Home h;
        h.conn.execScript(QStringLiteral(
            "insert into ITEMS (ID, NUM, PROD_NAME, DESCR, CID) values (7, 'AB-1', 'ORSENTA', 'Диск', 12);"
            "insert into ITEMS (ID, NUM, PROD_NAME, DESCR, CID) values (9, 'ab-1', 'Other', 'Второй', 3);"
            "insert into ITEMS (ID, NUM, PROD_NAME, DESCR, CID) values (20, 'ZZ', 'P', 'D', NULL);"));
        ItemSnapshot items;
        items.load(h.conn, QStringLiteral("SELECT ID, NUM, PROD_NAME, DESCR, CID from ITEMS"));
        // The number lookup ignores case, so items 7 and 9 share one entry.
        QCOMPARE(items.size(), size_t(2)); // AB-1 and ab-1 are one number
        Recorder r;
        int failed = 0;

        // The call returns 7, and the count confirms that item 9's description was not set to
        // "Диск". Values equal to item 7's change nothing, not even on item 9.
        QCOMPARE(::findOrAddItem(h.conn, items, "Ab-1", "12", "Диск", "ORSENTA", r, &failed), qint64(7));
        QCOMPARE(h.conn.scalar(QStringLiteral("select count(*) from ITEMS where DESCR = 'Диск'")).toInt(), 1);

        // The empty description is not given; "orsenta" differs from "ORSENTA" by case, so
        // PROD_NAME is updated on both items. CID 12 equals item 7's value, so item 9 keeps 3.
        QCOMPARE(::findOrAddItem(h.conn, items, "AB-1", "12", "", "orsenta", r, &failed), qint64(7));
        QCOMPARE(
            rows(h.conn, QStringLiteral(
                             "select ID, PROD_NAME, DESCR, CID from ITEMS where ID in (7, 9) order by ID")),
            (QList<QVariantList>{{7, "orsenta", "Диск", 12}, {9, "orsenta", "Второй", 3}}));

        // A known item whose CID is NULL gets the given category.
        QCOMPARE(::findOrAddItem(h.conn, items, "ZZ", "5", "", "", r, &failed), qint64(20));
        QCOMPARE(h.conn.scalar(QStringLiteral("select CID from ITEMS where ID = 20")).toInt(), 5);

        // A new number gets the largest ID plus 1, which is 21 here. The next call finds it in any
        // case, so the snapshot must learn the added number.
        QCOMPARE(::findOrAddItem(h.conn, items, "NEW-1", "4", "Новый", "VELMOTT", r, &failed), qint64(21));
        QCOMPARE(::findOrAddItem(h.conn, items, "new-1", "4", "Новый", "VELMOTT", r, &failed), qint64(21));
        // Only the given fields are written on insert; PID and DID stay NULL.
        QCOMPARE(
            rows(h.conn,
                 QStringLiteral("select ID, NUM, PROD_NAME, DESCR, CID, PID, DID from ITEMS where ID = 21")),
            (QList<QVariantList>{{21, "NEW-1", "VELMOTT", "Новый", 4, QVariant(), QVariant()}}));
        QCOMPARE(failed, 0);

        // A category that is no number makes the statement fail: nothing is written.
        QCOMPARE(::findOrAddItem(h.conn, items, "ZZ", "x", "Другое", "", r, &failed), qint64(20));
        // An insert that fails returns 0 and adds no row.
        QCOMPARE(::findOrAddItem(h.conn, items, "NEW-2", "x", "Новый", "VELMOTT", r, &failed), qint64(0));
        const QByteArray tooLong(51, 'N');
        // A 51-byte number makes the insert fail, so the call returns 0.
        QCOMPARE(::findOrAddItem(h.conn, items, std::string_view(tooLong.constData(), size_t(tooLong.size())),
                                 "1", "d", "p", r, &failed),
                 qint64(0));
        // Each failed statement is counted through the pointer and adds nothing to the log: no
        // error box.
        QCOMPARE(failed, 3);
        QCOMPARE(h.conn.scalar(QStringLiteral("select count(*) from ITEMS")).toInt(), 4);
        QCOMPARE(h.conn.scalar(QStringLiteral("select DESCR from ITEMS where ID = 20")).toString(),
                 QStringLiteral("D"));
        QVERIFY(r.log.isEmpty());
    }

    void maxFieldValue() {
        Home h;
        Recorder r;
        // An empty table gives 0.
        QCOMPARE(::maxFieldValue(h.conn, QStringLiteral("ITEMS"), QStringLiteral("ID"), r), qint64(0));
        h.conn.execute(QStringLiteral("insert into ITEMS (ID, NUM) values (41, 'X')"));
        QCOMPARE(::maxFieldValue(h.conn, QStringLiteral("ITEMS"), QStringLiteral("ID"), r), qint64(41));
        QVERIFY(r.log.isEmpty());
        // A missing table also gives 0 but shows one error box with caption "Ошибка" and SQLite's
        // message.
        QCOMPARE(::maxFieldValue(h.conn, QStringLiteral("NO_SUCH"), QStringLiteral("ID"), r), qint64(0));
        QCOMPARE(r.log.size(), 1);
        QVERIFY2(r.log.first().startsWith(QStringLiteral("error box «Ошибка»: no such table")),
                 qPrintable(r.log.first()));
    }

    void groupsAndDiscounts() {
        Home h;
        // Two groups differ only by case. Item B points at group 99, which does not exist, so its
        // join yields a NULL discount.
        h.conn.execScript(QStringLiteral(
            "insert into GR_DISCOUNTS (ID, DESCR, DISC_VAL) values (3, 'Тормоза', 0.15);"
            "insert into GR_DISCOUNTS (ID, DESCR, DISC_VAL) values (4, 'тормоза', 0.2);"
            "insert into ITEMS (ID, NUM) values (1, 'A'); insert into ITEMS (ID, NUM) values (2, 'B');"
            "insert into OUR_ITEMS (ID, GR_ID) values (1, 3); insert into OUR_ITEMS (ID, GR_ID) values (2, "
            "99);"));
        GroupSnapshot groups;
        groups.load(h.conn, QStringLiteral("SELECT ID, DESCR, DISC_VAL from GR_DISCOUNTS"));
        // The group name lookup ignores the case of Cyrillic letters; of the two matching groups,
        // 3 is returned.
        QCOMPARE(::findGroupId(groups, "ТОРМОЗА"), qint64(3));
        // An unknown group name gives 0.
        QCOMPARE(::findGroupId(groups, "Подвеска"), qint64(0));
        ItemSnapshot discounts;
        discounts.load(h.conn,
                       QStringLiteral("SELECT I.ID, I.NUM, GR.DISC_VAL FROM ITEMS as I LEFT JOIN OUR_ITEMS "
                                      "as OI ON OI.ID = I.ID LEFT JOIN GR_DISCOUNTS as GR ON GR.ID = "
                                      "OI.GR_ID ORDER BY I.ID"));
        // The item number lookup ignores case, so "a" finds A.
        QCOMPARE(::findItemDiscount(discounts, "a"), 0.15);
        // A NULL discount from the left join and an unknown number both give 0.0.
        QCOMPARE(::findItemDiscount(discounts, "B"), 0.0);
        QCOMPARE(::findItemDiscount(discounts, "C"), 0.0);
    }

    // Whatever a file holds, the pass ends: lines it cannot use are skipped or end their step with the
    // step's error box, and what other steps applied stays.
    void damagedFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // A fixed seed makes the garbage bytes the same on every run.
        QRandomGenerator random(20240115);
        QByteArray garbage(64 * 1024, Qt::Uninitialized);
        for (char& c : garbage)
            c = char(random.bounded(256));
        QByteArray semicolons = garbage;
        // Every 7th byte becomes the separator, so lines split into many fields of random content.
        for (int i = 0; i < semicolons.size(); i += 7)
            semicolons[i] = ';';
        const QByteArray utf8 = QStringLiteral("P-1;Колодка тормозная передняя;ORSENTA;Тормоза;2\n").toUtf8();
        for (const char* name :
             {"GoodsBase.pdb", "GoodsBasePR.ppr", "LVIV.prm", "C1_01.pgd", "C1_01.psp", "Bonus.pbn"}) {
            QTest::addRow("%s: binary garbage", name) << QString::fromLatin1(name) << garbage;
            QTest::addRow("%s: garbage with separators", name) << QString::fromLatin1(name) << semicolons;
            // The second line has no line end and too few fields.
            QTest::addRow("%s: truncated line", name)
                << QString::fromLatin1(name) << QByteArray("P-1;12.5;3\r\nP-1;1");
            // UTF-8 bytes will be read as Windows-1251.
            QTest::addRow("%s: UTF-8 text", name) << QString::fromLatin1(name) << utf8;
            QTest::addRow("%s: empty", name) << QString::fromLatin1(name) << QByteArray();
        }
    }
    // Tree.pct is always valid, and so is the goods file unless it is the damaged one. Their rows
    // show that one damaged file does not undo another step.
    void damagedFiles() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        Home h;
        QVERIFY(
            writeUpdateFile(h.file(QStringLiteral("Tree.pct")), {"1;0;1;Каталог", "2;1;1;Тормоза"}, "\r\n"));
        if (name != QLatin1String("GoodsBase.pdb"))
            QVERIFY(writeUpdateFile(h.file(QStringLiteral("GoodsBase.pdb")),
                                    {"P-1;Колодка;ORSENTA;Тормоза;2"}, "\r\n"));
        QVERIFY(writeRaw(h.file(name), bytes));
        Recorder r;
        const UpdateReport report = h.apply(r);
        QCOMPARE(r.log.last(), QStringLiteral("lbl2 (bold): Обновление завершенно."));
        QCOMPARE(r.all.last(), 100);
        QStringList recorded;
        for (const UpdateFileOutcome& f : report.files) {
            if (f.present) {
                // Every present file is applied, even a damaged one; damage shows in the counts or
                // the error, not as a skip.
                QVERIFY2(f.applied, qPrintable(f.file.fileName));
                QCOMPARE(f.used + f.skipped <= f.lines, true);
                // Files refused for having no usable line are left out of the list of files
                // expected in UPDFILES.
                if (!refusedForNoUsableLine(f))
                    recorded << f.file.fileName;
            }
        }
        QCOMPARE(rows(h.conn, QStringLiteral("select ID, PARENT_ID, NAME from ITREE order by ID")),
                 (QList<QVariantList>{{1, 0, "Каталог"}, {2, 1, "Тормоза"}}));
        if (name != QLatin1String("GoodsBase.pdb"))
            QCOMPARE(
                rows(h.conn, QStringLiteral("select I.NUM from OUR_ITEMS OI join ITEMS I on I.ID = OI.ID")),
                (QList<QVariantList>{{"P-1"}}));
        // Every file with a usable line is recorded, so the same damaged file is not applied again; one
        // without is tried again.
        QCOMPARE(h.conn.scalar(QStringLiteral("select count(*) from UPDFILES")).toInt(), recorded.size());
        // On a second pass with unchanged files, only present files that were not recorded are
        // applied again.
        Recorder again;
        for (const UpdateFileOutcome& f : h.apply(again).files)
            QCOMPARE(f.applied, f.present && !recorded.contains(f.file.fileName));
    }

    // A goods, remains or category file with no line of its layout would leave its table empty: it is the
    // file's error instead, its table stays and the file is not recorded. The other files may be empty.
    // Long files, whose lines are prepared ahead of the writing in blocks: a bad price stops the step at its
    // line with everything before it written, and a number new to the catalogue that comes again later in
    // the goods file finds the item its first line added.
    void longFiles() {
        Home h;
        QStringList goods, prices;
        // The first 1500 lines add items N-0 to N-1499. The next 1500 repeat the numbers in lower
        // case and so update those same items.
        for (int i = 0; i < 1500; ++i)
            goods << QStringLiteral("N-%1;Первый;VELMOTT;Г1;3").arg(i);
        for (int i = 0; i < 1500; ++i)
            goods << QStringLiteral("n-%1;Второй;VELMOTT;Г1;3").arg(i);
        for (int i = 0; i < 1500; ++i)
            prices << QStringLiteral("N-%1;%2").arg(i).arg(i == 1100 ? QStringLiteral("abc")
                                                                     : QString::number(i));
        QVERIFY(writeUpdateFile(h.file(QStringLiteral("GoodsBase.pdb")), goods, "\r\n"));
        QVERIFY(writeUpdateFile(h.file(QStringLiteral("GoodsBasePR.ppr")), prices, "\r\n"));
        Recorder r;
        const UpdateReport report = h.apply(r);
        for (const UpdateFileOutcome& f : report.files) {
            if (f.file.kind == UpdateKind::Goods) {
                QCOMPARE(f.used, 3000);
                // Goods lines all count as used, and no error ends the goods step.
                QCOMPARE(f.failedStatements, 1500); // the price-list row of a number written twice
                QCOMPARE(f.error, QString());
            } else if (f.file.kind == UpdateKind::Prices) {
                QCOMPARE(f.used, 1101);
                QCOMPARE(f.error, QStringLiteral("'abc' is not a valid floating point value"));
            }
        }
        // The case-only repeats added no items, and their description overwrote the first one on
        // every item.
        QCOMPARE(h.conn.scalar(QStringLiteral("select count(*) from ITEMS")).toInt(), 1500);
        QCOMPARE(h.conn
                     .scalar(QStringLiteral("select count(*) from ITEMS where DESCR = 'Второй' and "
                                            "PROD_NAME = 'VELMOTT' and CID = 3"))
                     .toInt(),
                 1500);
        QCOMPARE(h.conn.scalar(QStringLiteral("select count(*) from OUR_ITEMS")).toInt(), 1500);
        QCOMPARE(rows(h.conn, QStringLiteral("select count(*), min(I.NUM), max(PRICE) from OUR_ITEMS as OI "
                                             "join ITEMS as I on I.ID = OI.ID where PRICE is not null")),
                 (QList<QVariantList>{{1100, QStringLiteral("N-0"), 1099.0}}));
    }

    void fileWithoutUsableLine_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");
        // One line with three fields and one with only empty fields; neither fits the goods,
        // remains or category layout.
        const QByteArray otherLayout("P-1;1;2\r\n;;\r\n");
        for (const char* name : {"GoodsBase.pdb", "LVIV.prm", "Tree.pct"}) {
            QTest::addRow("%s: empty", name) << QString::fromLatin1(name) << QByteArray() << true;
            QTest::addRow("%s: other layout", name) << QString::fromLatin1(name) << otherLayout << true;
        }
        for (const char* name : {"C1_01.pgd", "C1_01.psp", "Bonus.pbn"})
            QTest::addRow("%s: empty", name) << QString::fromLatin1(name) << QByteArray() << false;
    }
    void fileWithoutUsableLine() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);
        Home h;
        // One row in each of the three tables the refused steps could empty.
        h.conn.execScript(QStringLiteral(
            "insert into ITEMS (ID, NUM) values (1, 'P-1');"
            "insert into OUR_ITEMS (ID, GR_ID, PRICE, REAL_PRICE, OST, OST_DEP) values (1, 0, 10, 10, '3', "
            "'1');"
            "insert into REMS_DEPART (ID, OUR_ITEMS_ID, DEPART_NAME, VAL, ORD) values (1, 1, 'Львов', '2', "
            "4);"
            "insert into ITREE (ID, PARENT_ID, ORD, NAME) values (1, 0, 1, 'Каталог');"));
        // With one row per table, the cross join is a single row holding every column. Any change,
        // or any table left empty, shows as a different result.
        const QString tables = QStringLiteral("select * from OUR_ITEMS, REMS_DEPART, ITREE");
        const QList<QVariantList> before = rows(h.conn, tables);
        QVERIFY(writeRaw(h.file(name), bytes));
        Recorder r;
        const UpdateReport report = h.apply(r);
        const auto f = std::find_if(report.files.begin(), report.files.end(),
                                    [&](const UpdateFileOutcome& o) { return o.file.fileName == name; });
        // The file counts as applied even though no line was used.
        QVERIFY(f != report.files.end() && f->applied);
        QCOMPARE(f->used, 0);
        QCOMPARE(f->skipped, f->lines);
        const int recorded = h.conn
                                 .scalar(QStringLiteral("select count(*) from UPDFILES where FNAME = :F"),
                                         {{QStringLiteral("F"), name}})
                                 .toInt();
        // A refused file reports the error, shows it in a box under its file's caption, changes no
        // table and is not recorded. Accepted empty files are recorded with no error.
        if (refused) {
            const QString error = QStringLiteral("В файле %1 нет ни одной пригодной строки").arg(name);
            QCOMPARE(f->error, error);
            QVERIFY2(r.log.contains(QStringLiteral("error box «%1»: %2").arg(f->file.errorCaption, error)),
                     qPrintable(r.log.join(QLatin1Char('\n'))));
            QCOMPARE(rows(h.conn, tables), before);
            QCOMPARE(recorded, 0);
        } else {
            QCOMPARE(f->error, QString());
            QCOMPARE(recorded, 1);
        }
    }

    // A path of the folder that is no regular file counts as no file: the pass neither waits on a FIFO nor
    // reads a device without end.
    void specialFileCountsAsNoFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "GoodsBase.pdb"
                              << "fifo";
        QTest::newRow("symlink to /dev/zero") << "LVIV.prm"
                                              << "zero";
        QTest::newRow("directory") << "Bonus.pbn"
                                   << "directory";
    }
    void specialFileCountsAsNoFile() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        Home h;
        QVERIFY(writeUpdateFile(h.file(QStringLiteral("Tree.pct")), {"1;0;1;Каталог"}, "\r\n"));
        // The path is encoded for the POSIX call below.
        const QByteArray path = QFile::encodeName(h.file(name));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(path.constData(), 0644), 0);
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), h.file(name)));
        else
            QVERIFY(QDir().mkpath(h.file(name)));
        // countLines and readUpdateText must return at once on the special path, without blocking
        // on the FIFO or reading /dev/zero without end.
        QCOMPARE(countLines(h.file(name)), 0);
        UpdateText text;
        QString error;
        QVERIFY(!readUpdateText(h.file(name), &text, &error));
        Recorder r;
        const UpdateReport report = h.apply(r);
        for (const UpdateFileOutcome& f : report.files) {
            // Only Tree.pct is present and applied; the special path is reported as absent.
            QCOMPARE(f.present, f.file.fileName == QLatin1String("Tree.pct"));
            QCOMPARE(f.applied, f.present);
        }
        QCOMPARE(r.log.last(), QStringLiteral("lbl2 (bold): Обновление завершенно."));
    }

    // A file stamped in a year that a DOS stamp cannot hold is recorded with the nearest year it can, so
    // a later change of its time is still seen.
    void stampOutsideDosYears_data() {
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDateTime>("changed");
        QTest::newRow("before 1980") << QDateTime(QDate(1975, 5, 1), QTime(10, 0))
                                     << QDateTime(QDate(1975, 6, 2), QTime(11, 30));
        QTest::newRow("after 2107") << QDateTime(QDate(2150, 2, 28), QTime(8, 0))
                                    << QDateTime(QDate(2150, 3, 1), QTime(9, 0));
    }
    void stampOutsideDosYears() {
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, changed);
        Home h;
        const QString path = h.file(QStringLiteral("Tree.pct"));
        // Writes the lines with the listing stamp, then sets the given modification time over it.
        auto writeStamped = [&](const QStringList& lines, const QDateTime& time) {
            if (!writeUpdateFile(path, lines, "\r\n"))
                return false;
            QFile f(path);
            return f.open(QIODevice::ReadWrite) && f.setFileTime(time, QFileDevice::FileModificationTime);
        };
        QVERIFY(writeStamped({"1;0;1;Каталог"}, first));
        // A date must still be given for a time outside the DOS range.
        QVERIFY(localFileDate(path) != -1);
        Recorder r;
        // Index 1 of the report is Tree.pct.
        QVERIFY(h.apply(r).files[1].applied);
        // The new time is in the same out-of-range year, so only month, day and time separate the
        // two stamps once the year is clamped, e.g. 1975-05-01 and 1975-06-02.
        QVERIFY(writeStamped({"1;0;1;Каталог", "2;1;1;Тормоза"}, changed));
        QVERIFY(h.apply(r).files[1].applied);
        QCOMPARE(h.conn.scalar(QStringLiteral("select count(*) from ITREE")).toInt(), 2);
        // Unchanged since, it is not applied again.
        QVERIFY(!h.apply(r).files[1].applied);
    }

    // A pass stopped after a goods reload leaves the price list to refill: the next pass refills it from
    // the local files although their stamps are recorded, and the one after applies nothing.
    void stoppedReloadIsCompletedByTheNextPass_data() {
        QTest::addColumn<QString>("stopAt");
        // Each row stops at the caption of a step that follows the goods step.
        for (const char* step : {"Цены", "Акции", "Спец.цены", "Остатки"})
            QTest::newRow(step) << QStringLiteral("Обновление базы данных: ") + QString::fromUtf8(step);
    }
    void stoppedReloadIsCompletedByTheNextPass() {
        QFETCH(QString, stopAt);
        Home h;
        QVERIFY(writeUpdateFile(h.file(QStringLiteral("C1_01.pgd")), {"Тормоза;10"}, "\r\n"));
        QVERIFY(writeUpdateFile(h.file(QStringLiteral("GoodsBase.pdb")),
                                {"P-1;Колодка;ORSENTA;Тормоза;2", "P-2;Диск;VELMOTT;Тормоза;2"}, "\r\n"));
        QVERIFY(writeUpdateFile(h.file(QStringLiteral("GoodsBasePR.ppr")), {"P-1;100", "P-2;250.5"}, "\r\n"));
        QVERIFY(writeUpdateFile(h.file(QStringLiteral("Bonus.pbn")), {"P-2;Акция"}, "\r\n"));
        QVERIFY(writeUpdateFile(h.file(QStringLiteral("C1_01.psp")), {"P-1;80"}, "\r\n"));
        QVERIFY(
            writeUpdateFile(h.file(QStringLiteral("LVIV.prm")), {"P-1;5;2;1;0;3", "P-2;0;0;4;1;0"}, "\r\n"));
        const QString tables = QStringLiteral(
            "select OI.*, R.* from OUR_ITEMS OI left join REMS_DEPART R on R.OUR_ITEMS_ID = OI.ID order by "
            "OI.ID, R.ID");
        Recorder first;
        h.apply(first);
        const QList<QVariantList> complete = rows(h.conn, tables);
        // The first full pass gives the reference state of the joined rows.
        QCOMPARE(complete.size(), 6);

        // Only the goods file gets a new stamp, so the next pass reloads goods; the other files
        // stay recorded as applied.
        QVERIFY(setLocalFileDate(h.file(QStringLiteral("GoodsBase.pdb")), kListed.addDays(1)));
        StoppingRecorder stopping(stopAt);
        bool stopped = false;
        try {
            h.apply(stopping);
        } catch (const std::runtime_error&) {
            stopped = true;
        }
        QVERIFY(stopped);
        // The stop must leave no transaction open on the connection.
        QVERIFY(!h.conn.inTransaction());
        // After the stop the tables are partly refilled and differ from the reference.
        QVERIFY(rows(h.conn, tables) != complete);

        Recorder next;
        h.apply(next);
        // The next pass refills the prices and later steps from the local files, although their
        // stamps are recorded.
        QCOMPARE(rows(h.conn, tables), complete);
        Recorder after;
        for (const UpdateFileOutcome& f : h.apply(after).files)
            QVERIFY2(!f.applied, qPrintable(f.file.fileName));
    }

    // The user's categories, their places and the descriptions filed under them outlive a tree update, also
    // one that brings the id the user's category would have had as "largest id + 1", or an id of the
    // user's range.
    void userCategoriesOutliveTreeUpdate() {
        Home h;
        // Category 3 is absent from the update below, so it disappears; categories 1 and 2 stay.
        CatalogueBuilder(h.conn)
            .category(1, 0, 1, "Каталог")
            .category(2, 1, 1, "Тормоза")
            .category(3, 1, 2, "Старая")
            .description(101, 2, "Колодки")
            .description(102, 2, "Диск");
        const int mine = createCategory(h.conn, 2, "Мои тормоза");
        const int orphan = createCategory(h.conn, 3, "Моя старая");
        const int nested = createCategory(h.conn, orphan, "Вложенная");
        QCOMPARE(mine, kFirstUserCategoryId);
        // The orphan category took kFirstUserCategoryId + 1, so the nested one got + 2.
        QCOMPARE(nested, kFirstUserCategoryId + 2);
        QCOMPARE(moveDescriptions(h.conn, {101}, mine), 1);
        QCOMPARE(moveDescriptions(h.conn, {102}, nested), 1);

        // The file adds 4 and 5, drops 3, and includes a line that reuses the user category's id.
        QVERIFY(writeUpdateFile(h.file(QStringLiteral("Tree.pct")),
                                {"1;0;1;Каталог", "2;1;1;Тормоза", "4;1;2;Новая", "5;4;1;Подновая",
                                 QStringLiteral("%1;1;3;Чужая").arg(mine)},
                                "\r\n"));
        Recorder r;
        const UpdateReport report = h.apply(r);
        const auto tree =
            std::find_if(report.files.begin(), report.files.end(), [](const UpdateFileOutcome& o) {
                return o.file.fileName == QLatin1String("Tree.pct");
            });
        QVERIFY(tree != report.files.end() && tree->applied);
        QCOMPARE(tree->error, QString());
        // The line in the user range fails as one statement without setting the step's error.
        QCOMPARE(tree->failedStatements, 1); // the line in the user's range

        db::Query q(h.conn, QStringLiteral("select ID, PARENT_ID, NAME from ITREE order by ID"));
        q.open();
        QStringList rows;
        for (; !q.eof(); q.next())
            rows << QStringLiteral("%1 %2 %3")
                        .arg(q.field(0).asInt())
                        .arg(q.field(1).asInt())
                        .arg(q.field(2).asString());
        // User categories keep their ids. The one under the dropped category 3 is moved to root 1,
        // and the nested one keeps its parent.
        QCOMPARE(rows, (QStringList{"1 0 Каталог", "2 1 Тормоза", "4 1 Новая", "5 4 Подновая",
                                    QStringLiteral("%1 2 Мои тормоза").arg(mine),
                                    QStringLiteral("%1 1 Моя старая").arg(orphan),
                                    QStringLiteral("%1 %2 Вложенная").arg(nested).arg(orphan)}));
        // Descriptions keep the user categories they were moved to, and none ends up under the new
        // category 4.
        QCOMPARE(h.conn.scalar(QStringLiteral("select CID from DESCRS where ID=101")).toInt(), mine);
        QCOMPARE(h.conn.scalar(QStringLiteral("select CID from DESCRS where ID=102")).toInt(), nested);
        QCOMPARE(h.conn.scalar(QStringLiteral("select count(*) from DESCRS where CID=4")).toInt(), 0);
    }

    // A database failure that ends the step's transaction leaves nothing of the step and no record of
    // the file, so the next pass applies it again.
    void fileIsNotRecordedWhenItsTransactionIsLost() {
        Home h;
        QVERIFY(writeUpdateFile(h.file(QStringLiteral("Tree.pct")), {"1;0;1;Каталог"}, "\r\n"));
        // A trigger that rolls the transaction back stands for a failure of the database itself.
        h.conn.execScript(
            QStringLiteral("create trigger lose after insert on ITREE begin select raise(rollback, "
                           "'disk I/O error'); end;"));
        Recorder r;
        const UpdateReport report = h.apply(r);
        QCOMPARE(report.files[1].file.fileName, QStringLiteral("Tree.pct"));
        QVERIFY(report.files[1].applied);
        // The database message becomes the file's error, and the file still counts as applied.
        QCOMPARE(report.files[1].error, QStringLiteral("disk I/O error"));
        QVERIFY(r.log.contains(
            QStringLiteral("error box «Ошибка импорта таблицы Дерево категорий»: disk I/O error")));
        // No UPDFILES row is written, so the next pass applies Tree.pct again.
        QCOMPARE(h.conn.scalar(QStringLiteral("select count(*) from UPDFILES")).toInt(), 0);
        QVERIFY(!h.conn.inTransaction());
    }
};

// Runs the tests with a QCoreApplication and no GUI; the moc include that follows is needed
// because a Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstApplyUpdates)
#include "tst_applyupdates.moc"
