#include "AccessSource.h"

#include "AccessDumpFormat.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

constexpr char kHelperName[] = "velotrix-mdb-dump";

[[noreturn]] void damaged(const QString& path) {
    throw SourceError(damagedAccessFileText(path));
}

// Checks the frame's head; leaves the stream after it.
void readHead(QDataStream& in, const QString& path) {
    quint32 magic = 0;
    quint32 version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != accessdump::kMagic || version != accessdump::kVersion)
        damaged(path);
}

} // namespace

AccessSource::AccessSource(const QString& path) : SourceDatabase(path) {}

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

QByteArray AccessSource::runHelper(const QStringList& args) {
    QProcess helper;
    helper.setProgram(helperProgram());
    helper.setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MDB_JET3_CHARSET"), QStringLiteral("CP1251"));
    helper.setProcessEnvironment(env);
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.start();
    if (!helper.waitForStarted())
        throw SourceError(QStringLiteral("Не удалось запустить программу чтения файлов Access ") +
                          helper.program() + QStringLiteral(": ") + helper.errorString());
    if (!helper.waitForFinished(m_timeoutMs)) {
        helper.kill();
        helper.waitForFinished();
        damaged(path());
    }
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        damaged(path());
    return helper.readAllStandardOutput();
}

QStringList AccessSource::tables() {
    if (m_listed)
        return m_tables;
    const QByteArray frame = runHelper({QStringLiteral("tables"), path()});
    QDataStream in(frame);
    in.setVersion(accessdump::kStreamVersion);
    readHead(in, path());
    qint32 count = 0;
    in >> count;
    QStringList names;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString name;
        in >> name;
        names << name;
    }
    if (in.status() != QDataStream::Ok || count < 0 || !in.atEnd())
        damaged(path());
    m_tables = names;
    m_listed = true;
    return m_tables;
}

SourceTable AccessSource::readTable(const QString& name) {
    requireTable(name);
    const QByteArray frame = runHelper({QStringLiteral("table"), path(), name});
    QDataStream in(frame);
    in.setVersion(accessdump::kStreamVersion);
    readHead(in, path());
    SourceTable table;
    table.name = name;
    qint32 count = 0;
    in >> count;
    if (count < 0 || count > 4096)
        damaged(path());
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString column;
        in >> column;
        table.columns << column;
    }
    for (;;) {
        quint8 marker = accessdump::kEndMarker;
        in >> marker;
        if (in.status() != QDataStream::Ok || marker == accessdump::kEndMarker)
            break;
        if (marker != accessdump::kRowMarker)
            damaged(path());
        QVariantList row;
        row.reserve(count);
        for (qint32 i = 0; i < count; ++i) {
            QVariant v;
            in >> v;
            row << v;
        }
        table.rows.push_back(std::move(row));
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        damaged(path());
    return table;
}
