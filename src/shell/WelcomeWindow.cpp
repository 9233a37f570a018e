/*
 * A first-start dialog offering three ways to get a catalogue into a home folder: create an empty
 * one in-process, build the demo one by running an external program, or adopt a folder that
 * already holds one. Each creating path first ensures the database folder exists through
 * prepareDbFolder. Every choice accepts the dialog only when it succeeds; on failure it shows a
 * message and the dialog stays open. Afterwards the caller reads home() and demoChosen().
 */
#include "WelcomeWindow.h"

#include "catalogue/DatabaseConversion.h"
#include "catalogue/HomeFolder.h"
#include "platform/db/Connection.h"
#include "platform/db/ErrorText.h"
#include "platform/db/Schema.h"
#include "platform/desktop/Prompts.h"
#include "platform/ui/WaitCursor.h"

#include <QCommandLinkButton>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Gives each choice button an object name so it can be found by name.
QCommandLinkButton* choice(const QString& name, const QString& text, const QString& description,
                           QWidget* parent) {
    auto* button = new QCommandLinkButton(text, description, parent);
    button->setObjectName(name);
    return button;
}

const QString kCaption = QStringLiteral("Velotrix");

} // namespace

WelcomeWindow::WelcomeWindow(const QString& home, const QString& cliProgram, QWidget* parent)
    : QDialog(parent), m_home(home), m_cliProgram(cliProgram) {
    setObjectName(QStringLiteral("TfrmWelcome"));
    setWindowTitle(QStringLiteral("Velotrix — первый запуск"));

    auto* heading = new QLabel(QStringLiteral("Добро пожаловать в Velotrix"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    heading->setFont(font);
    auto* lead = new QLabel(QStringLiteral("Каталога автозапчастей здесь ещё нет. С чего начать?"), this);

    auto* empty =
        choice(QStringLiteral("btnEmpty"), QStringLiteral("Создать пустой каталог"),
               QStringLiteral("Каталог без товаров: его заполнят обновление данных от дистрибьютора "
                              "или импорт."),
               this);
    auto* demo =
        choice(QStringLiteral("btnDemo"), QStringLiteral("Создать демонстрационный каталог"),
               QStringLiteral("Каталог с примерами товаров и местный демонстрационный дистрибьютор: "
                              "можно сразу обновить данные, заказать товар и получить подтверждение."),
               this);
    auto* folder =
        choice(QStringLiteral("btnFolder"), QStringLiteral("Выбрать папку с каталогом…"),
               QStringLiteral("Папка, в которой уже есть каталог (папка DB с базой данных). Программа "
                              "запомнит её."),
               this);
    // The text is selectable so the user can copy the path.
    auto* where = new QLabel(
        QStringLiteral("Данные программы хранятся в папке:\n") + QDir::toNativeSeparators(m_home), this);
    where->setObjectName(QStringLiteral("lblHome"));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    where->setWordWrap(true);
    auto* exit = new QPushButton(QStringLiteral("Выход"), this);
    exit->setObjectName(QStringLiteral("btnExit"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(lead);
    layout->addSpacing(8);
    for (QWidget* w :
         {static_cast<QWidget*>(empty), static_cast<QWidget*>(demo), static_cast<QWidget*>(folder)})
        layout->addWidget(w);
    layout->addSpacing(8);
    layout->addWidget(where);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(exit);
    layout->addLayout(bottom);
    setMinimumWidth(520);

    connect(empty, &QPushButton::clicked, this, &WelcomeWindow::createEmptyCatalogue);
    connect(demo, &QPushButton::clicked, this, &WelcomeWindow::createDemoCatalogue);
    connect(folder, &QPushButton::clicked, this, &WelcomeWindow::chooseFolder);
    // Exit is the only way the dialog returns Rejected, apart from closing the window.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// mkpath also returns true when the folder already exists, so repeated attempts are harmless.
bool WelcomeWindow::prepareDbFolder() {
    const QString dbFolder = QFileInfo(databasePath(m_home)).absolutePath();
    if (QDir().mkpath(dbFolder))
        return true;
    Prompts::instance().error(QStringLiteral("Не удалось создать папку ") +
                                  QDir::toNativeSeparators(dbFolder) +
                                  QStringLiteral(": нет права записи или диск недоступен."),
                              kCaption);
    return false;
}

void WelcomeWindow::createEmptyCatalogue() {
    if (!prepareDbFolder())
        return;
    const QString path = databasePath(m_home);
    try {
        const WaitCursor wait;
        db::Connection conn;
        // Any db::Error from opening the connection or building the schema lands in the handler
        // below.
        conn.open(path, true);
        db::createSchema(conn);
    } catch (const db::Error& e) {
        // Removes the half-made database together with its -wal and -shm companions, because a
        // leftover file would pass the existence checks in useFolder and createDemoCatalogue.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
        Prompts::instance().error(QStringLiteral("Не удалось создать базу данных:\n") + db::userMessage(e),
                                  kCaption);
        return;
    }
    accept();
}

void WelcomeWindow::createDemoCatalogue() {
    if (!prepareDbFolder())
        return;
    // Runs the program as `--home <home> init --demo`. Standard input is the null device, so the
    // program cannot wait on a prompt.
    QProcess cli;
    cli.setProgram(m_cliProgram);
    cli.setArguments({QStringLiteral("--home"), m_home, QStringLiteral("init"), QStringLiteral("--demo")});
    cli.setStandardInputFile(QProcess::nullDevice());
    QEventLoop loop;
    // The loop quits on either finish or error, so a failed start or a crash cannot leave it
    // waiting.
    connect(&cli, &QProcess::finished, &loop, &QEventLoop::quit);
    connect(&cli, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // Disabled while the loop runs, so a second click cannot start another run.
    setEnabled(false);
    {
        const WaitCursor wait;
        cli.start();
        // The window keeps painting while the catalogue is made.
        if (cli.state() != QProcess::NotRunning)
            loop.exec();
    }
    setEnabled(true);
    // errorOccurred can quit the loop while the process is still alive; in that case it is killed
    // and reaped so the exit status is final.
    if (cli.state() != QProcess::NotRunning) {
        cli.kill();
        cli.waitForFinished();
    }
    // A zero exit code alone is not enough: the database file must also exist before the catalogue
    // counts as made.
    if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0 ||
        !QFileInfo::exists(databasePath(m_home))) {
        // The program's stderr is preferred; Qt's errorString is the fallback when stderr is
        // empty, for example after a failed start.
        const QString output = QString::fromUtf8(cli.readAllStandardError()).trimmed();
        Prompts::instance().error(QStringLiteral("Не удалось создать демонстрационный каталог") +
                                      (output.isEmpty() ? QStringLiteral(": ") + cli.errorString()
                                                        : QStringLiteral(":\n") + output),
                                  kCaption);
        return;
    }
    m_demo = true;
    accept();
}

void WelcomeWindow::chooseFolder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Папка с каталогом"), QDir::homePath());
    if (!folder.isEmpty())
        useFolder(folder);
}

void WelcomeWindow::useFolder(const QString& folder) {
    // A folder qualifies either with DataBase.db or with a delivered database that awaits
    // conversion.
    if (!QFileInfo::exists(databasePath(folder)) && !deliveredDatabaseAwaitsConversion(folder)) {
        Prompts::instance().warning(QStringLiteral("В папке ") + QDir::toNativeSeparators(folder) +
                                        QStringLiteral(" нет каталога: ожидается файл DB/DataBase.db."),
                                    kCaption);
        return;
    }
    // Stored absolute, so the remembered home does not depend on the working directory.
    m_home = QFileInfo(folder).absoluteFilePath();
    // A failure to remember is only a warning; the folder is still used for this run.
    if (!rememberHomeFolder(m_home))
        Prompts::instance().warning(
            QStringLiteral("Не удалось запомнить папку каталога: при следующем запуске "
                           "её придётся выбрать снова."),
            kCaption);
    accept();
}
