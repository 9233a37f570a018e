#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace cli {

// The command line as read: the command, its words and the options.
struct Arguments {
    QString home;
    QString command;
    QStringList positional;
    QStringList flags; // "--demo", "--tsv", "--no-detailed-remains", "--exact-separators", "--no-remains"
    QString scale;
    QString folder;
    QString table;
    QString charset; // --charset; before the command runs, the home's setting when not given
    QString since;
};

// Reads the options; returns the exit code when the run ends here (help, version, wrong usage). Options may
// stand anywhere among the words; "--" ends them.
std::optional<int> parseArguments(const QStringList& arguments, Arguments& a, QString& homeOption);
// The usage code when an option is given to a command it does not apply to (the problem and the usage text
// are printed on stderr).
std::optional<int> refuseMisplacedOptions(const Arguments& a);
// Prints the problem (when given) and the usage text on stderr; returns kUsage.
int usage(const QString& problem);

} // namespace cli
