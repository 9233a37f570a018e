/*
 * Tests chooseHomeFolder's order of sources, the turning of a relative --home into an absolute
 * path, and shellQuoted. Each row of the first test builds a temporary tree with a program folder
 * and XDG data and config folders. It then writes or omits the portable marker, remembers a folder
 * or an empty path, and sets or unsets the home variable. Finally it checks which source won and
 * which path came with it.
 */
#include "catalogue/HomeFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Which folder becomes the home: --home, $VELOTRIX_HOME, a marked program folder, the user's data folder.
class TstHomeFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void homeComesFromTheFirstSourceGiven_data() {
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("variable");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<int>("source");
        // Each row turns off the previous winner, so every source is shown to win only over those
        // after it.
        QTest::newRow("option beats all") << true << true << true << true << int(HomeSource::Option);
        QTest::newRow("variable beats marker")
            << false << true << true << true << int(HomeSource::Environment);
        QTest::newRow("marker beats remembered")
            << false << false << true << true << int(HomeSource::Portable);
        QTest::newRow("remembered folder") << false << false << false << true << int(HomeSource::Remembered);
        QTest::newRow("user data folder") << false << false << false << false << int(HomeSource::UserData);
    }
    void homeComesFromTheFirstSourceGiven() {
        QFETCH(bool, option);
        QFETCH(bool, variable);
        QFETCH(bool, marker);
        QFETCH(bool, remembered);
        QFETCH(int, source);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString program = root.filePath(QStringLiteral("program"));
        const QString fromOption = root.filePath(QStringLiteral("option home"));
        const QString fromVariable = root.filePath(QStringLiteral("variable home"));
        const QString xdgData = root.filePath(QStringLiteral("xdg data"));
        const QString chosen = root.filePath(QStringLiteral("chosen"));
        QVERIFY(QDir().mkpath(program));
        if (marker) {
            // The marker is an empty file; only its presence in the program folder counts.
            QFile ini(QDir(program).filePath(QLatin1String(kPortableHomeMarker)));
            QVERIFY(ini.open(QIODevice::WriteOnly));
        }
        // The expected user data folder is the "velotrix" folder under this XDG data folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdgData));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("xdg config"))));
        // Rows without a remembered folder store an empty path.
        QVERIFY(rememberHomeFolder(remembered ? chosen : QString()));
        if (variable)
            qputenv("VELOTRIX_HOME", QFile::encodeName(fromVariable));
        else
            qunsetenv("VELOTRIX_HOME");
        // expected is indexed by the HomeSource value, so the enumerators must run Option,
        // Environment, Portable, Remembered, UserData as 0 to 4.
        const QStringList expected{fromOption, fromVariable, program, chosen,
                                   QDir(xdgData).filePath(QStringLiteral("velotrix"))};

        const HomeChoice choice = chooseHomeFolder(option ? fromOption : QString(), program);

        QCOMPARE(int(choice.source), source);
        QCOMPARE(choice.path, expected.at(source));
        // The variable is unset so that later tests and rows do not see it.
        qunsetenv("VELOTRIX_HOME");
    }

    // A relative --home is taken from the current directory once, at start.
    void relativeOptionBecomesAbsolute() {
        // The path is resolved against the directory current when chooseHomeFolder runs. The empty
        // program folder plays no part.
        const HomeChoice choice = chooseHomeFolder(QStringLiteral("some/home"), QString());
        QCOMPARE(choice.path, QDir::current().absoluteFilePath(QStringLiteral("some/home")));
    }

    void pathsAreQuotedForPasting_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("word");
        // Plain and Cyrillic paths are left bare. Paths with a blank or $ are put in single
        // quotes. An embedded quote closes the quoting, is escaped, and reopens it: it's becomes
        // 'it'\''s'.
        QTest::newRow("plain") << "/home/ivan/.local/share/velotrix"
                               << "/home/ivan/.local/share/velotrix";
        QTest::newRow("cyrillic") << "/home/ivan/Каталог"
                                  << "/home/ivan/Каталог";
        QTest::newRow("blank") << "/home/ivan/Каталог 2"
                               << "'/home/ivan/Каталог 2'";
        QTest::newRow("quote") << "/tmp/it's"
                               << "'/tmp/it'\\''s'";
        QTest::newRow("dollar") << "/tmp/$HOME"
                                << "'/tmp/$HOME'";
    }
    void pathsAreQuotedForPasting() {
        QFETCH(QString, path);
        QFETCH(QString, word);
        QCOMPARE(shellQuoted(path), word);
    }
};

QTEST_GUILESS_MAIN(TstHomeFolder)
#include "tst_homefolder.moc"
