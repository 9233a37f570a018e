// velotrix-mdb-dump: reads an Access database with libmdb and writes its table list or one table on stdout
// in the frame of AccessDumpFormat.h. Runs as a separate process because libmdb trusts the file's page
// structure: a damaged file may crash it or make it loop, which must not take the program down.
//   velotrix-mdb-dump tables FILE
//   velotrix-mdb-dump table FILE NAME
#include "AccessDumpFormat.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QVariant>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mdbtools.h>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "velotrix-mdb-dump: %s\n", what);
    return accessdump::kDumpFailed;
}

// A damaged file must not make the helper eat the machine: bounded memory and processor time, no core.
void limitResources() {
    const rlimit memory{rlim_t(2) << 30, rlim_t(2) << 30};
    setrlimit(RLIMIT_AS, &memory);
    const rlimit cpu{300, 300};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
}

// The file's size must be a whole number of pages of its version, with at least the header and the
// catalogue's first page; libmdb does not check this before reading past the end.
bool plausiblePages(const char* path) {
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(0x20);
    if (head.size() < 0x20)
        return false;
    const qint64 page = head.at(0x14) == 0 ? 2048 : 4096;
    return f.size() >= 3 * page && f.size() % page == 0;
}

struct MdbCloser {
    void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TableFreer {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

QVariant convert(int type, const char* text, int len) {
    const QByteArray bytes(text, len);
    bool ok = false;
    switch (type) {
    case MDB_BOOL:
        return QVariant(bytes == "1" || bytes.compare("true", Qt::CaseInsensitive) == 0);
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT: {
        const qlonglong v = bytes.toLongLong(&ok);
        return ok ? QVariant(v) : QVariant(QString::fromUtf8(bytes));
    }
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC: {
        const double v = bytes.toDouble(&ok);
        return ok ? QVariant(v) : QVariant(QString::fromUtf8(bytes));
    }
    case MDB_DATETIME: {
        const QDateTime v =
            QDateTime::fromString(QString::fromLatin1(bytes), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return v.isValid() ? QVariant(v) : QVariant(QString::fromUtf8(bytes));
    }
    case MDB_OLE:
    case MDB_BINARY:
        return QVariant(); // pictures and binary data are not imported
    default:
        return QVariant(QString::fromUtf8(bytes));
    }
}

int dumpTables(MdbHandle* mdb, QDataStream& out) {
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        return fail("no catalogue");
    QStringList names;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    out << qint32(names.size());
    for (const QString& n : names)
        out << n;
    return 0;
}

int dumpTable(MdbHandle* mdb, const QByteArray& wanted, QDataStream& out) {
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        return fail("no catalogue");
    MdbCatalogEntry* found = nullptr;
    for (unsigned i = 0; i < mdb->num_catalog && !found; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && wanted == entry->object_name)
            found = entry;
    }
    if (!found)
        return fail("no such table");
    std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(found));
    if (!table || !mdb_read_columns(table.get()))
        return fail("unreadable table");
    const unsigned n = table->num_cols;
    const size_t bindSize = 256 * 1024;
    mdb_set_bind_size(mdb, bindSize);
    std::vector<std::vector<char>> buffers(n, std::vector<char>(bindSize + 1));
    std::vector<int> lengths(n, 0);
    std::vector<int> types(n, 0);
    out << qint32(n);
    for (unsigned i = 0; i < n; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        types[i] = col->col_type;
        out << QString::fromUtf8(col->name);
        mdb_bind_column(table.get(), int(i + 1), buffers[i].data(), &lengths[i]);
    }
    mdb_rewind_table(table.get());
    unsigned rows = 0;
    while (mdb_fetch_row(table.get())) {
        // A damaged usage map can make libmdb return the same rows again and again.
        if (table->num_rows > 0 && ++rows > table->num_rows)
            return fail("more rows than the table holds");
        out << accessdump::kRowMarker;
        for (unsigned i = 0; i < n; ++i) {
            const int len = std::clamp(lengths[i], 0, int(bindSize));
            if (len == 0 && types[i] != MDB_BOOL)
                out << QVariant();
            else
                out << convert(types[i], buffers[i].data(), len);
        }
    }
    out << accessdump::kEndMarker;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    limitResources();
    std::setlocale(LC_ALL, "C");
    setenv("MDB_JET3_CHARSET", "CP1251", 1);
    const bool listTables = argc == 3 && std::strcmp(argv[1], "tables") == 0;
    const bool readTable = argc == 4 && std::strcmp(argv[1], "table") == 0;
    if (!listTables && !readTable) {
        std::fprintf(stderr, "usage: velotrix-mdb-dump tables FILE | table FILE NAME\n");
        return 2;
    }
    if (!plausiblePages(argv[2]))
        return fail("not a whole number of pages");
    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(argv[2], MDB_NOFLAGS));
    if (!mdb)
        return fail("not an Access database");
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");

    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out.setVersion(accessdump::kStreamVersion);
    out << accessdump::kMagic << accessdump::kVersion;
    const int rc = listTables ? dumpTables(mdb.get(), out) : dumpTable(mdb.get(), QByteArray(argv[3]), out);
    if (rc != 0)
        return rc;
    QFile stdoutFile;
    if (!stdoutFile.open(stdout, QIODevice::WriteOnly) || stdoutFile.write(frame) != frame.size())
        return fail("cannot write");
    stdoutFile.close();
    return 0;
}
