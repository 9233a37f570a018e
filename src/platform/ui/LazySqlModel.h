#pragma once

#include "GridModel.h"
#include "platform/db/LazySelect.h"

#include <QHash>
#include <QVariantMap>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace db {
class Connection;
}

// Rows on demand for results up to millions of rows. Holds only the ordered key vector of the result;
// rows are read in chunks by key when the view asks for them and kept in a bounded cache (least recently
// used chunks dropped first). Sorting and filtering are new statements: each bumps the generation, and
// whatever a worker still delivers for an older generation is dropped.
//
// Lives on the thread of its connection (the user-interface thread). In Background mode the keys and
// sums are read by a worker with its own connection to the same file: the first chunk of keys arrives
// first (rows shown at once), the full key vector follows (keysLoaded), then the sums.
class LazySqlModel : public GridModel {
    Q_OBJECT
public:
    enum class KeyLoading { Blocking, Background };
    static constexpr int kChunkRows = 256;

    explicit LazySqlModel(db::Connection& conn, QObject* parent = nullptr);
    ~LazySqlModel() override;

    // Background needs a database file; a connection without one loads blocking.
    void setKeyLoading(KeyLoading mode) { m_loading = mode; }
    KeyLoading keyLoading() const { return m_loading; }
    void setCacheLimit(int chunks);
    int cacheLimit() const { return m_cacheLimit; }
    int cachedChunks() const { return int(m_chunks.size()); }

    // Compiles the statements and starts loading the keys. Throws db::Error when they do not compile or,
    // when blocking, do not run; the model is then empty.
    void setSelect(const LazySelect& select);
    // The same with the key vector already known (read another way, in the order keySql gives): no key
    // statement runs.
    void setSelect(const LazySelect& select, std::vector<qint64> keys);
    const LazySelect& select() const { return m_select; }
    void setOrderBy(const QString& orderBy);
    void setWhere(const QString& where, const QVariantMap& params = {});
    // Reads the keys again and drops cached rows (after the data changed).
    void refresh();
    void clear();

    // True from setSelect until the whole key vector is in place.
    bool isLoading() const { return m_pending; }
    quint64 generation() const { return m_generation; }
    qint64 keyAt(int row) const;
    int rowOfKey(qint64 key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QStringList resultFields() const override { return m_fields; }
    QVariant cell(int row, int resultField) const override;
    qint64 totalCount() const override;
    void setSumFields(const QStringList& fields) override;
    QVariant sum(const QString& field) const override;
    // Rows near `from` are compared as read; beyond them one statement finds the matching keys, and the
    // first of them in the list's order is found by key, without reading the rows in between.
    int findPrefix(const QString& field, const QString& prefix, int from) const override;

    // A statement that answers the search for a prefix of a field from an index, without the select's
    // joins: given the prefix, it returns a statement of keys (values added to params, the LIKE pattern of
    // the prefix is there already as LazySelect::kPrefixParam, escape '\'), or an empty text when it
    // cannot help. It must return every key of the list whose field starts with the prefix and only keys
    // whose field does; keys that are not in the list are ignored.
    using PrefixNarrowing = std::function<QString(const QString& prefix, QVariantMap& params)>;
    void setPrefixNarrowing(const QString& field, PrefixNarrowing narrowing);
    // The statement findPrefix runs beyond the rows it compares as read (the narrowing's, or the keys of the
    // select's rows whose field starts with the prefix); its values go to params.
    QString prefixMatchSql(const QString& field, const QString& prefix, QVariantMap& params) const;

Q_SIGNALS:
    void keysLoaded();
    void loadFailed(const QString& message);

private:
    struct Chunk {
        std::vector<QVariant> cells; // row-major, m_fields.size() per row
        std::list<int>::iterator lru;
    };
    struct Job;
    struct KeyReader;
    using KeyVector = std::vector<qint64>;
    using Sums = QHash<QString, QVariant>;

    void install(const LazySelect& select, std::optional<KeyVector> knownKeys);
    void startJob(bool keys, bool sums);
    void cancelWorkers();
    void reapWorkers();
    static void runJob(LazySqlModel* self, std::shared_ptr<Job> job);
    void applyHead(quint64 generation, const KeyVector& keys);
    void applyKeys(quint64 generation, KeyVector& keys);
    void applySums(quint64 generation, const Sums& sums);
    void applyFailure(quint64 generation, const QString& message);
    Sums readSums(db::Connection& conn) const;
    const Chunk* chunk(int index) const;
    void dropCache();
    // Row of every key of the current key vector, built once per vector; null when the keys ascend and are
    // searched by halving.
    const std::unordered_map<qint64, int>* rowIndex() const;

    db::Connection& m_conn;
    KeyLoading m_loading = KeyLoading::Background;
    LazySelect m_select;
    bool m_hasSelect = false;
    bool m_pending = false;
    quint64 m_generation = 0;
    QStringList m_fields;
    int m_keyIndex = -1;
    KeyVector m_keys;
    Sums m_sums;
    int m_cacheLimit = 64;
    mutable std::unordered_map<int, Chunk> m_chunks;
    mutable std::list<int> m_lru; // most recent first
    std::vector<std::unique_ptr<KeyReader>> m_workers;
    QHash<QString, PrefixNarrowing> m_narrowing; // by upper-case field name
    mutable std::unordered_map<qint64, int> m_rowIndex;
    mutable const qint64* m_rowIndexData = nullptr; // the vector m_rowIndex was built for
    mutable size_t m_rowIndexSize = 0;
    mutable quint64 m_rowIndexGeneration = 0;
    mutable bool m_keysAscending = false;
};
