#pragma once

#include "SourceDatabase.h"

#include <QByteArray>

class QDataStream;

// An Access database read through libmdb in a helper process (velotrix-mdb-dump): libmdb reads damaged
// files unsafely, so a crash, a hang or a runaway allocation ends the helper and becomes a SourceError
// here, never a crash of the program. Rows arrive as the helper reads them. A table is given whole or
// refused: fewer rows read than its definition or its data pages hold is a SourceError naming the table and
// both numbers; more live rows than a stale stored count are all read, with a warning.
class AccessSource : public SourceDatabase {
public:
    // jet3Charset: how Jet 3 text is encoded, an iconv name; empty means kDefaultJet3Charset.
    explicit AccessSource(const QString& path, const QString& jet3Charset = QString());

    static constexpr char kDefaultJet3Charset[] = "Windows-1251";

    // Whether the first bytes of a file carry the Jet 3/4 (or ACE) signature.
    static bool hasAccessHeader(const QByteArray& head);

    // The helper executable: lib/velotrix one level above the running program's folder (two in the build
    // tree, whose tests lie one level deeper); no build path is compiled in.
    static QString helperProgram();

    // How long the helper may go without producing output before it counts as stuck; 15 s unless changed.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    QStringList tables() override;
    void readRows(const QString& name, const SourceRowSink& sink) override;

private:
    // Runs the helper, handing its output to decode as it arrives; decode reads what it can (in stream
    // transactions) and returns true once the frame is complete.
    void runHelper(const QStringList& args, const std::function<bool(QDataStream&)>& decode);

    QString m_jet3Charset;
    int m_timeoutMs = 15000;
    QStringList m_tables;
    bool m_listed = false;
};
