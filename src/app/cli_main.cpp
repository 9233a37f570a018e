// velotrix-cli: the headless tool for scripting and support. Exit codes: 0 success, 1 bad input or a
// failed operation (message on stderr), 2 wrong usage.
#include "CliArguments.h"
#include "CliCatalogue.h"
#include "CliConvert.h"
#include "CliImport.h"
#include "CliOrders.h"
#include "CliOutput.h"
#include "CliPriceChanges.h"
#include "CliSearch.h"
#include "CliUpdate.h"
#include "CommandLine.h"
#include "catalogue/HomeFolder.h"
#include "platform/db/ErrorText.h"
#include "platform/db/ReadOnlyFiles.h"
#include "platform/settings/SettingsFiles.h"

#include <QCoreApplication>
#include <QTextStream>
#include <optional>

using cli::Arguments;
using cli::err;
using cli::failure;
using cli::out;
using cli::usage;

namespace {

int runTables(const Arguments& a) {
    return cliListTables(a.positional, a.charset, out(), err());
}

int runImport(const Arguments& a) {
    // The brace list builds cliImport's options: the table, whether --no-remains was given, and
    // the charset, which runCommand has already filled in when it was not given.
    return cliImport(a.home, a.positional,
                     {a.table, a.flags.contains(QStringLiteral("--no-remains")), a.charset}, out(), err());
}

int runConvert(const Arguments& a) {
    return cliConvert(a.home, a.positional, out(), err());
}

int runOrder(const Arguments& a) {
    if (a.positional.size() != 1)
        return usage(QStringLiteral("Команде order нужен один файл"));
    // --draft wins over --queue when both are given; with neither flag the order is sent.
    const OrderCommandMode mode = a.flags.contains(QStringLiteral("--draft"))   ? OrderCommandMode::Draft
                                  : a.flags.contains(QStringLiteral("--queue")) ? OrderCommandMode::Queue
                                                                                : OrderCommandMode::Send;
    return runOrderCommand(a.home, a.positional.first(), mode, out(), err());
}

int runOrders(const Arguments& a) {
    if (!a.positional.isEmpty())
        return usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    return runOrdersCommand(a.home, a.flags.contains(QStringLiteral("--tsv")), out(), err());
}

int runSendQueued(const Arguments& a) {
    if (!a.positional.isEmpty())
        return usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    return runSendQueuedCommand(a.home, out(), err());
}

int runConfirmations(const Arguments& a) {
    if (!a.positional.isEmpty())
        return usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    return runConfirmationsCommand(a.home, out(), err());
}

int runPriceChanges(const Arguments& a) {
    if (!a.positional.isEmpty())
        return usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    return runPriceChangesCommand(a.home, a.since, a.flags.contains(QStringLiteral("--tsv")), out(), err());
}

// One entry of the dispatch table: the command name as typed and the function that runs it.
struct Command {
    const char* name;
    int (*run)(const Arguments&);
    bool writes; // refused on a read-only database before it starts rather than halfway through
};

// Searched in order by findCommand, so when two entries shared a name the first would win.
const Command kCommands[] = {
    {"tables", runTables, false},
    {"import", runImport, true},
    {"init", cli::runInit, true},
    {"convert", runConvert, true},
    {"analogs", cli::runAnalogs, false},
    {"search", cli::runSearch, false},
    {"stats", cli::runStats, false},
    {"sql", cli::runSql, false},
    {"apply", cli::runApply, true},
    {"update", cli::runUpdate, true},
    {"order", runOrder, true},
    {"orders", runOrders, false},
    {"send-queued", runSendQueued, true},
    {"confirmations", runConfirmations, true},
    {"price-changes", runPriceChanges, false},
};

// Exact, case-sensitive match of the whole name. An unknown name gives nullptr, which runCommand
// reports as wrong usage only after its home and option checks.
const Command* findCommand(const QString& name) {
    for (const Command& command : kCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

// Runs the command the options name; returns the exit code.
int runCommand(Arguments& a, const QString& homeOption) {
    // A missing command name is wrong usage (2).
    if (a.command.isEmpty())
        return usage(QStringLiteral("Не задана команда"));
    // The home is resolved before anything uses the database path.
    a.home = resolveHomeFolder(homeOption);
    // --read-only is registered for the database path before the opensReadOnly check and before
    // any command runs.
    if (a.flags.contains(QStringLiteral("--read-only")))
        db::keepReadOnly(databasePath(a.home));
    const Command* command = findCommand(a.command);
    // Writing commands are refused before they start when the database would open read-only. An
    // unknown command passes this check and fails below.
    if (command && command->writes && db::opensReadOnly(databasePath(a.home)))
        return failure(db::readOnlyDatabaseText());
    // A value from refuseMisplacedOptions ends the run with that value as the exit code.
    if (const std::optional<int> refused = cli::refuseMisplacedOptions(a))
        return *refused;
    // A charset not given on the command line defaults to the one jet3Charset gives for the home.
    if (a.charset.isNull())
        a.charset = jet3Charset(a.home);

    // Both streams are flushed after the command, whatever it returned.
    const int rc = command ? command->run(a) : usage(QStringLiteral("Неизвестная команда: ") + a.command);
    out().flush();
    err().flush();
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    Arguments a;
    QString homeOption;
    // Parsing happens before any QCoreApplication exists. A returned value, such as for help,
    // version or bad options, ends the run with that code.
    if (const std::optional<int> done = cli::parseArguments(argumentList(argc, argv), a, homeOption)) {
        out().flush();
        return *done;
    }
    QCoreApplication app(argc, argv);
    // No command ends the program with an uncaught exception: whatever escapes is reported, exit 1.
    try {
        return runCommand(a, homeOption);
    } catch (const std::exception& e) {
        err() << QStringLiteral("Ошибка: ") << QString::fromUtf8(e.what()) << '\n';
    } catch (...) {
        err() << QStringLiteral("Внутренняя ошибка программы") << '\n';
    }
    out().flush();
    err().flush();
    // Reached only after a caught exception. Both streams are flushed so that the partial output
    // and the message reach the terminal.
    return cli::kFailed;
}
