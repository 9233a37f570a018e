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
// snapshot is used only while the numbers are as they were when the snapshot was read.
class NumberOrder {
public:
    struct Snapshot {
        static constexpr quint32 kMissing = 0xffffffffu;
        qint64 stamp = 0; // the numbers' change counter when read
        // Dense layout (slot = id - firstId) for the usual compact ids, a map for scattered ones.
        qint64 firstId = 0;
        std::vector<quint32> rank;
        std::vector<quint16> keyLength; // UTF-8 bytes of the number key
        std::unordered_map<qint64, std::pair<quint32, quint16>> scattered;

        qint64 items = 0;

        // False when the item is not in the snapshot.
        bool find(qint64 id, quint32& rankOut, quint16& keyLengthOut) const;
    };

    explicit NumberOrder(QString databasePath);
    ~NumberOrder();
    NumberOrder(const NumberOrder&) = delete;
    NumberOrder& operator=(const NumberOrder&) = delete;

    // The snapshot when it still matches the database as conn sees it; otherwise starts reading a new one
    // on the worker (one at a time) and returns null.
    std::shared_ptr<const Snapshot> current(db::Connection& conn);
    // Blocks until no snapshot is being read.
    void wait();

    // Reads a snapshot on conn. Throws db::Error.
    static std::shared_ptr<const Snapshot> read(db::Connection& conn);
    // The state of the numbers the order is read from: the catalogue's change counter of ITEMS' numbers.
    static qint64 stamp(db::Connection& conn);

private:
    void start();
    void run();

    QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::shared_ptr<const Snapshot> m_snapshot;
    Worker m_worker;
    bool m_reading = false;
    sqlite3* m_workerHandle = nullptr; // under m_mutex, to interrupt the worker
    std::atomic_bool m_stopping{false};
};
