#pragma once

#include "LargePages.h"
#include "platform/db/Connection.h"

#include <QString>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class UpdateProgress;

// The in-memory snapshots that the apply steps load once per step and the lookups over them. Texts are
// UTF-8; part numbers and group names match as the catalogue compares text (case-insensitive for Latin
// and Cyrillic), as the statements' "NUM = ..." do.

// The catalogue's text comparison key: equal keys for texts the collation finds equal.
std::string foldedKey(std::string_view utf8);
void foldedKey(std::string_view utf8, std::string& key);

// Part numbers, folded, to row indexes of a snapshot, by open addressing. Keys are copied in. Not for
// concurrent use: a lookup folds its key into a buffer of the object.
class NumberIndex {
public:
    NumberIndex();
    ~NumberIndex();
    NumberIndex(const NumberIndex&) = delete;
    NumberIndex& operator=(const NumberIndex&) = delete;

    void clear();
    // The row of num; -1 when there is none.
    qint64 find(std::string_view num) const;
    // The row of num, entered as row when num is new (*inserted tells); the reference may be changed
    // and stays valid until the next call.
    quint32& entry(std::string_view num, quint32 row, bool* inserted);
    size_t size() const { return m_count; }

    // Bulk entry of many numbers: room for count more without growing, their folded keys and hashes made
    // beforehand, and the slot of a key brought into the cache ahead of its entry.
    void reserve(size_t count);
    static quint64 hashOf(std::string_view key);
    void prefetch(quint64 hash) const;
    // As entry(), for a folded key that outlives the index.
    quint32& entryFolded(std::string_view key, quint64 hash, quint32 row, bool* inserted);
    // As find(), for a folded key and its hash.
    qint64 findFolded(std::string_view key, quint64 hash) const;

private:
    struct Slot {
        const char* key = nullptr; // null for an empty slot
        quint64 hash = 0;
        quint32 length = 0;
        quint32 row = 0;
    };
    // The slot holding key, or the empty slot where it goes.
    size_t slotOf(std::string_view key, quint64 hash) const;
    void grow();
    // Moves every key into a table of size slots, a power of 2.
    void rehash(size_t size);

    std::vector<Slot, LargePageAllocator<Slot>> m_slots;
    size_t m_count = 0;
    std::vector<LargePageArray<char>> m_chunks;
    size_t m_chunkLeft = 0;
    char* m_chunkAt = nullptr;
    mutable std::string m_key;
};

// ITEMS rows by part number, with the discount of the number's price-list row when the snapshot reads
// one. Not for concurrent use (see NumberIndex).
class ItemSnapshot {
public:
    class Row {
    public:
        qint64 id = 0;
        double discount = 0;
        double oldPrice = 0; // the item's price before the step, when hasOldPrice
        std::string_view prodName() const { return {m_text, m_prodLength}; }
        std::string_view descr() const { return {m_text + m_prodLength, m_descrLength}; }
        // CID as decimal text, empty for NULL.
        std::string_view cid() const { return {m_text + m_prodLength + m_descrLength, m_cidLength}; }

    private:
        friend class ItemSnapshot;
        const char* m_text = nullptr; // PROD_NAME, DESCR and CID one after the other
        quint32 m_prodLength = 0;
        quint32 m_descrLength = 0;
        quint32 m_cidLength = 0;

    public:
        // After the lengths, so that the row keeps its size (one row per item of the catalogue).
        bool hasDiscount = false;
        bool hasOldPrice = false;
    };

    ItemSnapshot();
    ~ItemSnapshot();
    ItemSnapshot(const ItemSnapshot&) = delete;
    ItemSnapshot& operator=(const ItemSnapshot&) = delete;

    // Runs sql, whose columns are ID, NUM and optionally PROD_NAME, DESCR, CID, DISC_VAL (NULL for an
    // item without a discount) and OLD_PRICE (NULL for none) by these names.
    void load(db::Connection& conn, const QString& sql);
    // The row of a part number: of several items of that number the one with the lowest ID (the row
    // "where NUM = ..." finds first), with the discount of the first row read that has one. Null when
    // there is none.
    const Row* find(std::string_view num) const;
    // Brings the place where find(num) looks into the cache, ahead of the lookup.
    void prefetch(std::string_view num) const;
    // Adds a row that the step has just inserted, so later lines find it.
    void add(qint64 id, std::string_view num, std::string_view prodName, std::string_view descr,
             std::string_view cid);

    // As find() and prefetch() over the rows that load() read, folding into the caller's key buffer:
    // safe on another thread while this one calls find() and add() (of numbers that load() did not read).
    const Row* findLoaded(std::string_view num, std::string& key) const;
    void prefetchLoaded(std::string_view num, std::string& key) const;
    size_t size() const { return m_index.size() + m_added.size(); }

private:
    Row makeRow(qint64 id, std::string_view prodName, std::string_view descr, std::string_view cid);
    static void merge(Row& known, const Row& row);
    std::string_view store(std::string_view text);

    std::vector<Row, LargePageAllocator<Row>>
        m_rows; // a number read again leaves its later row here, unreachable
    NumberIndex m_index;
    // Rows of numbers that add() found neither here nor in m_rows.
    std::vector<Row> m_addedRows;
    NumberIndex m_added;
    std::vector<LargePageArray<char>> m_chunks;
    size_t m_chunkLeft = 0;
    char* m_chunkAt = nullptr;
    mutable std::string m_findKey;
    mutable std::string m_prefetchKey;
};

// "SELECT ID, DESCR, DISC_VAL from GR_DISCOUNTS" in the order read.
struct GroupSnapshot {
    struct Row {
        qint64 id = 0;
        std::string descr;
        std::string key; // folded descr
        double discount = 0;
    };
    std::vector<Row> rows;
    void load(db::Connection& conn, const QString& sql);
};

// ID of the first group whose DESCR equals descr; 0 when none.
qint64 findGroupId(const GroupSnapshot& groups, std::string_view descr);

// DISC_VAL of the number's discount group; 0 when it has none.
double findItemDiscount(const ItemSnapshot& discounts, std::string_view num);

// "select max(" field ") as MAXF from " table as an integer, NULL as 0. table and field come from our
// code. On failure shows the error's message under "Ошибка" through progress and returns 0.
qint64 maxFieldValue(db::Connection& conn, const QString& table, const QString& field,
                     UpdateProgress& progress);

// Whether a line of the goods file with these fields leaves the item's row as it is: each of them is empty
// or equal (case-sensitively) to the row's.
bool itemUnchanged(const ItemSnapshot::Row& row, std::string_view cid, std::string_view descr,
                   std::string_view prodName);

// The item's ID by part number. A known number gets one update of those of prodName, cid and descr that
// are non-empty and differ (case-sensitively) from the snapshot's values, for every item of that number;
// an unknown one is inserted with the largest ID plus 1 and added to the snapshot. Returns 0 when the
// insert fails. A failing statement is counted in *failed when it is given.
qint64 findOrAddItem(db::Connection& conn, ItemSnapshot& items, std::string_view num, std::string_view cid,
                     std::string_view descr, std::string_view prodName, UpdateProgress& progress,
                     int* failed = nullptr);
