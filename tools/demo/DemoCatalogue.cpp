/*
 * Writes an in-memory demo Model into a new SQLite catalogue file and returns row counts taken
 * from the model. The load creates the schema and turns journaling and syncing off. It drops the
 * schema's indexes, inserts every table inside one transaction through reusable prepared
 * statements, then rebuilds the indexes and commits. Only after the commit is the file switched to
 * WAL with NORMAL syncing. Any exception closes the connection and deletes the file and its -wal,
 * -shm and -journal companions before rethrowing, so a failed load leaves nothing behind.
 * buildDemoCatalogue generates the model first and then delegates here.
 */
#include "DemoCatalogue.h"

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/NumberIndex.h"
#include "platform/db/Query.h"
#include "platform/db/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <string_view>
#include <utility>
#include <vector>

namespace demo {

namespace {

// One prepared insert on the raw handle; values are bound in the order of the statement's parameters.
// Bound texts must outlive run(): they are bound without a copy.
class Insert {
public:
    // A failed prepare is passed to conn.fail together with the SQL text.
    Insert(db::Connection& conn, const char* sql) : m_conn(conn), m_sql(sql) {
        if (sqlite3_prepare_v2(conn.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            conn.fail(m_sql);
    }
    ~Insert() { sqlite3_finalize(m_stmt); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    // m_index is incremented before binding because SQLite parameters are numbered from 1. The
    // named parameters in each statement are therefore bound purely by position.
    Insert& integer(qint64 v) { return check(sqlite3_bind_int64(m_stmt, ++m_index, v)); }
    // Amounts are kept as integers and stored as REAL, for example 1250 becomes 12.5.
    Insert& money(qint64 kopecks) {
        return check(sqlite3_bind_double(m_stmt, ++m_index, double(kopecks) / 100.0));
    }
    Insert& text(std::string_view v) {
        return check(sqlite3_bind_text(m_stmt, ++m_index, v.data(), int(v.size()), SQLITE_STATIC));
    }
    Insert& null() { return check(sqlite3_bind_null(m_stmt, ++m_index)); }

    // An insert or update must finish with SQLITE_DONE. The reset and the zeroed index let the
    // same statement take the next row starting again at parameter 1. Bindings are not cleared,
    // but each write below binds every parameter for every row.
    void run() {
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            m_conn.fail(m_sql);
        sqlite3_reset(m_stmt);
        m_index = 0;
    }

private:
    Insert& check(int rc) {
        if (rc != SQLITE_OK)
            m_conn.fail(m_sql);
        return *this;
    }

    db::Connection& m_conn;
    QString m_sql;
    sqlite3_stmt* m_stmt = nullptr;
    // The number of parameters bound so far for the current row.
    int m_index = 0;
};

// An index's name and the CREATE statement SQLite stored for it.
struct IndexDef {
    QString name;
    QString sql;
};

// The schema's indexes, dropped before the bulk load and created again after it: building an index
// once over sorted input is much cheaper than keeping it up to date row by row.
std::vector<IndexDef> dropIndexes(db::Connection& conn) {
    // The filter on sql being non-null skips SQLite's automatic indexes, which cannot be dropped
    // or recreated by statement. The inner block ends the query before any DROP runs.
    std::vector<IndexDef> defs;
    {
        db::Query q(
            conn, QStringLiteral("select name, sql from sqlite_master where type='index' and sql is not null "
                                 "order by name"));
        q.open();
        for (; !q.eof(); q.next())
            defs.push_back({q.field(0).asString(), q.field(1).asString()});
    }
    for (const IndexDef& d : defs)
        conn.execScript(QStringLiteral("drop index \"%1\"").arg(d.name)); // names come from our schema
    return defs;
}

void writeCategories(db::Connection& conn, const Model& m) {
    Insert ins(conn, "insert into ITREE (ID, PARENT_ID, ORD, NAME) values (:ID, :PARENT_ID, :ORD, :NAME)");
    for (const Category& c : m.categories)
        ins.integer(c.id).integer(c.parentId).integer(c.ord).text(c.name).run();
}

void writeProducers(db::Connection& conn, const Model& m) {
    Insert ins(conn, "insert into PRODUCERS (ID, NAME, DESCR) values (:ID, :NAME, :DESCR)");
    for (const Producer& p : m.producers)
        ins.integer(p.id).text(p.name).text(p.descr).run();
}

void writeDescriptions(db::Connection& conn, const Model& m) {
    Insert ins(conn, "insert into DESCRS (ID, CID, DESCR) values (:ID, :CID, :DESCR)");
    for (const Description& d : m.descriptions)
        ins.integer(d.id).integer(d.cid).text(d.text).run();
}

// Item IDs are the position in m.items plus one. Producer and description texts are copied into
// each row next to their ids.
void writeItems(db::Connection& conn, const Model& m) {
    Insert ins(conn, "insert into ITEMS (ID, NUM, PROD_NAME, DESCR, CID, PID, DID) "
                     "values (:ID, :NUM, :PROD_NAME, :DESCR, :CID, :PID, :DID)");
    for (size_t i = 0; i < m.items.size(); ++i) {
        const Item& it = m.items[i];
        ins.integer(qint64(i) + 1)
            .text(it.num)
            .text(m.producerOf(it).name)
            .text(m.descriptionOf(it).text)
            .integer(it.cid)
            .integer(it.pid)
            .integer(it.did)
            .run();
    }
}

// Pair IDs are assigned 1, 2, 3… in the model's order.
void writePairs(db::Connection& conn, const Model& m) {
    Insert ins(conn, "insert into exchange (ID, iid_1, iid_2) values (:ID, :IID_1, :IID_2)");
    for (size_t i = 0; i < m.pairs.size(); ++i)
        ins.integer(qint64(i) + 1).integer(m.pairs[i].iid1).integer(m.pairs[i].iid2).run();
}

void writeGroups(db::Connection& conn, const Model& m) {
    Insert ins(conn, "insert into GR_DISCOUNTS (ID, DESCR, DISC_VAL) values (:ID, :DESCR, :DISC_VAL)");
    // The discount percent goes through money(), so it is stored divided by 100.
    for (const DiscountGroup& g : m.groups)
        ins.integer(g.id).text(g.name).money(g.percent).run();
}

void writePrices(db::Connection& conn, const Model& m) {
    Insert ins(conn, "insert into OUR_ITEMS (ID, GR_ID, PRICE, REAL_PRICE, SPEC_PRICE, OST, OST_DEP, BONUS) "
                     "values (:ID, :GR_ID, :PRICE, :REAL_PRICE, :SPEC_PRICE, :OST, :OST_DEP, :BONUS)");
    for (const PriceRow& p : m.prices) {
        ins.integer(p.id).integer(p.groupId).money(p.price).money(p.realPrice);
        // A special price of zero or less is stored as NULL.
        if (p.specPrice > 0)
            ins.money(p.specPrice);
        else
            ins.null();
        // Stock values are indices into the model's shared stock texts.
        ins.text(m.stockTexts[p.ost]).text(m.stockTexts[p.ostDep]);
        // A negative bonus means no promotion and is stored as NULL. Otherwise it indexes the
        // promotions list.
        if (p.bonus >= 0)
            ins.text(m.promotions[size_t(p.bonus)]);
        else
            ins.null();
        ins.run();
    }
}

void writeSpecialPrices(db::Connection& conn, const Model& m) {
    Insert ins(
        conn,
        "insert into SPEC_PRICES (ID, OUR_ITEMS_ID, SPEC_PRICE) values (:ID, :OUR_ITEMS_ID, :SPEC_PRICE)");
    for (size_t i = 0; i < m.specialPrices.size(); ++i)
        ins.integer(qint64(i) + 1)
            .integer(m.specialPrices[i].ourItemsId)
            .money(m.specialPrices[i].price)
            .run();
}

void writeRemains(db::Connection& conn, const Model& m) {
    Insert ins(conn, "insert into REMS_DEPART (ID, OUR_ITEMS_ID, DEPART_NAME, VAL, ORD) "
                     "values (:ID, :OUR_ITEMS_ID, :DEPART_NAME, :VAL, :ORD)");
    for (size_t i = 0; i < m.remains.size(); ++i) {
        const RemainsRow& r = m.remains[i];
        ins.integer(qint64(i) + 1)
            .integer(r.ourItemsId)
            .text(m.departs[r.depart])
            .text(m.stockTexts[r.value])
            .integer(r.ord)
            .run();
    }
}

// Updates the existing PARAMETR row with ID 1 rather than inserting one. It also fixes FIRST_LOAD
// to 0 and turns the proxy off.
void writeCustomer(db::Connection& conn, const Model& m) {
    const Customer& c = m.customer;
    Insert upd(
        conn, "update PARAMETR set NAME=:NAME, POST_KOD=:POST_KOD, CITY=:CITY, ADRESS=:ADRESS, PHONE=:PHONE, "
              "EMAIL=:EMAIL, RECIPIENT=:RECIPIENT, POK_ART=:POK_ART, POK_V=:POK_V, BRANCH=:BRANCH, "
              "BRANCH_DESCR=:BRANCH_DESCR, VERSION=:VERSION, FIRST_LOAD=0, USE_PROXY=0, PROXY_TYPE='None' "
              "where ID=1");
    upd.text(c.name)
        .text(c.postCode)
        .text(c.city)
        .text(c.address)
        .text(c.phone)
        .text(c.email)
        .text(c.recipient)
        .text(c.pokArt)
        .text(c.pokV)
        .text(c.branch)
        .text(c.branchDescr)
        .text(c.version)
        .run();
}

// Order totals are summed in integer units and converted only on binding. For example, lines at
// 1250×2 and 300×1 give 2800, stored as 28.0. Only status 2 carries a confirmed sum and invoice
// number; other statuses get two NULLs.
void writeOrders(db::Connection& conn, const Model& m) {
    Insert order(conn, "insert into ZAKAZ (ID, DATA, STATUS, SUM_VAL, SUM_CONF, NUM) "
                       "values (:ID, :DATA, :STATUS, :SUM_VAL, :SUM_CONF, :NUM)");
    Insert line(conn,
                "insert into TOV (ID, ID_ZAKAZA, ID_ITEM, NUM, QTY, PRICE, PRODUCER, DESCR, INFO, REALQTY, "
                "REALPRICE) values (:ID, :ID_ZAKAZA, :ID_ITEM, :NUM, :QTY, :PRICE, :PRODUCER, :DESCR, :INFO, "
                ":REALQTY, :REALPRICE)");
    // TOV line IDs run on across all orders, starting at 1.
    qint64 lineId = 0;
    for (const Order& o : m.orders) {
        qint64 sum = 0, confirmed = 0;
        for (const OrderLine& l : o.lines) {
            sum += l.price * l.qty;
            confirmed += l.realPrice * l.realQty;
        }
        order.integer(o.id).text(o.date).integer(o.status).money(sum);
        if (o.status == 2)
            order.money(confirmed).text(o.invoice);
        else
            order.null().null();
        order.run();
        for (const OrderLine& l : o.lines) {
            const Item& it = m.item(l.itemId);
            line.integer(++lineId)
                .integer(o.id)
                .integer(l.itemId)
                .text(it.num)
                .integer(l.qty)
                .money(l.price)
                .text(m.producerOf(it).name)
                .text(m.descriptionOf(it).text);
            // An empty info text is stored as NULL.
            if (l.info.empty())
                line.null();
            else
                line.text(l.info);
            line.integer(l.realQty).money(l.realPrice).run();
        }
    }
}

// Removing a companion file that does not exist simply does nothing, so all four suffixes are
// tried every time.
void removeDatabaseFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

Summary writeDemoCatalogue(const QString& dbPath, const Model& model,
                           const std::function<void(const QString& stage)>& progress) {
    // Checked before anything is opened, because the failure path deletes dbPath and would
    // otherwise destroy an existing file.
    if (QFileInfo::exists(dbPath))
        throw db::Error(QStringLiteral("Файл уже существует: ") + QDir::toNativeSeparators(dbPath));
    QDir().mkpath(QFileInfo(dbPath).absolutePath());
    auto stage = [&](const QString& name) {
        if (progress)
            progress(name);
    };

    db::Connection conn;
    try {
        conn.open(dbPath, true);
        db::createSchema(conn);
        // A failed load removes the file, so the load needs no journal. The cache also bounds the sorter of
        // CREATE INDEX: small sorted runs merged by two worker threads beat one huge in-memory sort.
        conn.execScript(
            QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-16384; "
                           "PRAGMA temp_store=FILE; PRAGMA threads=2;"));
        // The whole bulk load is one transaction.
        conn.begin();
        // Indexes are dropped inside the transaction after the schema exists, and recreated at the
        // end from their stored SQL.
        const std::vector<IndexDef> indexes = dropIndexes(conn);
        db::NumberIndexBulkLoad numberIndex(conn);

        stage(QStringLiteral("Запись: дерево категорий, производители, описания"));
        writeCategories(conn, model);
        writeProducers(conn, model);
        writeDescriptions(conn, model);
        stage(QStringLiteral("Запись: товары"));
        writeItems(conn, model);
        stage(QStringLiteral("Запись: замены"));
        writePairs(conn, model);
        stage(QStringLiteral("Запись: прайс"));
        writeGroups(conn, model);
        writePrices(conn, model);
        writeSpecialPrices(conn, model);
        stage(QStringLiteral("Запись: остатки"));
        writeRemains(conn, model);
        stage(QStringLiteral("Запись: параметры и заказы"));
        writeCustomer(conn, model);
        writeOrders(conn, model);

        stage(QStringLiteral("Индексы"));
        // The number index is finished before the schema indexes are recreated, still inside the
        // transaction.
        numberIndex.finish();
        for (const IndexDef& d : indexes)
            conn.execScript(d.sql);
        // The commit must come first, because SQLite cannot change the journal mode to WAL inside
        // an open transaction.
        conn.commit();
        const QString mode = conn.scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString();
        if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            throw db::Error(QStringLiteral("cannot switch the catalogue to WAL, journal mode is ") + mode);
        conn.execScript(QStringLiteral("PRAGMA synchronous=NORMAL;"));
        conn.close();
    } catch (...) {
        // The connection is closed before its files are removed.
        conn.close();
        removeDatabaseFiles(dbPath);
        throw;
    }

    // The counts come from the model's sizes, not from queries on the written file.
    Summary s;
    s.categories = qint64(model.categories.size());
    s.producers = qint64(model.producers.size());
    s.items = qint64(model.items.size());
    s.priceRows = qint64(model.prices.size());
    s.pairs = qint64(model.pairs.size());
    s.remainsRows = qint64(model.remains.size());
    return s;
}

Summary buildDemoCatalogue(const QString& dbPath, const Options& options,
                           const std::function<void(const QString& stage)>& progress) {
    // Checked here too, so that no time is spent generating the model when the target already
    // exists.
    if (QFileInfo::exists(dbPath))
        throw db::Error(QStringLiteral("Файл уже существует: ") + QDir::toNativeSeparators(dbPath));
    const Model model = generateModel(options, progress);
    return writeDemoCatalogue(dbPath, model, progress);
}

} // namespace demo
