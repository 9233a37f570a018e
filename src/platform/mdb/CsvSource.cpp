/*
 * Reads a CSV file as one table named after the file, streaming its rows to a sink. readRows first
 * scans the whole file to choose between UTF-8 and fromAnsi, then rereads it in 1 MiB chunks,
 * taking the separator from the first line of the first chunk and feeding each chunk to a
 * CsvParser. The parser keeps its quoting, field and row state across chunks, so a field or row
 * may span a chunk boundary. It takes the first row as column names and passes each later row to a
 * callback that batches rows for the sink. parse runs the same parser over a text held whole in
 * memory.
 */
#include "CsvSource.h"

#include "platform/text/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <functional>

namespace {

// Takes whichever of ';', tab and ',' occurs most on the first line; ties keep the earlier one,
// and ';' is used when none occurs, e.g. a,b;c gives ';'. Without a newline indexOf gives -1 and
// left takes the whole text.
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

// The CSV grammar fed one character at a time, so that a file is parsed as it is read. The first row names
// the columns; each further row goes to emit (blank lines skipped, short rows padded with NULL).
class CsvParser {
public:
    CsvParser(QChar separator, const QString& path, std::function<void(QVariantList&&)> emit)
        : m_sep(separator), m_path(path), m_emit(std::move(emit)) {}

    const QStringList& columns() const { return m_columns; }
    bool headerDone() const { return !m_header; }

    void feed(const QString& text) {
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text[i];
            // After a quote inside quotes, another quote is a literal one, e.g. "a""b" gives a"b;
            // any other character closes the quotes and is then handled as unquoted.
            if (m_quoteSeen) {
                m_quoteSeen = false;
                if (c == QLatin1Char('"')) {
                    m_field += c;
                    continue;
                }
                m_quoted = false;
            }
            if (m_quoted) {
                if (c == QLatin1Char('"')) {
                    m_quoteSeen = true; // a doubled quote or the closing one: the next character tells
                } else {
                    // Newlines inside quotes stay in the field but still advance m_line.
                    if (c == QLatin1Char('\n'))
                        ++m_line;
                    m_field += c;
                }
            } else if (c == QLatin1Char('"') && m_field.isEmpty()) {
                // A quote opens quoting only at the start of a field; elsewhere it is kept as a
                // plain character.
                m_quoted = true;
                m_wasQuoted = true;
            } else if (c == m_sep) {
                endField();
            } else if (c == QLatin1Char('\n')) {
                ++m_line;
                endRow();
            } else if (c != QLatin1Char('\r')) {
                // Carriage returns outside quotes are dropped, so CRLF lines end like LF ones.
                m_field += c;
            }
        }
    }

    void finish() {
        // A quote as the very last character closed the field.
        if (m_quoteSeen) {
            m_quoteSeen = false;
            m_quoted = false;
        }
        // Reported at the line where the unfinished row began.
        if (m_quoted)
            fail(m_path, m_rowLine, QStringLiteral("не закрыты кавычки"));
        // A last row without a final newline is still ended; after a trailing newline nothing is
        // pending.
        if (!m_field.isEmpty() || m_wasQuoted || !m_row.isEmpty())
            endRow();
    }

private:
    void endField() {
        // An empty unquoted field is NULL; a quoted empty one is empty text.
        if (m_field.isEmpty() && !m_wasQuoted)
            m_row << QVariant();
        else
            m_row << m_field;
        m_field.clear();
        m_wasQuoted = false;
    }
    void endRow() {
        endField();
        // Header names are trimmed; an empty header field gives an empty name.
        if (m_header) {
            for (const QVariant& v : m_row)
                m_columns << v.toString().trimmed();
            m_header = false;
        } else if (!(m_row.size() == 1 && m_row.first().isNull())) { // blank lines are skipped
            if (m_row.size() > m_columns.size())
                fail(m_path, m_rowLine, QStringLiteral("полей больше, чем в заголовке"));
            // E.g. header a;b;c and row 1;2 give 1, 2, NULL.
            while (m_row.size() < m_columns.size())
                m_row << QVariant();
            m_emit(std::move(m_row));
        }
        m_row = QVariantList();
        // The next row starts on the line reached so far, for error messages.
        m_rowLine = m_line;
    }

    QChar m_sep;
    QString m_path;
    std::function<void(QVariantList&&)> m_emit;
    QStringList m_columns;
    QVariantList m_row;
    QString m_field;
    bool m_quoted = false;    // inside quotes
    bool m_quoteSeen = false; // a quote inside quotes, waiting for the next character
    bool m_wasQuoted = false; // the current field had quotes: "" is an empty text, not NULL
    bool m_header = true;
    int m_line = 1;
    int m_rowLine = 1;
};

constexpr qint64 kChunk = 1 << 20;

} // namespace

CsvSource::CsvSource(const QString& path) : SourceDatabase(path) {}

QStringList CsvSource::tables() {
    return {QFileInfo(path()).completeBaseName()};
}

void CsvSource::readRows(const QString& name, const SourceRowSink& sink) {
    requireTable(name);
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        throw SourceError(QStringLiteral("Не удалось открыть файл ") + QDir::toNativeSeparators(path()));
    // First pass: the encoding (UTF-8 when the whole file decodes as such), in chunks.
    bool utf8 = true;
    {
        // Stops at the first chunk that fails to decode as UTF-8.
        QStringDecoder probe(QStringDecoder::Utf8);
        while (!file.atEnd() && utf8) {
            const QString decoded = probe.decode(file.read(kChunk));
            utf8 = !probe.hasError();
        }
        utf8 = utf8 && !probe.hasError();
    }
    if (!file.seek(0))
        throw SourceError(QStringLiteral("Не удалось прочитать файл ") + QDir::toNativeSeparators(path()));
    // A stateful decoder joins a multibyte sequence split between two chunks.
    QStringDecoder decoder(QStringDecoder::Utf8);
    auto decode = [&](const QByteArray& bytes) { return utf8 ? QString(decoder.decode(bytes)) : fromAnsi(bytes); };
    QString text = decode(file.read(kChunk));
    // The byte order mark is looked for only at the start of the first chunk.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    std::vector<QVariantList> batch;
    batch.reserve(kSourceBatchRows);
    CsvParser parser(detectSeparator(text), path(), [&](QVariantList&& row) {
        batch.push_back(std::move(row));
        // Full batches go out as rows arrive; the remainder is handed on after finish.
        if (int(batch.size()) >= kSourceBatchRows) {
            if (sink.rows)
                sink.rows(batch);
            batch.clear();
        }
    });
    bool columnsGiven = false;
    auto giveColumns = [&] {
        // Columns go once, as soon as the header row is complete, with -1 in place of the row
        // count AccessSource passes.
        if (!columnsGiven && parser.headerDone()) {
            columnsGiven = true;
            if (sink.columns)
                sink.columns(parser.columns(), -1);
        }
    };
    for (;;) {
        parser.feed(text);
        giveColumns();
        if (file.atEnd())
            break;
        text = decode(file.read(kChunk));
    }
    parser.finish();
    giveColumns();
    // A file with no header row still gets an empty column list.
    if (!columnsGiven && sink.columns)
        sink.columns({}, -1);
    if (!batch.empty() && sink.rows)
        sink.rows(batch);
}

SourceTable CsvSource::parse(const QString& text, const QString& tableName, const QString& path) {
    SourceTable table;
    table.name = tableName;
    // Every row is kept in the returned table rather than batched.
    CsvParser parser(detectSeparator(text), path, [&table](QVariantList&& row) { table.rows.push_back(std::move(row)); });
    parser.feed(text);
    parser.finish();
    table.columns = parser.columns();
    return table;
}
