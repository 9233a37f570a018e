/*
 * Runs the helper process on an Access file and decodes its frame output as it arrives, handing on
 * table names or rows. runHelper owns the process loop: it feeds whatever stdout has buffered to a
 * decode callback and drains stderr into a BoundedLog. It kills the helper when no output is
 * consumed for m_timeoutMs, and turns a bad exit, an unfinished frame or trailing bytes into a
 * SourceError. The decode callbacks read in QDataStream transactions, so a partly arrived record
 * is rolled back and retried on the next pass. tables() caches its result; readRows drives a
 * TableFrame, then checks the rows read against the counts the helper reported.
 */
#include "AccessSource.h"

#include "AccessDumpFormat.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

namespace {

constexpr char kHelperName[] = "velotrix-mdb-dump";
// Longest single wait in the runHelper loop, so stderr is drained and the timeout checked at least
// this often.
constexpr int kWaitSliceMs = 200;
constexpr qsizetype kStderrKeep = 4096;

[[noreturn]] void damaged(const QString& path) {
    throw SourceError(damagedAccessFileText(path));
}

// The first and last kStderrKeep bytes of the helper's stderr: libmdb may print megabytes per second.
class BoundedLog {
public:
    // The head fills first, the overflow goes to the tail, and the tail is cut to its last
    // kStderrKeep bytes; e.g. 5000 bytes then 4000: head 4096, tail 904, then 4904 trimmed to
    // 4096, total 9000.
    void append(const QByteArray& bytes) {
        if (bytes.isEmpty())
            return;
        m_total += bytes.size();
        if (m_head.size() < kStderrKeep) {
            const qsizetype take = std::min(kStderrKeep - m_head.size(), bytes.size());
            m_head += bytes.left(take);
            m_tail += bytes.mid(take);
        } else {
            m_tail += bytes;
        }
        if (m_tail.size() > kStderrKeep)
            m_tail = m_tail.right(kStderrKeep);
    }
    QString text() const {
        // Bytes dropped between head and tail; in the example 9000 - 4096 - 4096 = 808, shown as a
        // marker line between the two parts.
        const qint64 skipped = m_total - m_head.size() - m_tail.size();
        return QString::fromUtf8(m_head) +
               (skipped > 0 ? QStringLiteral("\n[… %1 байт пропущено …]\n").arg(skipped) : QString()) +
               QString::fromUtf8(m_tail);
    }

private:
    QByteArray m_head;
    QByteArray m_tail;
    qint64 m_total = 0;
};

// Ends a stream transaction: false when its data has not all arrived yet (the stream is then back at the
// transaction's start); data that does not decode is a damaged file.
bool committed(QDataStream& in, const QString& path) {
    if (in.commitTransaction())
        return true;
    // Only undecodable data is an error; a read past the end just means more bytes must come.
    if (in.status() == QDataStream::ReadCorruptData)
        damaged(path);
    return false;
}

// Reads the frame's head in a stream transaction; false until it has arrived.
bool readHead(QDataStream& in, const QString& path) {
    in.startTransaction();
    quint32 magic = 0;
    quint32 version = 0;
    in >> magic >> version;
    if (!committed(in, path))
        return false;
    // Checked after the commit, so a wrong magic is judged only once all eight bytes are in.
    if (magic != accessdump::kMagic || version != accessdump::kVersion)
        damaged(path);
    return true;
}

} // namespace

AccessSource::AccessSource(const QString& path, const QString& jet3Charset)
    : SourceDatabase(path), m_jet3Charset(jet3Charset.isEmpty() ? QString::fromLatin1(kDefaultJet3Charset)
                                                                : jet3Charset) {}

bool AccessSource::hasAccessHeader(const QByteArray& head) {
    // The signature sits at bytes 4 to 19, so fewer than 20 bytes never match.
    return head.size() >= 20 && (head.mid(4, 16) == QByteArrayLiteral("Standard Jet DB\0") ||
                                 head.mid(4, 16) == QByteArrayLiteral("Standard ACE DB\0"));
}

QString AccessSource::helperProgram() {
    // Without an application object there is no program folder; the bare name is left for QProcess
    // to look up.
    if (!QCoreApplication::instance())
        return QLatin1String(kHelperName);
    // Installed: /usr/bin/velotrix and /usr/lib/velotrix/velotrix-mdb-dump. Build tree: <build>/src/app or
    // <build>/tests/<room> and <build>/lib/velotrix.
    const QDir programFolder(QCoreApplication::applicationDirPath());
    QString first;
    // The installed layout is tried first, then the build tree one level deeper; the first
    // executable candidate wins.
    for (const char* folder : {"../lib/velotrix", "../../lib/velotrix"}) {
        const QString candidate = QDir::cleanPath(
            programFolder.filePath(QLatin1String(folder) + QLatin1Char('/') + QLatin1String(kHelperName)));
        if (QFileInfo(candidate).isExecutable())
            return candidate;
        if (first.isEmpty())
            first = candidate;
    }
    return first; // named in the message when it cannot be started
}

void AccessSource::runHelper(const QStringList& args, const std::function<bool(QDataStream&)>& decode) {
    QProcess helper;
    helper.setProgram(helperProgram());
    helper.setArguments(QStringList{QStringLiteral("--charset"), m_jet3Charset} + args);
    // The helper gets no input it could wait on.
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.setReadChannel(QProcess::StandardOutput);
    helper.start();
    if (!helper.waitForStarted())
        throw SourceError(QStringLiteral("Не удалось запустить программу чтения файлов Access ") +
                          helper.program() + QStringLiteral(": ") + helper.errorString());
    QDataStream in(&helper);
    in.setVersion(accessdump::kStreamVersion);
    BoundedLog errors;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    bool complete = false;
    for (;;) {
        // Sampled before reading, so after the helper exits one more pass decodes what it left
        // buffered before the loop ends.
        const bool running = helper.state() != QProcess::NotRunning;
        const qint64 before = helper.bytesAvailable();
        if (before > 0 && !complete) {
            complete = decode(in);
            // Progress means bytes were consumed: a transaction rolled back on a partial record
            // leaves bytesAvailable unchanged and does not restart the timer, and neither does
            // stderr output.
            if (helper.bytesAvailable() < before)
                sinceProgress.restart();
        }
        // Drained every pass, so QProcess's stderr buffer stays small and only the bounded log is
        // kept.
        errors.append(helper.readAllStandardError());
        if (!running)
            break;
        if (sinceProgress.elapsed() > m_timeoutMs) {
            helper.kill();
            helper.waitForFinished();
            errors.append(helper.readAllStandardError());
            qWarning("velotrix-mdb-dump stopped after %d ms without output: %s", m_timeoutMs,
                     qUtf8Printable(errors.text()));
            damaged(path());
        }
        // Once the frame is complete only the exit is awaited; before that, new output.
        if (complete)
            helper.waitForFinished(kWaitSliceMs);
        else
            helper.waitForReadyRead(kWaitSliceMs);
    }
    // Tested before the general check so an unknown charset gets its own message instead of the
    // damaged-file one.
    if (helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == accessdump::kUnknownCharset)
        throw SourceError(QStringLiteral("Неизвестная кодировка текста Access 97: ") + m_jet3Charset);
    // A zero exit with an unfinished frame is damage too, as are bytes left over after a complete
    // frame.
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0 || !complete ||
        helper.bytesAvailable() > 0) {
        qWarning("velotrix-mdb-dump failed on %s: %s", qUtf8Printable(path()), qUtf8Printable(errors.text()));
        damaged(path());
    }
}

QStringList AccessSource::tables() {
    // The list is read once per object; later calls return the cached names.
    if (m_listed)
        return m_tables;
    bool headRead = false;
    QStringList names;
    runHelper({QStringLiteral("tables"), path()}, [&](QDataStream& in) {
        // headRead persists across decode calls, so the head is not read again when the table list
        // has had to wait for more data.
        if (!headRead && !(headRead = readHead(in, path())))
            return false;
        in.startTransaction();
        qint32 count = 0;
        in >> count;
        if (count < 0)
            damaged(path());
        QStringList read;
        // Stops at the first short read, so a count larger than what has arrived does not run
        // through empty reads before the commit fails and rolls back.
        for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            QString name;
            in >> name;
            read << name;
        }
        if (!committed(in, path()))
            return false;
        // Names are kept only from a committed read, never from a rolled-back partial list.
        names = read;
        return true;
    });
    m_tables = names;
    m_listed = true;
    return m_tables;
}

namespace {

// Decodes the frame of one table as it arrives: head, scan markers, columns, rows, end. Rows go to the sink
// in batches of kSourceBatchRows.
class TableFrame {
public:
    TableFrame(const QString& path, const SourceRowSink& sink) : m_path(path), m_sink(sink) {
        m_batch.reserve(kSourceBatchRows);
    }

    // Reads what has arrived; true once the end marker has.
    bool decode(QDataStream& in) {
        // Each stage advances m_part, so a later call resumes where the previous one stopped for
        // lack of data.
        if (m_part == Part::Head) {
            if (!readHead(in, m_path))
                return false;
            m_part = Part::Scan;
        }
        if (m_part == Part::Scan && !readScanMarkers(in))
            return false;
        if (m_part == Part::Columns && !readColumns(in))
            return false;
        readRowsUntilEnd(in);
        return m_part == Part::Done;
    }

    // Hands on the last rows; the number the helper says it sent must be the number given.
    void finish() {
        flush();
        // m_given counts rows handed on in batches, m_read is the helper's own total.
        if (m_given != m_read)
            damaged(m_path);
    }

    qint64 read() const { return m_read; }
    qint64 stored() const { return m_stored; }
    qint64 live() const { return m_live; }

private:
    enum class Part { Head, Scan, Columns, Rows, Done };

    bool readScanMarkers(QDataStream& in) {
        // Each scan marker is committed on its own, so every one consumed restarts the timeout in
        // runHelper.
        while (m_part == Part::Scan) {
            in.startTransaction();
            quint8 marker = 0;
            in >> marker;
            if (!committed(in, m_path))
                return false;
            if (marker == accessdump::kColumnsMarker)
                m_part = Part::Columns;
            else if (marker != accessdump::kScanMarker)
                damaged(m_path);
        }
        return true;
    }

    bool readColumns(QDataStream& in) {
        in.startTransaction();
        in >> m_columnCount;
        // A negative count or one above 4096 is taken as damage.
        if (m_columnCount < 0 || m_columnCount > 4096)
            damaged(m_path);
        QStringList columns;
        for (qint32 i = 0; i < m_columnCount && in.status() == QDataStream::Ok; ++i) {
            QString column;
            in >> column;
            columns << column;
        }
        in >> m_stored >> m_live;
        if (!committed(in, m_path))
            return false;
        if (m_stored < 0 || m_live < 0)
            damaged(m_path);
        if (m_sink.columns)
            m_sink.columns(columns, std::max(m_stored, m_live));
        m_part = Part::Rows;
        return true;
    }

    void readRowsUntilEnd(QDataStream& in) {
        while (m_part == Part::Rows) {
            in.startTransaction();
            // Starts as the end marker so that, when not even the marker byte has arrived, the end
            // branch's commit fails and rolls back.
            quint8 marker = accessdump::kEndMarker;
            in >> marker;
            if (marker == accessdump::kEndMarker) {
                in >> m_read;
                // Done only once the row total has arrived too; otherwise the transaction rolls
                // back and the next call reads the marker again.
                if (committed(in, m_path))
                    m_part = Part::Done;
                return;
            }
            if (marker != accessdump::kRowMarker) {
                in.abortTransaction();
                damaged(m_path);
            }
            QVariantList row;
            row.reserve(m_columnCount);
            for (qint32 i = 0; i < m_columnCount; ++i) {
                QVariant v;
                in >> v;
                row << v;
            }
            // A row that has not fully arrived is rolled back whole and read again on the next
            // call.
            if (!committed(in, m_path))
                return;
            m_batch.push_back(std::move(row));
            if (int(m_batch.size()) >= kSourceBatchRows)
                flush();
        }
    }

    void flush() {
        if (m_batch.empty())
            return;
        // Counted whether or not the sink has a rows callback, so finish compares against every
        // row decoded.
        m_given += qint64(m_batch.size());
        if (m_sink.rows)
            m_sink.rows(m_batch);
        m_batch.clear();
    }

    const QString m_path;
    const SourceRowSink& m_sink;
    Part m_part = Part::Head;
    qint32 m_columnCount = 0;
    std::vector<QVariantList> m_batch;
    qint64 m_given = 0;
    qint64 m_read = 0;
    qint64 m_stored = 0;
    qint64 m_live = 0;
};

} // namespace

void AccessSource::readRows(const QString& name, const SourceRowSink& sink) {
    requireTable(name);
    TableFrame frame(path(), sink);
    runHelper({QStringLiteral("table"), path(), name}, [&frame](QDataStream& in) { return frame.decode(in); });
    frame.finish();
    const qint64 read = frame.read();
    // Example: stored 100, live 120. Reading 110 fails as 110 of 120; reading 120 passes, with a
    // warning that the definition said 100.
    const qint64 held = std::max(frame.stored(), frame.live());
    if (read < held)
        throw SourceError(QStringLiteral("Таблица %1 файла %2 прочитана не полностью: прочитано строк %3 из %4")
                              .arg(name, QDir::toNativeSeparators(path()))
                              .arg(read)
                              .arg(held));
    if (read > frame.stored())
        addWarning(QStringLiteral("Таблица %1 файла %2: в описании таблицы указано строк %3, прочитано %4")
                       .arg(name, QDir::toNativeSeparators(path()))
                       .arg(frame.stored())
                       .arg(read));
}
