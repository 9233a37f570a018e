/*
 * Runs the velotrix-cli executable as a separate process against throwaway homes and checks its
 * exit code, standard output and standard error. Most tests build a home with TestHome, seed rows
 * through the CLI's own sql command, then run another command and compare its text exactly.
 * runWith sets the environment directly instead of passing a home, so the tests can check how the
 * default home is found. Each data-driven slot has a matching _data function that lists the rows
 * its body fetches. fileHash lets the read-only test prove the database file is unchanged byte for
 * byte.
 */
#include "support/CliRunner.h"
#include "support/TestHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the real velotrix-cli executable on temporary homes.
class TstCli : public QObject {
    Q_OBJECT

    using Result = CliResult;

    // Delegates to the shared runCli helper with an explicit home; use runWith when the home must
    // come from the environment instead.
    Result run(const QString& home, const QStringList& args) { return runCli(home, args); }

    // Runs velotrix-cli with exactly these arguments and these variables added to the environment, without
    // $VELOTRIX_HOME unless given.
    Result runWith(const QStringList& args, const QMap<QString, QString>& variables) {
        QProcess p;
        p.setProgram(cliProgram());
        p.setArguments(args);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // VELOTRIX_HOME is removed from the inherited environment, so a value set where the tests
        // run cannot leak in; a caller can still set it through variables, because those are
        // inserted afterwards.
        env.remove(QStringLiteral("VELOTRIX_HOME"));
        // insert replaces any inherited variable of the same name, so the given values always win
        // over the system ones.
        for (auto [name, value] : variables.asKeyValueRange())
            env.insert(name, value);
        p.setProcessEnvironment(env);
        p.start();
        // Waits at most two minutes; on timeout it returns a default Result rather than reading
        // output from a process that has not finished.
        if (!p.waitForFinished(120000))
            return {};
        // A crash maps to -1, so it can never equal an expected 0, 1 or 2; both streams are
        // decoded as UTF-8 because the messages are Russian.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // SHA-256 of the whole file; a file that cannot be opened gives an empty array, which callers
    // must rule out before comparing two hashes.
    static QByteArray fileHash(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    // Runs one statement through the CLI's sql command; results come back as a header line
    // followed by tab-separated rows, as the later comparisons show.
    Result sql(const QString& home, const QString& statement) {
        return run(home, {QStringLiteral("sql"), statement});
    }

private Q_SLOTS:
    void helpAndVersionGoToStdout_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("text");
        QTest::newRow("--help") << QStringList{"--help"} << "Использование: velotrix-cli";
        // Help still wins when -h comes after a command name, so stats is never run here.
        QTest::newRow("-h after a command") << QStringList{"stats", "-h"} << "Использование: velotrix-cli";
        QTest::newRow("--version") << QStringList{"--version"} << "velotrix-cli 4.2";
    }
    void helpAndVersionGoToStdout() {
        QFETCH(QStringList, args);
        QFETCH(QString, text);
        // No home is named here, so help and version are checked without any catalogue being
        // required.
        const Result r = runWith(args, {});
        QCOMPARE(r.code, 0);
        // Only the beginning of stdout is fixed, so the rest of the help text can change; the
        // failure message prints all of it.
        QVERIFY2(r.out.startsWith(text), qPrintable(r.out));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    }

    // After "--" a word that looks like an option is the command's text.
    void doubleDashEndsOptions() {
        TestHome home;
        home.createCatalogue();
        // The number is stored in upper case, so the search below must match regardless of case.
        QCOMPARE(sql(home.path(), QStringLiteral("insert into ITEMS (ID, NUM) values (1, '--TSV')")).code, 0);
        const Result r =
            run(home.path(), {QStringLiteral("search"), QStringLiteral("--"), QStringLiteral("--tsv")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Search output with --tsv has no header line (see the search checks in
        // initThenAnalogsFollowTheGraph), so this header proves --tsv was taken as the search
        // text.
        QVERIFY2(r.out.startsWith(QStringLiteral("Код\tНомер")), qPrintable(r.out)); // not --tsv output
        QVERIFY2(r.out.contains(QStringLiteral("1\t--TSV")), qPrintable(r.out));
    }

    // Without --home and $VELOTRIX_HOME the home is the user's data folder; the advice for a missing
    // catalogue names it as one pasteable word, and following it creates nothing beside the program.
    void userDataFolderIsTheDefaultHome() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The folder name contains a space, so the advice below must quote the path to stay one
        // pasteable word.
        const QString data = root.filePath(QStringLiteral("data dir"));
        const QString home = QDir(data).filePath(QStringLiteral("velotrix"));
        // Only XDG_DATA_HOME is set, and the expected home is its velotrix subfolder.
        const QMap<QString, QString> env{{QStringLiteral("XDG_DATA_HOME"), data}};
        Result r = runWith({QStringLiteral("stats")}, env);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("База данных не найдена: ") + home +
                                QStringLiteral("/DB/DataBase.db")),
                 qPrintable(r.err));
        // The home appears inside single quotes, which is what lets the path with a space be
        // pasted as one argument.
        QVERIFY2(r.err.contains(QStringLiteral("velotrix-cli --home '") + home + QStringLiteral("' init")),
                 qPrintable(r.err));
        // Following the advice without --home, using the same environment, must create the
        // catalogue in the data folder.
        r = runWith({QStringLiteral("init")}, env);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(QFileInfo::exists(QDir(home).filePath(QStringLiteral("DB/DataBase.db"))));
        // No DB folder may appear next to the executable, so the program's own directory is never
        // used as the home.
        QVERIFY(!QFileInfo::exists(QFileInfo(cliProgram()).dir().filePath(QStringLiteral("DB"))));
    }

    // A catalogue opened read-only answers searches and refuses every write with one message, unchanged.
    void readOnlyCatalogueIsReadButNotChanged_data() {
        QTest::addColumn<QStringList>("args");
        // The files named in these rows need not exist: stderr must equal only the read-only
        // message, so each refusal has to come before any file is read.
        QTest::newRow("sql delete") << QStringList{"sql", "delete from ITEMS"};
        QTest::newRow("apply") << QStringList{"apply"};
        QTest::newRow("import") << QStringList{"import", "cross", "nothing.csv"};
        QTest::newRow("draft order") << QStringList{"order", "nothing.txt", "--draft"};
    }
    void readOnlyCatalogueIsReadButNotChanged() {
        QFETCH(QStringList, args);
        TestHome home;
        home.createCatalogue();
        QCOMPARE(sql(home.path(),
                     QStringLiteral("insert into ITEMS (ID, NUM, PROD_NAME) values (1, 'KV-1', 'Алтера')"))
                     .code,
                 0);
        // The hash is taken after seeding and before any read-only run, so any later write by
        // these runs would change it.
        const QByteArray before = fileHash(home.dbPath());
        QVERIFY(!before.isEmpty());
        const QStringList readOnly{QStringLiteral("--read-only")};

        // "kv1" finds "KV-1", so the search ignores case and the hyphen even in read-only mode.
        Result r = run(home.path(), readOnly + QStringList{QStringLiteral("search"), QStringLiteral("kv1")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("KV-1\tАлтера")), qPrintable(r.out));
        r = run(home.path(), readOnly + args);
        QCOMPARE(r.code, 1);
        // A full comparison: stderr holds exactly this one line and nothing else.
        QCOMPARE(r.err,
                 QStringLiteral("База данных доступна только для чтения: изменения не сохраняются.\n"));

        // An identical hash means the refused command left no trace in the file, not just the same
        // row count.
        QCOMPARE(fileHash(home.dbPath()), before);
        // This check runs without --read-only and confirms that the single seeded row is still
        // there.
        r = sql(home.path(), QStringLiteral("select count(*) as N from ITEMS"));
        QCOMPARE(r.out, QStringLiteral("N\n1\n"));
    }

    void badInputGetsRussianMessageAndExitCode_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withDatabase");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Exit code 1 marks a failure on well-formed input (missing database, bad SQL, unknown
        // number, existing database, short search); 2 marks wrong usage (unknown command or
        // option, missing or bad arguments).
        QTest::newRow("no database") << QStringList{"stats"} << false << 1 << "База данных не найдена";
        QTest::newRow("analogs without database")
            << QStringList{"analogs", "X"} << false << 1 << "База данных не найдена";
        QTest::newRow("malformed statement")
            << QStringList{"sql", "selec * frm ITEMS"} << true << 1 << "Ошибка в запросе";
        QTest::newRow("missing table") << QStringList{"sql", "select * from NOPE"} << true << 1 << "NOPE";
        // Only one statement is allowed per sql call; a second one is reported as a query error
        // with code 1.
        QTest::newRow("two statements")
            << QStringList{"sql", "delete from ITEMS; delete from TOV"} << true << 1 << "Ошибка в запросе";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << true << 2 << "Неизвестная команда";
        QTest::newRow("no command") << QStringList{} << true << 2 << "Не задана команда";
        QTest::newRow("unknown option")
            << QStringList{"stats", "--fast"} << true << 2 << "Неизвестный параметр";
        QTest::newRow("analogs without number") << QStringList{"analogs"} << true << 2 << "нужен один номер";
        QTest::newRow("bad scale") << QStringList{"init", "--demo", "--scale", "много"} << false << 2
                                   << "Неверное значение --scale";
        // --scale without --demo is a usage error, and the message names the missing --demo.
        QTest::newRow("scale without demo") << QStringList{"init", "--scale", "10"} << false << 2 << "--demo";
        QTest::newRow("database exists") << QStringList{"init"} << true << 1 << "База данных уже существует";
        QTest::newRow("unknown number")
            << QStringList{"analogs", "NO-SUCH"} << true << 1 << "Артикул не найден";
        // A one-character search is refused with code 1; at least two characters are required.
        QTest::newRow("search too short") << QStringList{"search", "1"} << true << 1 << "не менее 2 символов";
    }
    void badInputGetsRussianMessageAndExitCode() {
        QFETCH(QStringList, args);
        QFETCH(bool, withDatabase);
        QFETCH(int, code);
        QFETCH(QString, message);
        TestHome home;
        // Rows without a database run on a bare home, which the init rows need so they get past
        // the "database exists" check.
        if (withDatabase)
            home.createCatalogue();
        const Result r = run(home.path(), args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    void damagedDatabaseIsReported() {
        TestHome home;
        QFile f(home.dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 8192 bytes of 'z' make a file that exists but is not a database, so opening fails, not
        // the "not found" check.
        f.write(QByteArray(8192, 'z'));
        f.close();
        const Result r = run(home.path(), {QStringLiteral("stats")});
        QCOMPARE(r.code, 1);
        // Both the general connection message and the specific open failure must reach stderr.
        QVERIFY2(r.err.contains(QStringLiteral("Ошибка подключения БД!")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Не удалось открыть базу данных")), qPrintable(r.err));
    }

    void initThenAnalogsFollowTheGraph() {
        TestHome home;
        QCOMPARE(run(home.path(), {QStringLiteral("init")}).code, 0);
        QVERIFY(QFile::exists(home.dbPath()));
        // Items 1–8; exchange rows link 1–2, 3–2 and 3–4, store 5–6 in both directions, and pair 7
        // with itself; only item 2 gets a price row.
        const QStringList statements = {
            "insert into ITEMS (ID, NUM, PROD_NAME) values (1, 'AB-100', 'Нордмаш'), (2, 'XR 200', "
            "'KORVEX'), "
            "(3, 'ЖК-300', 'Алтера'), (4, 'D400', 'Sentavo'), (5, 'm-500', 'Нордмаш'), (6, 'M-500', "
            "'KORVEX'), "
            "(7, 'фильтр-7', 'Алтера'), (8, 'ab-100', 'Sentavo')",
            // chain 1-2-3-4, with 3 stored in the second column
            "insert into exchange (ID, iid_1, iid_2) values (1, 1, 2), (2, 3, 2), (3, 3, 4)",
            // mirrored pair and a pair of an item with itself
            "insert into exchange (ID, iid_1, iid_2) values (4, 5, 6), (5, 6, 5), (6, 7, 7)",
            "insert into OUR_ITEMS (ID, PRICE, REAL_PRICE) values (2, 10, 9)"};
        for (const QString& s : statements) {
            const Result r = sql(home.path(), s);
            QVERIFY2(r.code == 0, qPrintable(r.err));
            // The sql command reports the number of changed rows for statements that write.
            QVERIFY(r.out.startsWith(QStringLiteral("Изменено строк: ")));
        }

        // Both AB-100 and ab-100 match; only item 1 has pairs.
        Result r =
            run(home.path(), {QStringLiteral("analogs"), QStringLiteral("ab-100"), QStringLiteral("--tsv")});
        QCOMPARE(r.code, 0);
        // Columns are kind, ID, number and producer. From item 1, pair 1–2 gives direct 2 and pair
        // 3–2 gives conditional 3 at ring 2; item 4 is three steps away and is left out, and item
        // 8 adds nothing.
        QCOMPARE(r.out, QStringLiteral("direct\t2\tXR 200\tKORVEX\nconditional\t3\tЖК-300\tАлтера\n"));

        r = run(home.path(), {QStringLiteral("analogs"), QStringLiteral("жк-300"), QStringLiteral("--tsv")});
        // Item 3 is in iid_1 of both its rows, while item 2 is in iid_2 of both of its rows, so
        // pairs are followed whichever column holds the item; conditional 1 is reached through 2.
        QCOMPARE(r.out, QStringLiteral("direct\t2\tXR 200\tKORVEX\ndirect\t4\tD400\tSentavo\n"
                                       "conditional\t1\tAB-100\tНордмаш\n"));

        // From the end of the chain the closure stops at ring 2.
        r = run(home.path(), {QStringLiteral("analogs"), QStringLiteral("D400"), QStringLiteral("--tsv")});
        QCOMPARE(r.out, QStringLiteral("direct\t3\tЖК-300\tАлтера\nconditional\t2\tXR 200\tKORVEX\n"));

        // The mirrored pair lists once; numbers differing in case are both found.
        r = run(home.path(), {QStringLiteral("analogs"), QStringLiteral("M-500"), QStringLiteral("--tsv")});
        // M-500 matches items 5 and 6; the two mirrored rows still give each item its partner only
        // once.
        QCOMPARE(r.out, QStringLiteral("direct\t6\tM-500\tKORVEX\ndirect\t5\tm-500\tНордмаш\n"));

        // An item paired with itself has no analogs.
        r = run(home.path(), {QStringLiteral("analogs"), QStringLiteral("ФИЛЬТР-7")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("Найдено замен: 0")), qPrintable(r.out));

        r = run(home.path(), {QStringLiteral("analogs"), QStringLiteral("AB-100")});
        QVERIFY(r.out.contains(QStringLiteral("Безусловные замены:")));
        QVERIFY(r.out.contains(QStringLiteral("Условные замены:")));
        QVERIFY(r.out.contains(QStringLiteral("в прайсе")));
        // Items 1 and 8 both match and each gets its own block: item 1 has two analogs and item 8
        // none, so each count appears once. "в прайсе" appears because analog 2 has a price row.
        QCOMPARE(r.out.count(QStringLiteral("Найдено замен: 2")), 1);
        QCOMPARE(r.out.count(QStringLiteral("Найдено замен: 0")), 1);

        r = run(home.path(), {QStringLiteral("search"), QStringLiteral("Жк"), QStringLiteral("--tsv")});
        // Cyrillic search ignores case; the last column is 0 here and 1 for item 2, which has a
        // price row.
        QCOMPARE(r.out, QStringLiteral("3\tЖК-300\tАлтера\t0\n"));
        // Sorted by number in the catalogue's order; numbers equal but for case may come either way.
        r = run(home.path(), {QStringLiteral("search"), QStringLiteral("00"), QStringLiteral("--tsv")});
        QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 7);
        QStringList ids;
        for (const QString& line : lines)
            ids << line.section(QLatin1Char('\t'), 0, 0);
        // Positions holding numbers that differ only in case are compared as sets; the others are
        // compared in order.
        QCOMPARE(QSet<QString>(ids.begin(), ids.begin() + 2), (QSet<QString>{"1", "8"}));
        QCOMPARE(ids.mid(2, 1), QStringList{"4"});
        QCOMPARE(QSet<QString>(ids.begin() + 3, ids.begin() + 5), (QSet<QString>{"5", "6"}));
        QCOMPARE(ids.mid(5), (QStringList{"2", "3"}));
        QVERIFY(lines.contains(QStringLiteral("2\tXR 200\tKORVEX\t1")));

        r = run(home.path(), {QStringLiteral("stats")});
        QCOMPARE(r.code, 0);
        // 4 producers, 8 items, 6 exchange rows (the mirrored pair and the self pair count as
        // rows), 1 price row, and no discount groups or special prices.
        QCOMPARE(r.out, QStringLiteral("Производители:\t4\nДетали:\t8\nКроссировки:\t6\n"
                                       "Группы скидок:\t0\nТовары:\t1\nСпец.цены:\t0\n"));

        // The Cyrillic Б in this pattern matches neither AB-100 nor ab-100, which use a Latin B,
        // so only the header comes back.
        r = sql(home.path(),
                QStringLiteral("select ID, NUM, PID from ITEMS where NUM like '%Б-1%' order by ID"));
        QCOMPARE(r.out, QStringLiteral("ID\tNUM\tPID\n"));
        r = sql(home.path(),
                QStringLiteral("select ID, NUM, PID from ITEMS where NUM like 'ab%' order by ID"));
        // LIKE ignores ASCII case, so both AB-100 and ab-100 are returned; the NULL PID prints as
        // an empty field.
        QCOMPARE(r.out, QStringLiteral("ID\tNUM\tPID\n1\tAB-100\t\n8\tab-100\t\n"));
    }

    void demoCatalogueWorksEndToEnd() {
        TestHome home;
        Result r = run(home.path(), {QStringLiteral("init"), QStringLiteral("--demo"),
                                     QStringLiteral("--scale"), QStringLiteral("2000")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = run(home.path(), {QStringLiteral("stats")});
        QCOMPARE(r.code, 0);
        // --scale sets the number of demo items, which stats reports as Детали.
        QVERIFY(r.out.contains(QStringLiteral("Детали:\t2000\n")));
        r = sql(home.path(),
                QStringLiteral("select i.NUM from exchange e join ITEMS i on i.ID = e.iid_1 order by e.ID "
                               "limit 1"));
        const QString num = r.out.split(QLatin1Char('\n')).value(1);
        QVERIFY(!num.isEmpty());
        r = run(home.path(), {QStringLiteral("analogs"), num, QStringLiteral("--tsv")});
        QCOMPARE(r.code, 0);
        // The item taken from iid_1 of an exchange row must list at least one direct analog, and
        // direct analogs come first.
        QVERIFY(r.out.startsWith(QStringLiteral("direct\t")));
    }
};

// Runs every private slot in order without a GUI application object.
QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
