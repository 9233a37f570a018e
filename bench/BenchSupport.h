#pragma once
// Small pieces every benchmark uses.

#include "demo/DemoCatalogue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace bench {

inline double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Resident memory of this process in MB (0 where /proc is not there).
inline double residentMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// A fixed sequence, so that every run measures the same samples.
inline quint64 nextRandom() {
    static quint64 state = 0x9E3779B97F4A7C15ull;
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Builds the demo catalogue of the given size at dbPath unless it is there already.
inline void ensureDemoCatalogue(const QString& dbPath, int scale) {
    if (QFileInfo::exists(dbPath))
        return;
    QDir().mkpath(QFileInfo(dbPath).path());
    QElapsedTimer t;
    t.start();
    demo::Options options;
    options.items = scale;
    demo::buildDemoCatalogue(dbPath, options);
    std::printf("built demo catalogue of %d items in %.1f s\n", scale, msSince(t) / 1000);
}

// The demo catalogue of a size in bench-data/ of the current folder.
inline QString defaultDemoPath(int scale) {
    return QStringLiteral("bench-data/demo-%1.db").arg(scale);
}

} // namespace bench
