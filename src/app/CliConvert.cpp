/*
 * Implements the convert command, which turns the delivered Access database under the home into
 * the SQLite catalogue. It checks that no extra word was given, that the source file exists and
 * that the target does not, and only then calls convertDeliveredDatabase. Progress goes to err as
 * one line rewritten in place, and the list of converted tables goes to out. Returns 2 for wrong
 * usage, 1 for a missing source, an existing target or a ConversionError, and 0 otherwise.
 */
#include "CliConvert.h"

#include "catalogue/DatabaseConversion.h"
#include "catalogue/HomeFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

int cliConvert(const QString& home, const QStringList& positional, QTextStream& out, QTextStream& err) {
    if (!positional.isEmpty()) {
        err << QStringLiteral("Лишний параметр: ") << positional.first() << '\n';
        return 2;
    }
    const QString source = deliveredAccessDatabasePath(home);
    const QString target = databasePath(home);
    if (!QFileInfo(source).isFile()) {
        err << QStringLiteral("Нет поставленной базы данных: ") << QDir::toNativeSeparators(source) << '\n';
        return 1;
    }
    if (QFileInfo::exists(target)) {
        err << QStringLiteral("База данных уже существует: ") << QDir::toNativeSeparators(target) << '\n';
        return 1;
    }
    // Row counts are printed with Russian digit grouping, so a large count is easier to read than
    // a bare run of digits.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    std::vector<ConvertedTable> tables;
    try {
        tables = convertDeliveredDatabase(home, [&err](const QString& table, qint64 done, qint64 total) {
            // One line rewritten in place; the padding covers a longer line before it.
            err << conversionStepText(table, done, total).leftJustified(50) << '\r';
            err.flush();
        });
    } catch (const ConversionError& e) {
        // The newline first ends the progress line that the callback left open with a carriage
        // return.
        err << '\n' << e.message() << '\n';
        return 1;
    }
    // Closes the last progress line so that nothing printed later lands on top of it.
    err << '\n';
    out << QStringLiteral("Преобразована база данных: ") << QDir::toNativeSeparators(source)
        << QStringLiteral(" → ") << QDir::toNativeSeparators(target) << '\n';
    out << QStringLiteral("Перенесено таблиц: ") << tables.size() << '\n';
    for (const ConvertedTable& t : tables)
        out << QStringLiteral("  ") << t.name << QStringLiteral(": ") << russian.toString(t.rows) << '\n';
    return 0;
}
