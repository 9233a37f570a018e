#include "Connection.h"

#include "Collation.h"
#include "ReadOnlyFiles.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <sqlite3.h>

namespace db {

namespace {
// Cap on the idle cache: release empties it when it holds this many, so it never holds more than
// 256 statements.
constexpr size_t kMaxIdleStatements = 256;

// SQLite reads mode=ro and immutable=1 only from a file: URI, which is why both callers pass
// SQLITE_OPEN_URI; QUrl also percent-encodes characters such as spaces in the absolute path.
QByteArray readOnlyUri(const QString& path, bool immutable) {
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mode"), QStringLiteral("ro"));
    if (immutable)
        query.addQueryItem(QStringLiteral("immutable"), QStringLiteral("1"));
    url.setQuery(query);
    return url.toEncoded();
}
} // namespace

Connection::Connection() = default;

Connection::~Connection() {
    close();
}

void Connection::open(const QString& path, bool create) {
    // A file this process keeps read-only, or may not write: every write then fails with SQLITE_READONLY.
    if (!create && opensReadOnly(path)) {
        // Where this user can write the folder, SQLite keeps its locks and shared memory beside the file, so
        // that another process may write meanwhile; elsewhere only an immutable file can be read.
        const bool immutable = !folderWritable(path) && !QFileInfo::exists(path + QStringLiteral("-wal"));
        openHandle(readOnlyUri(path, immutable), path,
                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                   QStringLiteral("PRAGMA foreign_keys=OFF;"));
        return;
    }
    // The writable case uses the plain UTF-8 path; without create, a missing file fails with
    // SQLITE_CANTOPEN instead of being made empty. mmap_size 268435456 is 256 × 1024 × 1024 bytes.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    openHandle(path.toUtf8(), path, flags,
               QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=OFF; PRAGMA synchronous=NORMAL; "
                              "PRAGMA recursive_triggers=ON; PRAGMA mmap_size=268435456;"));
}

void Connection::openReadOnly(const QString& path) {
    // A WAL-mode file opened read-only gets -wal and -shm files that stay behind. Without a -wal file
    // everything lies in the main file, which is then opened as immutable: no side files, no locks.
    openHandle(readOnlyUri(path, !QFileInfo::exists(path + QStringLiteral("-wal"))), path,
               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
               QStringLiteral("PRAGMA foreign_keys=OFF;"));
}

void Connection::openHandle(const QByteArray& name, const QString& path, int flags, const QString& pragmas) {
    // Closing first finalizes the statements cached for the previous handle, which cannot run on a
    // new one.
    close();
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &handle, flags, nullptr);
    // A failed open may still hand back a handle, whose message is more specific than the generic
    // text for the code; it is closed either way, and the path is appended so the user sees which
    // file failed.
    if (rc != SQLITE_OK) {
        const QString msg =
            handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        throw Error(msg + QStringLiteral(": ") + path, rc);
    }
    // The handle is stored before the try block so that close() in the catch finds it and releases
    // it.
    m_db = handle;
    m_path = path;
    try {
        registerTextFunctions(m_db);
        // A lock held by another connection is retried for up to 5000 ms before the call fails
        // with SQLITE_BUSY.
        sqlite3_busy_timeout(m_db, 5000);
        // With extended codes, Error::code can be a code such as SQLITE_READONLY_DBMOVED;
        // ErrorText masks it back to the primary code.
        sqlite3_extended_result_codes(m_db, 1);
        execScript(pragmas);
    } catch (...) {
        close();
        throw;
    }
}

void Connection::close() {
    if (!m_db)
        return;
    finalizeAll();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_path.clear();
}

void Connection::finalizeAll() {
    for (auto& [sql, stmt] : m_idle)
        sqlite3_finalize(stmt);
    m_idle.clear();
    for (auto* stmt : m_busy)
        sqlite3_finalize(stmt);
    m_busy.clear();
}

// Always throws. The message and code are the handle's most recent error, so this must be called
// right after the failing SQLite call, before another call overwrites them.
void Connection::fail(const QString& sql) const {
    if (!m_db)
        throw Error(QStringLiteral("database is not open"), SQLITE_MISUSE, sql);
    throw Error(QString::fromUtf8(sqlite3_errmsg(m_db)), sqlite3_extended_errcode(m_db), sql);
}

void Connection::execScript(const QString& sql) {
    if (!m_db)
        fail(sql);
    char* err = nullptr;
    // sqlite3_exec runs the statements in order and stops at the first failure; statements before
    // it stay applied unless a transaction surrounds them.
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw Error(msg, rc, sql);
    }
}

// The idle cache is a multimap because the same text can be open in two queries at once; a
// statement is removed from it while in use, so one prepared statement never serves two callers.
sqlite3_stmt* Connection::acquire(const QString& sql) {
    if (!m_db)
        fail(sql);
    sqlite3_stmt* stmt = nullptr;
    if (auto it = m_idle.find(sql); it != m_idle.end()) {
        stmt = it->second;
        m_idle.erase(it);
    } else {
        const QByteArray text = sql.toUtf8();
        const char* tail = nullptr;
        if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                               &tail) != SQLITE_OK)
            fail(sql);
        // Preparation succeeds with no statement when the text holds only whitespace or comments.
        if (!stmt)
            throw Error(QStringLiteral("empty statement"), SQLITE_MISUSE, sql);
        // Only whitespace and semicolons may follow the first statement: "SELECT 1;" passes,
        // "SELECT 1; SELECT 2" is rejected. The cast keeps isspace defined for non-ASCII bytes.
        for (; tail && *tail; ++tail) {
            if (!isspace(static_cast<unsigned char>(*tail)) && *tail != ';') {
                sqlite3_finalize(stmt);
                throw Error(QStringLiteral("only one statement is allowed"), SQLITE_MISUSE, sql);
            }
        }
    }
    m_busy.push_back(stmt);
    return stmt;
}

void Connection::release(sqlite3_stmt* stmt) {
    if (!stmt)
        return;
    // A statement not on the busy list is ignored, so a second release, or a lease that outlives
    // close(), does nothing.
    auto it = std::find(m_busy.begin(), m_busy.end(), stmt);
    if (it == m_busy.end())
        return;
    m_busy.erase(it);
    // Reset and cleared bindings let the next user start at the first row with every parameter
    // NULL.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (m_idle.size() >= kMaxIdleStatements) {
        for (auto& [sql, s] : m_idle)
            sqlite3_finalize(s);
        m_idle.clear();
    }
    // The statement is filed under the text SQLite kept for it, not under the caller's string.
    m_idle.emplace(QString::fromUtf8(sqlite3_sql(stmt)), stmt);
}

int Connection::execute(const QString& sql, const QVariantMap& params) {
    StatementLease lease(*this, sql);
    bindParams(*this, lease.get(), params, sql);
    int rc;
    // Result rows are stepped through and discarded so that the statement runs to completion.
    while ((rc = sqlite3_step(lease.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(sql);
    // sqlite3_changes counts the most recent INSERT, UPDATE or DELETE, so for other statements it
    // repeats an earlier count.
    return sqlite3_changes(m_db);
}

QVariant Connection::scalar(const QString& sql, const QVariantMap& params) {
    StatementLease lease(*this, sql);
    bindParams(*this, lease.get(), params, sql);
    const int rc = sqlite3_step(lease.get());
    if (rc == SQLITE_ROW)
        return columnValue(lease.get(), 0);
    if (rc != SQLITE_DONE)
        fail(sql);
    return {};
}

void Connection::begin() {
    if (inTransaction())
        throw Error(QStringLiteral("a transaction is already active"), SQLITE_MISUSE);
    // IMMEDIATE takes the write lock at once, so a competing writer shows up here as SQLITE_BUSY
    // after the busy timeout, not at the first write. SQLite has no nested BEGIN, so a second
    // begin is refused here.
    execute(QStringLiteral("BEGIN IMMEDIATE"));
}

void Connection::commit() {
    execute(QStringLiteral("COMMIT"));
}

void Connection::rollback() {
    // Running ROLLBACK only inside a transaction makes this callable in cleanup code after SQLite
    // has already ended the transaction itself.
    if (inTransaction())
        execute(QStringLiteral("ROLLBACK"));
}

bool Connection::inTransaction() const {
    // Autocommit mode off means a transaction is open.
    return m_db && !sqlite3_get_autocommit(m_db);
}

void bindValue(Connection& conn, sqlite3_stmt* stmt, int i, const QVariant& v, const QString& sql) {
    int rc = SQLITE_OK;
    if (v.isNull()) {
        rc = sqlite3_bind_null(stmt, i);
    } else {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Bool:
            // Integer kinds and bool go in as 64-bit integers, so true is stored as 1.
            rc = sqlite3_bind_int64(stmt, i, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, i, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local
            // array is destroyed at the end of the block.
            rc = sqlite3_bind_blob(stmt, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            // Date-times are stored as text without milliseconds or time zone, in the
            // yyyy-MM-ddTHH:mm:ss form.
            const QByteArray t = v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8();
            rc = sqlite3_bind_text(stmt, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate: {
            const QByteArray t = v.toDate().toString(Qt::ISODate).toUtf8();
            rc = sqlite3_bind_text(stmt, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Every other type is bound as the UTF-8 text of QVariant::toString().
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        conn.fail(sql);
}

void bindParams(Connection& conn, sqlite3_stmt* stmt, const QVariantMap& params, const QString& sql) {
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char* raw = sqlite3_bind_parameter_name(stmt, i);
        // A positional "?" parameter has no name and cannot be looked up in the map.
        if (!raw)
            throw Error(QStringLiteral("statement has an unnamed parameter"), SQLITE_MISUSE, sql);
        // Skipping the first character drops the prefix, so ":NAME" is looked up as "NAME".
        const QString name = QString::fromUtf8(raw + 1);
        auto it = params.constFind(name);
        if (it == params.constEnd()) {
            // Exact lookup first; otherwise a linear, case-insensitive scan, so ":Name" finds the
            // key "NAME".
            for (auto j = params.constBegin(); j != params.constEnd(); ++j) {
                if (j.key().compare(name, Qt::CaseInsensitive) == 0) {
                    it = j;
                    break;
                }
            }
        }
        bindValue(conn, stmt, i, it == params.constEnd() ? QVariant() : *it, sql);
    }
}

QVariant columnValue(sqlite3_stmt* stmt, int column) {
    // The storage class is read first, so SQLite converts nothing: integers become qlonglong, text
    // is decoded with its exact byte length, and NULL becomes a null QVariant.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return QVariant(QString::fromUtf8(t, sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
        const auto* b = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return QVariant(QByteArray(b, sqlite3_column_bytes(stmt, column)));
    }
    default:
        return QVariant();
    }
}

} // namespace db
