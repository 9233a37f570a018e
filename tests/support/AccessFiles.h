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

// A copy of a generated Jet 4 file with a memo column whose values lie on LVAL pages (longer than 64 bytes),
// where the last such value becomes a chain of 4-byte pieces that names itself as its next piece: libmdb
// follows it for ever without output, as it does on some damaged files. Empty when no such value is found.
inline QByteArray withLoopingMemoChain(QByteArray file) {
    constexpr qsizetype kRowCountAt = 12; // Jet 4 data page: row count, then the rows' offsets
    auto isLvalPage = [&](qsizetype pg) {
        const char* page = file.constData() + pg * kPage;
        return (pg + 1) * kPage <= file.size() && page[0] == 0x01 && QByteArray(page + 4, 4) == "LVAL";
    };
    qsizetype field = -1;
    quint32 pieceAddress = 0;
    for (qsizetype pg = 1; (pg + 1) * kPage <= file.size(); ++pg) {
        const char* page = file.constData() + pg * kPage;
        if (page[0] != 0x01 || isLvalPage(pg))
            continue;
        for (qsizetype at = 14; at + 12 <= kPage; ++at) {
            const quint32 length = qFromLittleEndian<quint32>(page + at);
            const quint32 address = qFromLittleEndian<quint32>(page + at + 4);
            if ((length >> 24) == 0x40 && isLvalPage(qsizetype(address >> 8))) {
                field = pg * kPage + at;
                pieceAddress = address;
            }
        }
    }
    if (field < 0)
        return {};
    // The value's field: no "one page" flag (so a chain of pieces) and a length the chain never reaches.
    qToLittleEndian(quint32(0x00ffffff), file.data() + field);
    const qsizetype lval = qsizetype(pieceAddress >> 8) * kPage;
    const int row = int(pieceAddress & 0xff);
    const qsizetype offsets = lval + kRowCountAt + 2;
    const int end =
        row == 0 ? int(kPage) : int(qFromLittleEndian<quint16>(file.constData() + offsets + 2 * (row - 1)) & 0x1fff);
    qToLittleEndian(quint16(end - 4), file.data() + offsets + 2 * row); // the piece is its next address alone
    qToLittleEndian(pieceAddress, file.data() + lval + end - 4);
    return file;
}

} // namespace accessfiles
