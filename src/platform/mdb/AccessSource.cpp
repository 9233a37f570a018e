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
constexpr int kWaitSliceMs = 200;
constexpr qsizetype kStderrKeep = 4096;

[[noreturn]] void damaged(const QString& path) {
    throw SourceError(damagedAccessFileText(path));
}

// The first and last kStderrKeep bytes of the helper's stderr: libmdb may print megabytes per second.
class BoundedLog {
public:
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
    if (magic != accessdump::kMagic || version != accessdump::kVersion)
        damaged(path);
    return true;
}

} // namespace

AccessSource::AccessSource(const QString& path, const QString& jet3Charset)
    : SourceDatabase(path), m_jet3Charset(jet3Charset.isEmpty() ? QString::fromLatin1(kDefaultJet3Charset)
                                                                : jet3Charset) {}

bool AccessSource::hasAccessHeader(const QByteArray& head) {
    return head.size() >= 20 && (head.mid(4, 16) == QByteArrayLiteral("Standard Jet DB\0") ||
                                 head.mid(4, 16) == QByteArrayLiteral("Standard ACE DB\0"));
}

QString AccessSource::helperProgram() {
    if (!QCoreApplication::instance())
        return QLatin1String(kHelperName);
    // Installed: /usr/bin/velotrix and /usr/lib/velotrix/velotrix-mdb-dump. Build tree: <build>/src/app or
    // <build>/tests/<room> and <build>/lib/velotrix.
    const QDir programFolder(QCoreApplication::applicationDirPath());
    QString first;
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
        const bool running = helper.state() != QProcess::NotRunning;
        const qint64 before = helper.bytesAvailable();
        if (before > 0 && !complete) {
            complete = decode(in);
            if (helper.bytesAvailable() < before)
                sinceProgress.restart();
        }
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
        if (complete)
            helper.waitForFinished(kWaitSliceMs);
        else
            helper.waitForReadyRead(kWaitSliceMs);
    }
    if (helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == accessdump::kUnknownCharset)
        throw SourceError(QStringLiteral("Неизвестная кодировка текста Access 97: ") + m_jet3Charset);
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0 || !complete ||
        helper.bytesAvailable() > 0) {
        qWarning("velotrix-mdb-dump failed on %s: %s", qUtf8Printable(path()), qUtf8Printable(errors.text()));
        damaged(path());
    }
}

QStringList AccessSource::tables() {
    if (m_listed)
        return m_tables;
    bool headRead = false;
    QStringList names;
    runHelper({QStringLiteral("tables"), path()}, [&](QDataStream& in) {
        if (!headRead && !(headRead = readHead(in, path())))
            return false;
        in.startTransaction();
        qint32 count = 0;
        in >> count;
        if (count < 0)
            damaged(path());
        QStringList read;
        for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            QString name;
            in >> name;
            read << name;
        }
        if (!committed(in, path()))
            return false;
        names = read;
        return true;
    });
    m_tables = names;
    m_listed = true;
    return m_tables;
}

void AccessSource::readRows(const QString& name, const SourceRowSink& sink) {
    requireTable(name);
    enum class Part { Head, Scan, Columns, Rows, Done } part = Part::Head;
    qint32 columnCount = 0;
    std::vector<QVariantList> batch;
    batch.reserve(kSourceBatchRows);
    qint64 given = 0;
    qint64 read = 0;
    qint64 stored = 0;
    qint64 live = 0;
    auto flush = [&] {
        if (batch.empty())
            return;
        given += qint64(batch.size());
        if (sink.rows)
            sink.rows(batch);
        batch.clear();
    };
    runHelper({QStringLiteral("table"), path(), name}, [&](QDataStream& in) {
        if (part == Part::Head) {
            if (!readHead(in, path()))
                return false;
            part = Part::Scan;
        }
        while (part == Part::Scan) {
            in.startTransaction();
            quint8 marker = 0;
            in >> marker;
            if (!committed(in, path()))
                return false;
            if (marker == accessdump::kColumnsMarker)
                part = Part::Columns;
            else if (marker != accessdump::kScanMarker)
                damaged(path());
        }
        if (part == Part::Columns) {
            in.startTransaction();
            in >> columnCount;
            if (columnCount < 0 || columnCount > 4096)
                damaged(path());
            QStringList columns;
            for (qint32 i = 0; i < columnCount && in.status() == QDataStream::Ok; ++i) {
                QString column;
                in >> column;
                columns << column;
            }
            in >> stored >> live;
            if (!committed(in, path()))
                return false;
            if (stored < 0 || live < 0)
                damaged(path());
            if (sink.columns)
                sink.columns(columns, std::max(stored, live));
            part = Part::Rows;
        }
        while (part == Part::Rows) {
            in.startTransaction();
            quint8 marker = accessdump::kEndMarker;
            in >> marker;
            if (marker == accessdump::kEndMarker) {
                in >> read;
                if (!committed(in, path()))
                    break;
                part = Part::Done;
                break;
            }
            if (marker != accessdump::kRowMarker) {
                in.abortTransaction();
                damaged(path());
            }
            QVariantList row;
            row.reserve(columnCount);
            for (qint32 i = 0; i < columnCount; ++i) {
                QVariant v;
                in >> v;
                row << v;
            }
            if (!committed(in, path()))
                break;
            batch.push_back(std::move(row));
            if (int(batch.size()) >= kSourceBatchRows)
                flush();
        }
        return part == Part::Done;
    });
    flush();
    if (given != read)
        damaged(path());
    const qint64 held = std::max(stored, live);
    if (read < held)
        throw SourceError(QStringLiteral("Таблица %1 файла %2 прочитана не полностью: прочитано строк %3 из %4")
                              .arg(name, QDir::toNativeSeparators(path()))
                              .arg(read)
                              .arg(held));
    if (read > stored)
        addWarning(QStringLiteral("Таблица %1 файла %2: в описании таблицы указано строк %3, прочитано %4")
                       .arg(name, QDir::toNativeSeparators(path()))
                       .arg(stored)
                       .arg(read));
}
