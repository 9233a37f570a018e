// velotrix: the workstation. Until the main window lands this is a small window over the catalogue.
#include "params/StatsQueries.h"
#include "platform/db/Error.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/MessageBoxPrompts.h"
#include "shell/Dm.h"
#include "shell/HomeFolder.h"
#include "shell/Prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString homeOption, screenshot;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& option = args[i];
        if (option == QLatin1String("--home") && i + 1 < args.size()) {
            homeOption = args[++i];
        } else if (option == QLatin1String("--screenshot") && i + 1 < args.size()) {
            screenshot = args[++i];
        } else {
            std::fprintf(stderr, "%s\n",
                         qPrintable(QStringLiteral(
                             "Использование: velotrix [--home КАТАЛОГ] [--screenshot ФАЙЛ.png]")));
            return 2;
        }
    }

    // A screenshot run is unattended: its messages go to stderr instead of waiting for a click.
    MessageBoxPrompts prompts;
    if (screenshot.isEmpty())
        Prompts::install(&prompts);
    if (!ansiCodecAvailable()) {
        Prompts::instance().error(QStringLiteral("Кодировка windows-1251 недоступна"),
                                  QStringLiteral("Ошибка"));
        return 1;
    }

    const QString home = resolveHomeFolder(homeOption);
    std::unique_ptr<TF_DM> dm;
    try {
        dm = std::make_unique<TF_DM>(home);
    } catch (const db::Error& e) {
        Prompts::instance().error(QStringLiteral("Не удалось открыть базу данных ") +
                                      QDir::toNativeSeparators(databasePath(home)) + QStringLiteral(":\n") +
                                      e.message(),
                                  QStringLiteral("Ошибка"));
        return 1;
    }

    QMainWindow window;
    window.setObjectName(QStringLiteral("TF_Main"));
    window.setWindowTitle(QStringLiteral("Velotrix 4.2"));
    auto* panel = new QWidget(&window);
    auto* form = new QFormLayout(panel);
    try {
        auto rows = crossStatistics(dm->DB);
        const auto price = priceStatistics(dm->DB);
        rows.insert(rows.end(), price.begin(), price.end());
        for (const StatCount& r : rows)
            form->addRow(r.caption, new QLabel(QString::number(r.count), panel));
    } catch (const db::Error& e) {
        form->addRow(new QLabel(e.message(), panel));
    }
    window.setCentralWidget(panel);
    window.resize(480, 260);
    window.show();

    if (!screenshot.isEmpty()) {
        QTimer::singleShot(200, &window, [&] {
            const bool saved = window.grab().save(screenshot, "PNG");
            if (!saved)
                std::fprintf(stderr, "%s\n",
                             qPrintable(QStringLiteral("Не удалось сохранить снимок: ") + screenshot));
            app.exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
