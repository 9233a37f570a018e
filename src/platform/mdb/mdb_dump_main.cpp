// velotrix-mdb-dump: reads an Access database with libmdb and writes its table list or one table on stdout
// in the frame of AccessDumpFormat.h, rows as they are read. Runs as a separate process because libmdb
// trusts the file's page structure: a damaged file may crash it or make it loop, which must not take the
// program down. libmdb's own prints go to stderr, never into the frame.
//   velotrix-mdb-dump [--charset JET3CHARSET] tables FILE
//   velotrix-mdb-dump [--charset JET3CHARSET] table FILE NAME
#include "AccessDumpFormat.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QVariant>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <mdbtools.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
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

// Live rows on the table's data pages, found by walking every page of the file rather than the table's
// usage map, which a damaged file may have lost. A row slot flagged deleted is not live; overflow targets
// carry that flag too, so each row counts once.
// A scan marker goes out every kScanStep pages so that the reading side sees progress on a large file.
qint64 liveRowsOnPages(MdbHandle* mdb, unsigned long tablePage, QDataStream& out) {
    constexpr long kScanStep = 1024;
    const long pageSize = long(mdb->fmt->pg_size);
    const int countAt = mdb->fmt->row_count_offset;
    const int maxRows = (int(pageSize) - countAt - 2) / 2;
    struct stat st {};
    if (!mdb->f->stream || fstat(fileno(mdb->f->stream), &st) != 0)
        return 0;
    const long pages = long(st.st_size / pageSize);
    qint64 live = 0;
    for (long pg = 1; pg < pages; ++pg) {
        if (pg % kScanStep == 0) {
            out << accessdump::kScanMarker;
            static_cast<QFileDevice*>(out.device())->flush();
        }
        if (mdb_read_alt_pg(mdb, pg) != pageSize)
            break;
        unsigned char* buf = mdb->alt_pg_buf;
        if (buf[0] != 0x01 || (unsigned long)(quint32(mdb_get_int32(buf, 4))) != tablePage)
            continue;
        const int rows = std::min(mdb_get_int16(buf, countAt), maxRows);
        for (int r = 0; r < rows; ++r) {
            if ((mdb_get_int16(buf, countAt + 2 + 2 * r) & 0x4000) == 0)
                ++live;
        }
    }
    return live;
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
    const qint64 stored = table->num_rows;
    const qint64 live = liveRowsOnPages(mdb, found->table_pg, out);
    const qint64 most = std::max(stored, live);
    out << accessdump::kColumnsMarker << qint32(n);
    for (unsigned i = 0; i < n; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        types[i] = col->col_type;
        out << QString::fromUtf8(col->name);
        mdb_bind_column(table.get(), int(i + 1), buffers[i].data(), &lengths[i]);
    }
    out << stored << live;
    mdb_rewind_table(table.get());
    qint64 rows = 0;
    while (mdb_fetch_row(table.get())) {
        // A damaged usage map can make libmdb return the same rows again and again.
        if (++rows > most)
            return fail("more rows than the table holds");
        out << accessdump::kRowMarker;
        for (unsigned i = 0; i < n; ++i) {
            const int len = std::clamp(lengths[i], 0, int(bindSize));
            if (len == 0 && types[i] != MDB_BOOL)
                out << QVariant();
            else
                out << convert(types[i], buffers[i].data(), len);
        }
        if (out.status() != QDataStream::Ok)
            return fail("cannot write");
    }
    out << accessdump::kEndMarker << rows;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    limitResources();
    std::setlocale(LC_ALL, "C");
    // The frame gets its own descriptor; fd 1, where libmdb prints, becomes stderr.
    const int frameFd = dup(STDOUT_FILENO);
    if (frameFd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return fail("cannot redirect output");
    int at = 1;
    const char* charset = "CP1251";
    if (argc > 2 && std::strcmp(argv[1], "--charset") == 0) {
        charset = argv[2];
        at = 3;
    }
    const int rest = argc - at;
    const bool listTables = rest == 2 && std::strcmp(argv[at], "tables") == 0;
    const bool readTable = rest == 3 && std::strcmp(argv[at], "table") == 0;
    if (!listTables && !readTable) {
        std::fprintf(stderr, "usage: velotrix-mdb-dump [--charset JET3CHARSET] tables FILE | table FILE NAME\n");
        return 2;
    }
    const iconv_t probe = iconv_open("UTF-8", charset);
    if (probe == iconv_t(-1)) {
        std::fprintf(stderr, "velotrix-mdb-dump: unknown charset %s\n", charset);
        return accessdump::kUnknownCharset;
    }
    iconv_close(probe);
    setenv("MDB_JET3_CHARSET", charset, 1);
    const char* file = argv[at + 1];
    if (!plausiblePages(file))
        return fail("not a whole number of pages");
    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(file, MDB_NOFLAGS));
    if (!mdb)
        return fail("not an Access database");
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");

    QFile frame;
    if (!frame.open(frameFd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        return fail("cannot write");
    QDataStream out(&frame);
    out.setVersion(accessdump::kStreamVersion);
    out << accessdump::kMagic << accessdump::kVersion;
    const int rc = listTables ? dumpTables(mdb.get(), out) : dumpTable(mdb.get(), QByteArray(argv[at + 2]), out);
    if (rc != 0)
        return rc;
    if (out.status() != QDataStream::Ok || !frame.flush())
        return fail("cannot write");
    frame.close();
    return 0;
}
