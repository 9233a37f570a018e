#pragma once

// Access files made for a test by the shared generator (shared/tools/mdbgen, Jet 4 through Jackcess) and
// damaged copies of them: the page surgery a real damaged file shows (a zeroed data page, a file cut at a
// page boundary, a stored row count that is wrong).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

namespace accessfiles {

inline constexpr qsizetype kPage = 4096; // Jet 4

// The generator: $VELOTRIX_MDBGEN, else shared/tools/mdbgen/mdbgen beside the source tree or one of its
// parents; empty when there is none (tests then skip).
inline QString mdbgenProgram() {
    const QString fromEnvironment = qEnvironmentVariable("VELOTRIX_MDBGEN");
    if (!fromEnvironment.isEmpty() && QFileInfo(fromEnvironment).isExecutable())
        return fromEnvironment;
    QDir dir(QStringLiteral(VELOTRIX_SOURCE_DIR));
    do {
        const QString candidate = dir.filePath(QStringLiteral("shared/tools/mdbgen/mdbgen"));
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    } while (dir.cdUp());
    return {};
}

// Adds table with rows generated rows to file (created when missing); columns as mdbgen takes them
// ("NAME" for text, "NAME:long" …). An empty result means success, else the generator's complaint.
inline QString generate(const QString& file, const QString& table, int rows, const QStringList& columns) {
    QProcess gen;
    gen.start(mdbgenProgram(), QStringList{file, table, QString::number(rows)} + columns);
    if (!gen.waitForFinished(300000) || gen.exitStatus() != QProcess::NormalExit || gen.exitCode() != 0)
        return QStringLiteral("mdbgen failed: ") + QString::fromLocal8Bit(gen.readAllStandardError());
    return {};
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The data pages of the table that owns most of them (the generated table in a file of one), in file order;
// tdefPage receives the page of its definition.
inline QList<qsizetype> dataPagesOfLargestTable(const QByteArray& file, quint32* tdefPage = nullptr) {
    QMap<quint32, QList<qsizetype>> byOwner;
    for (qsizetype pg = 1; (pg + 1) * kPage <= file.size(); ++pg) {
        const char* page = file.constData() + pg * kPage;
        if (page[0] == 0x01)
            byOwner[qFromLittleEndian<quint32>(page + 4)] << pg;
    }
    quint32 owner = 0;
    for (auto it = byOwner.cbegin(); it != byOwner.cend(); ++it)
        if (it.value().size() > byOwner.value(owner).size())
            owner = it.key();
    if (tdefPage)
        *tdefPage = owner;
    return byOwner.value(owner);
}

enum class Damage { None, ZeroDataPage, TruncateAtDataPage, RaiseStoredCount, LowerStoredCount };

// A damaged copy of a generated Jet 4 file; the middle data page of its largest table is the one hit.
inline QByteArray damaged(QByteArray file, Damage damage) {
    quint32 tdef = 0;
    const QList<qsizetype> pages = dataPagesOfLargestTable(file, &tdef);
    if (pages.isEmpty())
        return {};
    const qsizetype middle = pages.at(pages.size() / 2);
    const qsizetype countAt = qsizetype(tdef) * kPage + 16; // the definition's stored row count
    switch (damage) {
    case Damage::None:
        break;
    case Damage::ZeroDataPage:
        file.replace(middle * kPage, kPage, QByteArray(kPage, '\0'));
        break;
    case Damage::TruncateAtDataPage:
        file.truncate(middle * kPage);
        break;
    case Damage::RaiseStoredCount:
    case Damage::LowerStoredCount: {
        const quint32 stored = qFromLittleEndian<quint32>(file.constData() + countAt);
        const quint32 changed = damage == Damage::RaiseStoredCount ? stored + 5 : stored - 5;
        qToLittleEndian(changed, file.data() + countAt);
        break;
    }
    }
    return file;
}

} // namespace accessfiles
