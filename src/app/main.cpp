// velotrix: the workstation.
#include "CommandLine.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DatabaseConversion.h"
#include "catalogue/HomeFolder.h"
#include "catalogue/StandardError.h"
#include "platform/db/ErrorText.h"
#include "platform/db/ReadOnlyFiles.h"
#include "platform/desktop/Prompts.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/MessageBoxPrompts.h"
#include "platform/ui/SystemDesktop.h"
#include "shell/Application.h"
#include "shell/ConversionWindow.h"
#include "shell/DemoDistributor.h"
#include "shell/MainWindow.h"
#include "shell/ShellWindows.h"
#include "shell/WelcomeWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

void printLine(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// Saves a picture of the main window once its start-up is over, then ends the run.
void takeScreenshotWhenStarted(MainWindow& window, const QString& file) {
    QObject::connect(&window, &MainWindow::startupFinished, &window, [&window, file] {
        // One more turn of the event loop so that the first window is laid out and painted.
        QTimer::singleShot(100, &window, [&window, file] {
            const bool saved = window.grab().save(file, "PNG");
            if (!saved)
                printLine(QStringLiteral("Не удалось сохранить снимок: ") + QDir::toNativeSeparators(file));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    });
}

// Ends the run once start-up is over and the first window has had a turn of the event loop to paint.
void quitWhenStarted(MainWindow& window) {
    QObject::connect(&window, &MainWindow::startupFinished, &window,
                     [&window] { QTimer::singleShot(0, &window, [] { QCoreApplication::exit(0); }); });
}

// For a home without a database: the commands that create one.
QString howToCreate(const QString& home) {
    if (QFileInfo::exists(databasePath(home)))
        return {};
    const QString quoted = shellQuoted(home);
    if (deliveredDatabaseAwaitsConversion(home))
        return QStringLiteral("\nПоставленная база данных ") +
               QDir::toNativeSeparators(deliveredAccessDatabasePath(home)) +
               QStringLiteral(" не преобразована. Замените её исправной копией: программа преобразует её при "
                              "следующем запуске (или командой\n  velotrix-cli --home ") +
               quoted + QStringLiteral(" convert)");
    return QStringLiteral("\nБаза данных ещё не создана. Создайте пустую командой\n  velotrix-cli --home ") +
           quoted + QStringLiteral(" init\nили демонстрационную командой\n  velotrix-cli --home ") + quoted +
           QStringLiteral(" init --demo");
}

const char* const kUsageText =
    "Использование: velotrix [ПАРАМЕТРЫ]\n"
    "  --home КАТАЛОГ              папка данных программы\n"
    "  --read-only                 открыть базу данных только для чтения\n"
    "  --screenshot ФАЙЛ.png       сохранить снимок главного окна после запуска и завершить работу\n"
    "  --quit-when-started         завершить работу сразу после запуска\n"
    "  -h, --help                  эта справка\n"
    "  --version                   версия программы\n"
    "Папка данных по умолчанию: $VELOTRIX_HOME; иначе папка программы, если в ней лежит velotrix.ini;\n"
    "иначе ~/.local/share/velotrix ($XDG_DATA_HOME/velotrix).\n";

struct Options {
    QString home;
    QString screenshot;
    bool quitOnStart = false;
    bool readOnly = false;
};

// The arguments without Qt's own options (-style, -stylesheet, -platform, …), which QApplication takes
// itself.
QStringList withoutQtOptions(const QStringList& arguments) {
    static const QStringList withValue{
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("display"),
        QStringLiteral("geometry"),        QStringLiteral("style"),
        QStringLiteral("stylesheet"),      QStringLiteral("title"),
        QStringLiteral("session"),         QStringLiteral("name"),
        QStringLiteral("visual"),          QStringLiteral("qmljsdebugger")};
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("nograb"),  QStringLiteral("dograb"),
                                   QStringLiteral("sync"),    QStringLiteral("testability")};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--")) {
            kept << arguments.mid(i);
            break;
        }
        if (i == 0 || !a.startsWith(QLatin1Char('-'))) {
            kept << a;
            continue;
        }
        QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        const bool valueAttached = eq >= 0;
        if (valueAttached)
            name.truncate(eq);
        if (withValue.contains(name)) {
            if (!valueAttached)
                ++i;
        } else if (!flags.contains(name) || valueAttached) {
            kept << a;
        }
    }
    return kept;
}

// Reads the options before any GUI object exists, so that --help and --version need no display; returns
// the exit code when the run ends here.
std::optional<int> parseOptions(const QStringList& arguments, Options& options) {
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version(QStringLiteral("version"), {});
    const QCommandLineOption home(QStringLiteral("home"), {}, QStringLiteral("КАТАЛОГ"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), {}, QStringLiteral("ФАЙЛ"));
    const QCommandLineOption quitWhenStarted(QStringLiteral("quit-when-started"), {});
    const QCommandLineOption readOnly(QStringLiteral("read-only"), {});
    parser.addOptions({help, version, home, screenshot, quitWhenStarted, readOnly});
    QString problem;
    if (!parser.parse(withoutQtOptions(arguments)))
        problem = commandLineProblem(parser);
    else if (!parser.positionalArguments().isEmpty())
        problem = QStringLiteral("Лишний параметр: ") + parser.positionalArguments().first();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n%s", problem.toUtf8().constData(), kUsageText);
        return 2;
    }
    if (parser.isSet(help)) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s\n", versionLine(QStringLiteral("velotrix")).toUtf8().constData());
        return 0;
    }
    options.home = parser.value(home);
    options.screenshot = parser.value(screenshot);
    options.quitOnStart = parser.isSet(quitWhenStarted);
    options.readOnly = parser.isSet(readOnly);
    return std::nullopt;
}

// Qt's own dialogs and buttons in Russian; without the translations installed they stay in English.
void loadQtTranslation(QApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

// The home the user works in: home as resolved, or, for a new user, the one the welcome window gives.
// False when the welcome window was closed.
bool welcomeIfNew(QString& home, bool unattended) {
    if (unattended || QFileInfo::exists(databasePath(home)) || deliveredDatabaseAwaitsConversion(home))
        return true;
    WelcomeWindow welcome(
        home, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velotrix-cli")));
    if (welcome.exec() != QDialog::Accepted)
        return false;
    home = welcome.home();
    return true;
}

// A demo home's distributor serves while the program runs, as tools/run starts it.
void startDemoDistributor(DemoDistributor& distributor, const QString& home, bool unattended) {
    if (!DemoDistributor::isDemoHome(home) || unattended)
        return;
    QString problem;
    if (distributor.start(home, &problem) == 0)
        Prompts::instance().warning(problem + QStringLiteral("\nОбновление данных и заказ товара в "
                                                             "демонстрационном каталоге недоступны."),
                                    QStringLiteral("Velotrix"));
}

// The home's catalogue, with a progress window while an older one is upgraded; nullptr after the error
// box when it cannot be opened.
std::unique_ptr<Catalogue> openCatalogue(const QString& home) {
    // Shown only when an older catalogue is upgraded on opening.
    std::unique_ptr<QProgressDialog> upgrade;
    auto upgradeProgress = [&upgrade](int percent) {
        if (!upgrade) {
            upgrade = std::make_unique<QProgressDialog>(QStringLiteral("Обновление структуры базы данных..."),
                                                        QString(), 0, 100);
            upgrade->setWindowTitle(QStringLiteral("Velotrix"));
            upgrade->setWindowModality(Qt::ApplicationModal);
            upgrade->setMinimumDuration(0);
        }
        upgrade->setValue(percent); // a modal progress dialog repaints as its value changes
    };
    try {
        return std::make_unique<Catalogue>(home, upgradeProgress);
    } catch (const db::Error& e) {
        Prompts::instance().error(QStringLiteral("Не удалось открыть базу данных ") +
                                      QDir::toNativeSeparators(databasePath(home)) + QStringLiteral(":\n") +
                                      db::userMessage(e) + howToCreate(home) +
                                      QStringLiteral("\nРабота программы завершена."),
                                  QStringLiteral("Ошибка"));
        return nullptr;
    }
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::optional<int> done = parseOptions(argumentList(argc, argv), options))
        return *done;
    Application app(argc, argv);
    loadQtTranslation(app);
    const QString& homeOption = options.home;
    const QString& screenshot = options.screenshot;
    const bool quitOnStart = options.quitOnStart;

    // A screenshot or timing run is unattended: its messages go to stderr instead of waiting for a click.
    MessageBoxPrompts prompts(QString::fromUtf16(kApplicationTitle));
    if (screenshot.isEmpty() && !quitOnStart)
        Prompts::install(&prompts);
    SystemDesktop desktop;
    Desktop::install(&desktop);

    if (!ansiCodecAvailable()) {
        Prompts::instance().error(QStringLiteral("Кодировка windows-1251 недоступна"),
                                  QStringLiteral("Ошибка"));
        return 1;
    }

    QString home = resolveHomeFolder(homeOption);
    // A new user meets a welcome window instead of error boxes; an unattended run reports on stderr.
    const bool unattended = !screenshot.isEmpty() || quitOnStart;
    if (!welcomeIfNew(home, unattended))
        return 0;
    if (options.readOnly)
        db::keepReadOnly(databasePath(home));
    DemoDistributor distributor;
    startDemoDistributor(distributor, home, unattended);
    // A delivered Access catalogue becomes ours once; after a failure the start goes on as without a
    // database and the next start tries again.
    if (deliveredDatabaseAwaitsConversion(home)) {
        ConversionWindow conversion(home);
        conversion.run();
    }
    try {
        const std::unique_ptr<Catalogue> catalogue = openCatalogue(home);
        if (!catalogue)
            return 1;

        MainWindow window(*catalogue, standardShellWindows());
        if (!screenshot.isEmpty())
            takeScreenshotWhenStarted(window, screenshot);
        else if (quitOnStart)
            quitWhenStarted(window);
        window.show();
        return app.exec();
    } catch (const std::exception& e) {
        showStandardError(e);
        return 1;
    }
}
