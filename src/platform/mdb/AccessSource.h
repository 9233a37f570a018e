#pragma once

#include "SourceDatabase.h"

#include <QByteArray>

// An Access database read through libmdb in a helper process (velotrix-mdb-dump): libmdb reads damaged
// files unsafely, so a crash, a hang or a runaway allocation ends the helper and becomes a SourceError
// here, never a crash of the program. Jet 3 text is read as Windows-1251.
class AccessSource : public SourceDatabase {
public:
    explicit AccessSource(const QString& path);

    // Whether the first bytes of a file carry the Jet 3/4 (or ACE) signature.
    static bool hasAccessHeader(const QByteArray& head);

    // The helper executable: lib/velotrix one level above the running program's folder (two in the build
    // tree, whose tests lie one level deeper); no build path is compiled in.
    static QString helperProgram();

    // How long the helper may run for one call; 120 s unless changed.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    QStringList tables() override;
    SourceTable readTable(const QString& name) override;

private:
    QByteArray runHelper(const QStringList& args);

    int m_timeoutMs = 120000;
    QStringList m_tables;
    bool m_listed = false;
};
