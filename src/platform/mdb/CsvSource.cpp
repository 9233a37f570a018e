#include "CsvSource.h"

#include "platform/text/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

QChar detectSeparator(const QString& text) {
    const QString firstLine = text.left(text.indexOf(QLatin1Char('\n')));
    QChar best = QLatin1Char(';');
    qsizetype bestCount = 0;
    for (QChar c : {QLatin1Char(';'), QLatin1Char('\t'), QLatin1Char(',')}) {
        const qsizetype n = firstLine.count(c);
        if (n > bestCount) {
            best = c;
            bestCount = n;
        }
    }
    return best;
}

[[noreturn]] void fail(const QString& path, int line, const QString& what) {
    throw SourceError(QStringLiteral("Ошибка в строке %1 файла ").arg(line) + QDir::toNativeSeparators(path) +
                      QStringLiteral(": ") + what);
}

} // namespace

CsvSource::CsvSource(const QString& path) : SourceDatabase(path) {}

QStringList CsvSource::tables() {
    return {QFileInfo(path()).completeBaseName()};
}

SourceTable CsvSource::readTable(const QString& name) {
    requireTable(name);
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        throw SourceError(QStringLiteral("Не удалось открыть файл ") + QDir::toNativeSeparators(path()));
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = fromAnsi(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return parse(text, name, path());
}

SourceTable CsvSource::parse(const QString& text, const QString& tableName, const QString& path) {
    SourceTable table;
    table.name = tableName;
    const QChar sep = detectSeparator(text);
    QVariantList row;
    QString field;
    bool quoted = false;    // inside quotes
    bool wasQuoted = false; // the current field had quotes: "" is an empty text, not NULL
    bool header = true;
    int line = 1;
    int rowLine = 1;
    auto endField = [&] {
        if (field.isEmpty() && !wasQuoted)
            row << QVariant();
        else
            row << field;
        field.clear();
        wasQuoted = false;
    };
    auto endRow = [&] {
        endField();
        if (header) {
            for (const QVariant& v : row)
                table.columns << v.toString().trimmed();
            header = false;
        } else if (!(row.size() == 1 && row.first().isNull())) { // blank lines are skipped
            if (row.size() > table.columns.size())
                fail(path, rowLine, QStringLiteral("полей больше, чем в заголовке"));
            while (row.size() < table.columns.size())
                row << QVariant();
            table.rows.push_back(row);
        }
        row.clear();
        rowLine = line;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            wasQuoted = true;
        } else if (c == sep) {
            endField();
        } else if (c == QLatin1Char('\n')) {
            ++line;
            endRow();
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    if (quoted)
        fail(path, rowLine, QStringLiteral("не закрыты кавычки"));
    if (!field.isEmpty() || wasQuoted || !row.isEmpty())
        endRow();
    return table;
}
