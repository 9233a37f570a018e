// velotrix: the workstation.
#include "catalogue/Catalogue.h"
#include "catalogue/DatabaseConversion.h"
#include "catalogue/HomeFolder.h"
#include "catalogue/StandardError.h"
#include "platform/db/ErrorText.h"
#include "platform/desktop/Prompts.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/MessageBoxPrompts.h"
#include "platform/ui/SystemDesktop.h"
#include "shell/Application.h"
#include "shell/ConversionWindow.h"
#include "shell/MainWindow.h"
#include "shell/ShellWindows.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <cstdio>
#include <memory>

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
    const QString quoted = QLatin1Char('"') + QDir::toNativeSeparators(home) + QLatin1Char('"');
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

} // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    QString homeOption, screenshot;
    bool quitOnStart = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& option = args[i];
        if (option == QLatin1String("--home") && i + 1 < args.size()) {
            homeOption = args[++i];
        } else if (option == QLatin1String("--screenshot") && i + 1 < args.size()) {
            screenshot = args[++i];
        } else if (option == QLatin1String("--quit-when-started")) {
            quitOnStart = true;
        } else {
            printLine(QStringLiteral(
                "Использование: velotrix [--home КАТАЛОГ] [--screenshot ФАЙЛ.png] [--quit-when-started]"));
            return 2;
        }
    }

    // A screenshot or timing run is unattended: its messages go to stderr instead of waiting for a click.
    MessageBoxPrompts prompts;
    if (screenshot.isEmpty() && !quitOnStart)
        Prompts::install(&prompts);
    SystemDesktop desktop;
    Desktop::install(&desktop);

    if (!ansiCodecAvailable()) {
        Prompts::instance().error(QStringLiteral("Кодировка windows-1251 недоступна"),
                                  QStringLiteral("Ошибка"));
        return 1;
    }

    const QString home = resolveHomeFolder(homeOption);
    // A delivered Access catalogue becomes ours once; after a failure the start goes on as without a
    // database and the next start tries again.
    if (deliveredDatabaseAwaitsConversion(home)) {
        ConversionWindow conversion(home);
        conversion.run();
    }
    try {
        std::unique_ptr<Catalogue> catalogue;
        // Shown only when an older catalogue is upgraded on opening.
        std::unique_ptr<QProgressDialog> upgrade;
        auto upgradeProgress = [&upgrade](int percent) {
            if (!upgrade) {
                upgrade = std::make_unique<QProgressDialog>(
                    QStringLiteral("Обновление структуры базы данных..."), QString(), 0, 100);
                upgrade->setWindowTitle(QStringLiteral("Velotrix"));
                upgrade->setWindowModality(Qt::ApplicationModal);
                upgrade->setMinimumDuration(0);
            }
            upgrade->setValue(percent); // a modal progress dialog repaints as its value changes
        };
        try {
            catalogue = std::make_unique<Catalogue>(home, upgradeProgress);
            upgrade.reset();
        } catch (const db::Error& e) {
            Prompts::instance().error(QStringLiteral("Не удалось открыть базу данных ") +
                                          QDir::toNativeSeparators(databasePath(home)) +
                                          QStringLiteral(":\n") + db::userMessage(e) + howToCreate(home) +
                                          QStringLiteral("\nРабота программы завершена."),
                                      QStringLiteral("Ошибка"));
            return 1;
        }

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
