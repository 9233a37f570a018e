#pragma once

#include "platform/worker/Worker.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace db {
class Connection;
}

// The catalogue's part numbers in the order the search by number lists them (NUM in the catalogue's
// collation, then ID), with the length of each number's key, held in memory: a broad key search sorts its
// thousands of hits from here instead of reading their rows. A worker with its own connection reads it; a
// snapshot is used only while the numbers are as they were when the snapshot was read, or brought up to
// them from the numbers' change log (only the changed items are read).
class NumberOrder {
public:
    struct Snapshot {
        static constexpr quint32 kMissing = 0xffffffffu;
        qint64 stamp = 0; // the numbers' change counter when read
        // Ranks compare as the items' places in the order; a read leaves even gaps between them, so that an
        // item added later takes a rank between its neighbours' and no other rank moves.
        // Dense layout (slot = id - firstId) for the usual compact ids, a map for scattered ones.
        qint64 firstId = 0;
        std::vector<quint32> rank;
        std::vector<quint16> keyLength; // UTF-8 bytes of the number key
        std::unordered_map<qint64, std::pair<quint32, quint16>> scattered;

        qint64 items = 0;

        // False when the item is not in the snapshot.
        bool find(qint64 id, quint32& rankOut, quint16& keyLengthOut) const;
        // Whether place() can hold the id (the dense layout grows up to a few times the item count).
        bool canPlace(qint64 id, qint64 itemsAfter) const;
        void place(qint64 id, quint32 rank, quint16 keyLength);
        // False when the item was not in the snapshot.
        bool remove(qint64 id);
    };

    // Changes the caller's thread applies itself in current(); more go to the worker.
    static constexpr qint64 kChangesInPlace = 256;
    // Changes the worker applies from the log rather than reading the order anew.
    static constexpr qint64 kChangesByLog = 50000;

    explicit NumberOrder(QString databasePath);
    ~NumberOrder();
    NumberOrder(const NumberOrder&) = delete;
    NumberOrder& operator=(const NumberOrder&) = delete;

    // The snapshot when it matches the database as conn sees it, brought up to it in place when a few
    // numbers changed (kChangesInPlace); otherwise starts bringing it up, or reading a new one, on the
    // worker (one at a time) and returns null.
    std::shared_ptr<const Snapshot> current(db::Connection& conn);
    // Blocks until no snapshot is being read.
    void wait();

    // Reads a snapshot on conn. Throws db::Error.
    static std::shared_ptr<Snapshot> read(db::Connection& conn);
    // Brings the snapshot up to the database as conn sees it by reading the items the change log names.
    // False, and the snapshot untouched, when it cannot: the log does not reach back to the snapshot's
    // stamp (a bulk load, or trimmed), more than maxChanges changes, or no free rank between an added
    // item's neighbours. Throws db::Error, the snapshot untouched.
    static bool update(db::Connection& conn, Snapshot& snapshot, qint64 maxChanges);
    // The state of the numbers the order is read from: the catalogue's change counter of ITEMS' numbers.
    static qint64 stamp(db::Connection& conn);

private:
    void start();
    void run();

    QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_done;
    // Changed in place only while nothing else holds it (use_count() == 1 under m_mutex).
    std::shared_ptr<Snapshot> m_snapshot;
    std::shared_ptr<const Snapshot> m_base; // what the worker brings up, under m_mutex
    Worker m_worker;
    bool m_reading = false;
    sqlite3* m_workerHandle = nullptr; // under m_mutex, to interrupt the worker
    std::atomic_bool m_stopping{false};
};
