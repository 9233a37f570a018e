/*
 * Helpers shared by both programs' option parsing. They turn argv into a QStringList, reword
 * QCommandLineParser failures in Russian, and form the version line.
 */
#include "CommandLine.h"

#include <QRegularExpression>

QStringList argumentList(int argc, char** argv) {
    QStringList list;
    list.reserve(argc);
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

QString commandLineProblem(const QCommandLineParser& parser) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString& name = unknown.first();
        // Qt reports names without dashes, so the dashes are put back: a one-letter name gets one,
        // any longer name two, e.g. x gives -x and foo gives --foo.
        return QStringLiteral("Неизвестный параметр: ") +
               (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    }
    // The only other failure of parse: an option without its value, named in quotes in Qt's text.
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    const QRegularExpressionMatch match = quoted.match(parser.errorText());
    if (match.hasMatch())
        return QStringLiteral("Не задано значение ") + match.captured(1);
    // When the error text holds no quoted name, Qt's own text is shown as it is.
    return QStringLiteral("Неверные параметры: ") + parser.errorText();
}

QString versionLine(const QString& program) {
    return program + QLatin1Char(' ') + QStringLiteral(VELOTRIX_VERSION);
}
