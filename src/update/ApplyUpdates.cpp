#include "ApplyUpdates.h"

#include "platform/db/NumberIndex.h"

#include "UpdateLookups.h"
#include "platform/db/BoundStatement.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/text/Rounding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cmath>
#include <exception>
#include <optional>
#include <thread>

QString UpdateSettings::updateFolder() const {
    if (folder.isEmpty())
        return ::updateFolder(homeFolder);
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

std::vector<UpdateFile> UpdateSettings::files() const {
    return updateFileSet(customerFileStem(), remainsFileStem(branchCode));
}

UpdateSettings readUpdateSettings(db::Connection& conn, const QString& homeFolder) {
    db::Query q(conn, QStringLiteral("select * from PARAMETR"));
    q.open();
    UpdateSettings s;
    s.homeFolder = homeFolder;
    if (!q.eof()) {
        s.customerCode = q.field(QStringLiteral("POK_ART")).asString();
        s.customerCodeVersion = q.field(QStringLiteral("POK_V")).asString();
        s.branchCode = q.field(QStringLiteral("BRANCH")).asString();
    }
    s.detailedRemains = !s.customerCode.isEmpty();
    return s;
}

namespace {

// An error that ends a step's loop with the step's error box.
class StepError : public AppError {
public:
    explicit StepError(const QString& message) : AppError(message) {}
};

// The fields of the current line: spans of its bytes, each field's UTF-8 made when first asked for.
class LineFields {
public:
    static constexpr int kMaxFields = 12;

    void split(std::string_view line) {
        m_line = line;
        m_count = 0;
        m_decoded.reset();
        splitFieldSpans(line.data(), qsizetype(line.size()), [this](qsizetype at, qsizetype length) {
            if (m_count < kMaxFields)
                m_spans[size_t(m_count)] = {size_t(at), size_t(length)};
            ++m_count;
        });
    }

    int count() const { return m_count; }

    // Field n, counted from 1, as it stands in the file.
    std::string_view ansi(int n) const {
        require(n);
        const auto& [at, length] = m_spans[size_t(n - 1)];
        return m_line.substr(at, length);
    }

    // Field n as UTF-8; valid until the next split.
    std::string_view operator()(int n) {
        require(n);
        std::string& text = m_utf8[size_t(n - 1)];
        if (!m_decoded.test(size_t(n - 1))) {
            text.clear();
            appendAnsiAsUtf8(text, ansi(n));
            m_decoded.set(size_t(n - 1));
        }
        return text;
    }

    QString text(int n) { return QString::fromUtf8((*this)(n)); }

private:
    void require(int n) const {
        // The text of a list index error, with the 0-based index.
        if (n < 1 || n > m_count || n > kMaxFields)
            throw StepError(QStringLiteral("List index out of bounds (%1)").arg(n - 1));
    }

    std::string_view m_line;
    int m_count = 0;
    std::array<std::pair<size_t, size_t>, kMaxFields> m_spans{};
    std::array<std::string, kMaxFields> m_utf8;
    std::bitset<kMaxFields> m_decoded;
};

// roundMoney for the values of the files, which mostly have four decimals or fewer already: such a value
// is the double nearest to its decimal form and comes back unchanged, so the general rounding is needed
// only for the others.
double money(double x) {
    if (std::fabs(x) < 1e11 && std::round(x * 10000) / 10000 == x)
        return x;
    return roundMoney(x);
}

QString notANumber(const QString& text) {
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

// The line's first field as UTF-8 in number; false when the line has no field.
bool firstField(std::string_view line, std::string& number) {
    qsizetype at = -1, length = 0;
    splitFieldSpans(line.data(), qsizetype(line.size()), [&](qsizetype a, qsizetype l) {
        if (at < 0) {
            at = a;
            length = l;
        }
    });
    if (at < 0)
        return false;
    number.clear();
    appendAnsiAsUtf8(number, line.substr(size_t(at), size_t(length)));
    return true;
}

// Brings the snapshot's place for the line's first field into the cache.
void prefetchNumber(const ItemSnapshot& items, std::string_view line, std::string& number) {
    if (firstField(line, number))
        items.prefetch(number);
}

// The part of each line's work that needs no database, done on a second thread ahead of the loop that
// writes: prepare(fields, index) for every line whose field count accepts() takes, in order. Lines are
// taken in order with take(); checkPrepared() rethrows what preparing the line threw, and no line after
// such a line is prepared.
template <typename Prepared> class PreparedLines {
public:
    struct Slot {
        Prepared value{};
        bool accepted = false;
    };

    // With items, each line's number is fetched into the cache a few lines ahead of its preparing.
    template <typename Accepts, typename Prepare>
    PreparedLines(const UpdateText& text, const ItemSnapshot* items, Accepts accepts, Prepare prepare)
        : m_text(text), m_items(items), m_slots(size_t(text.lineCount())) {
        m_worker = std::jthread(
            [this, accepts, prepare](std::stop_token stop) mutable { run(stop, accepts, prepare); });
    }
    PreparedLines(const PreparedLines&) = delete;
    PreparedLines& operator=(const PreparedLines&) = delete;
    // The worker is stopped and joined by its jthread.
    ~PreparedLines() = default;

    Slot& take(int index) {
        if (index >= m_seen) {
            m_seen = m_ready.load(std::memory_order_acquire);
            while (index >= m_seen) {
                m_ready.wait(m_seen, std::memory_order_acquire);
                m_seen = m_ready.load(std::memory_order_acquire);
            }
        }
        return m_slots[size_t(index)];
    }

    // Rethrows what preparing the line taken last threw.
    void checkPrepared(int index) const {
        if (index == m_failedAt.load(std::memory_order_relaxed))
            std::rethrow_exception(m_failure);
    }

private:
    template <typename Accepts, typename Prepare>
    void run(const std::stop_token& stop, Accepts& accepts, Prepare& prepare) {
        constexpr int kPublishEvery = 256;
        constexpr int kAhead = 8;
        LineFields fields;
        std::string number, key;
        const int n = m_text.lineCount();
        int i = 0;
        for (; i < n && !stop.stop_requested(); ++i) {
            if (m_items && i + kAhead < n && firstField(m_text.line(i + kAhead), number))
                m_items->prefetchLoaded(number, key);
            Slot& slot = m_slots[size_t(i)];
            fields.split(m_text.line(i));
            slot.accepted = accepts(fields.count());
            if (slot.accepted) {
                try {
                    slot.value = prepare(fields, i);
                } catch (...) {
                    m_failure = std::current_exception();
                    m_failedAt.store(i, std::memory_order_relaxed);
                    publish(i + 1);
                    return;
                }
            }
            if ((i + 1) % kPublishEvery == 0)
                publish(i + 1);
        }
        publish(i);
    }

    void publish(int ready) {
        m_ready.store(ready, std::memory_order_release);
        m_ready.notify_one();
    }

    const UpdateText& m_text;
    const ItemSnapshot* m_items;
    std::vector<Slot, LargePageAllocator<Slot>> m_slots;
    std::atomic<int> m_ready{0};
    int m_seen = 0;                  // the taking thread's last look at m_ready
    std::atomic<int> m_failedAt{-1}; // set, with m_failure, before m_ready passes it
    std::exception_ptr m_failure;
    std::jthread m_worker; // last: stopped and joined before the members it uses go
};

struct BranchRow {
    const char* name;
    int field;
    int ord;
};

constexpr BranchRow kAllBranches[] = {{"Ожидается", 4, 11}, {"Луганск", 5, 2}, {"Запорожье", 6, 3},
                                      {"Львов", 7, 4},      {"Донецк", 8, 5},  {"Харьков", 9, 6},
                                      {"Днепр", 10, 7}};
constexpr BranchRow kKievBranches[] = {{"Ожидается", 4, 11}, {"Прочие филиалы", 5, 10}};
constexpr BranchRow kOtherBranches[] = {{"Ожидается", 4, 11}, {"Прочие филиалы", 5, 10}, {"Киев", 6, 1}};

// Item snapshots read in key order rather than by number: lookups keep the lowest ID of a number whatever
// the order, and a scan in key order reads the table once instead of jumping through it.
const QString kGoodsItemsSql = QStringLiteral("SELECT ID, NUM, PROD_NAME, DESCR, CID from ITEMS");
const QString kItemIdsSql = QStringLiteral("SELECT ID, NUM from ITEMS");

// How a step treats its file.
struct StepRules {
    // Goods were reloaded in this pass: the step refills the price list whatever the file's stamp says.
    bool goodsReloaded = false;
    // The step empties its table first, so a file with no line of its layout is an error, not an empty table.
    bool needsUsableLine = false;
};

QString noUsableLine(const QString& fileName) {
    return QStringLiteral("В файле %1 нет ни одной пригодной строки").arg(fileName);
}

class UpdatePass {
public:
    UpdatePass(db::Connection& conn, const UpdateSettings& settings, UpdateProgress& progress)
        : m_conn(conn), m_settings(settings), m_progress(progress) {}

    UpdateReport run();

private:
    void applyDiscountGroups(UpdateFileOutcome& out, const QString& path);
    void applyCategoryTree(UpdateFileOutcome& out, const QString& path);
    bool applyGoods(UpdateFileOutcome& out, const QString& path);
    void applyPrices(UpdateFileOutcome& out, const QString& path, bool goodsReloaded);
    void applyPromotions(UpdateFileOutcome& out, const QString& path, bool goodsReloaded);
    void applySpecialPrices(UpdateFileOutcome& out, const QString& path, bool goodsReloaded);
    void applyRemains(UpdateFileOutcome& out, const QString& path, bool goodsReloaded);

    // The common frame of a step. accepts(count) tells a used line by its field count; load() and then
    // prelude() run first in the step's transaction, perLine(fields, index) for every used line. A step
    // that looks up each line's number in items has it fetched a few lines ahead.
    // Returns true when the step's work was committed.
    template <typename Accepts, typename Load, typename Prelude, typename PerLine>
    bool frame(UpdateFileOutcome& out, const QString& path, StepRules rules, Accepts accepts, Load load,
               Prelude prelude, PerLine perLine, const ItemSnapshot* items = nullptr);
    // As frame(), with each used line first given to prepare(fields, index) on a second thread, which
    // starts after load(); perLine(prepared, index) then runs here with its result. prepare() must not
    // touch the database nor anything that prelude() or perLine() change.
    // perLine() is given a call that splits the line into fields here, for the lines that need them.
    template <typename Accepts, typename Load, typename Prepare, typename Prelude, typename PerLine>
    bool preparedFrame(UpdateFileOutcome& out, const QString& path, StepRules rules, Accepts accepts,
                       Load load, Prepare prepare, Prelude prelude, PerLine perLine,
                       const ItemSnapshot* items = nullptr);
    // The frames' work: start(text), called after load(), gives the step of one line, step(index), which
    // counts the line as used or skipped in out.
    template <typename Load, typename Start, typename Prelude>
    bool runStep(UpdateFileOutcome& out, const QString& path, StepRules rules, Load load, Start start,
                 Prelude prelude);
    bool stampChanged(const QString& name, qint32 stamp) const;
    void bookkeeping(const QString& name, const QString& path);
    void readPendingRefill();
    void markRefillPending();

    void setCurr(int percent);
    void setAll(int percent);

    db::Connection& m_conn;
    const UpdateSettings& m_settings;
    UpdateProgress& m_progress;
    QHash<QString, QVariant> m_updfiles; // FNAME -> FDATE, the first row of each name
    // Files that an earlier goods reload emptied the price list for and that were not applied since.
    QSet<QString> m_pendingRefill;
    bool m_refillMarked = false; // this pass's goods reload marked the refill files pending
    // Set while a step writes more items than ITEMS held: the number index is rebuilt once before the
    // step commits instead of row by row.
    std::optional<db::NumberIndexBulkLoad> m_bulkIndex;
    qint64 m_total = 0;
    int m_curr = 0;
    int m_all = 0;
    LineFields m_fields;
};

void UpdatePass::setCurr(int percent) {
    if (percent != m_curr) {
        m_curr = percent;
        m_progress.setFilePercent(percent);
    }
}

void UpdatePass::setAll(int percent) {
    percent = std::min(percent, 100);
    if (percent != m_all) {
        m_all = percent;
        m_progress.setPassPercent(percent);
    }
}

bool UpdatePass::stampChanged(const QString& name, qint32 stamp) const {
    const QVariant fdate = m_updfiles.value(name);
    if (fdate.isNull())
        return stamp != 0;
    bool ok = false;
    const qint64 value = fdate.toString().trimmed().toLongLong(&ok);
    return !ok || value != stamp;
}

// The goods step empties the price list that the prices, promotions, special-price and remains files fill.
// Which of them still has to refill it is kept in UPDPENDING, written in the goods step's transaction and
// cleared in each refill step's own, so a pass stopped in between leaves the rest to the next pass.
void UpdatePass::readPendingRefill() {
    db::Query pending(m_conn, QStringLiteral("SELECT FNAME from UPDPENDING"));
    pending.open();
    for (; !pending.eof(); pending.next())
        m_pendingRefill.insert(pending.field(0).asString());
}

void UpdatePass::markRefillPending() {
    db::BoundStatement insert(m_conn,
                              QStringLiteral("INSERT OR IGNORE INTO UPDPENDING(FNAME) VALUES(:FNAME)"));
    for (const UpdateFile& f : m_settings.files()) {
        if (f.kind != UpdateKind::Prices && f.kind != UpdateKind::Promotions &&
            f.kind != UpdateKind::SpecialPrices && f.kind != UpdateKind::Remains)
            continue;
        const QByteArray fname = f.fileName.toUtf8();
        if (!insert.text(":FNAME", {fname.constData(), size_t(fname.size())}).run())
            throw db::Error(QStringLiteral("cannot mark %1 for refilling").arg(f.fileName));
    }
}

void UpdatePass::bookkeeping(const QString& name, const QString& path) {
    const qint32 stamp = localFileDate(path);
    const QByteArray fname = name.toUtf8();
    if (m_updfiles.contains(name)) {
        db::BoundStatement update(m_conn,
                                  QStringLiteral("UPDATE UPDFILES SET FDATE=:FDATE WHERE FNAME=:FNAME"));
        update.integer(":FDATE", stamp).text(":FNAME", {fname.constData(), size_t(fname.size())}).run();
    } else {
        db::BoundStatement insert(
            m_conn, QStringLiteral("INSERT INTO UPDFILES(FNAME, FDATE) VALUES(:FNAME, :FDATE)"));
        insert.text(":FNAME", {fname.constData(), size_t(fname.size())}).integer(":FDATE", stamp).run();
    }
    if (m_refillMarked || m_pendingRefill.contains(name)) {
        db::BoundStatement done(m_conn, QStringLiteral("DELETE FROM UPDPENDING WHERE FNAME=:FNAME"));
        done.text(":FNAME", {fname.constData(), size_t(fname.size())}).run();
    }
}

template <typename Accepts, typename Load, typename Prelude, typename PerLine>
bool UpdatePass::frame(UpdateFileOutcome& out, const QString& path, StepRules rules, Accepts accepts,
                       Load load, Prelude prelude, PerLine perLine, const ItemSnapshot* items) {
    auto start = [&](const UpdateText& text) {
        return [&, number = std::string()](int i) mutable {
            constexpr int kAhead = 8;
            if (items && i + kAhead < text.lineCount())
                prefetchNumber(*items, text.line(i + kAhead), number);
            m_fields.split(text.line(i));
            if (!accepts(m_fields.count())) {
                ++out.skipped;
                return;
            }
            ++out.used;
            perLine(m_fields, i);
        };
    };
    return runStep(out, path, rules, load, start, prelude);
}

template <typename Accepts, typename Load, typename Prepare, typename Prelude, typename PerLine>
bool UpdatePass::preparedFrame(UpdateFileOutcome& out, const QString& path, StepRules rules, Accepts accepts,
                               Load load, Prepare prepare, Prelude prelude, PerLine perLine,
                               const ItemSnapshot* items) {
    using Prepared = std::invoke_result_t<Prepare&, LineFields&, int>;
    auto start = [&](const UpdateText& text) {
        // Owned by the step, which goes before the text that the worker reads.
        return
            [&, prepared = std::make_unique<PreparedLines<Prepared>>(text, items, accepts, prepare)](int i) {
                auto& slot = prepared->take(i);
                if (!slot.accepted) {
                    ++out.skipped;
                    return;
                }
                ++out.used;
                prepared->checkPrepared(i);
                perLine(slot.value, [&]() -> LineFields& {
                    m_fields.split(text.line(i));
                    return m_fields;
                });
            };
    };
    return runStep(out, path, rules, load, start, prelude);
}

template <typename Load, typename Start, typename Prelude>
bool UpdatePass::runStep(UpdateFileOutcome& out, const QString& path, StepRules rules, Load load, Start start,
                         Prelude prelude) {
    UpdateText text;
    QString readError;
    if (!readUpdateText(path, &text, &readError))
        throw UpdateError(readError);
    const int n = text.lineCount();
    out.lines = n;
    const QString& name = out.file.fileName;

    const bool known = m_updfiles.contains(name);
    if (known && !stampChanged(name, localFileDate(path)) && !rules.goodsReloaded &&
        !m_pendingRefill.contains(name)) {
        if (m_total > 0)
            setAll(m_all + int(qint64(n) * 100 / m_total));
        return false;
    }

    // Committed whatever happens inside the step; only a failure that stops the pass rolls it back. The
    // snapshots are read inside it, so no other writer changes the tables under them.
    m_bulkIndex.reset();
    db::Transaction transaction(m_conn);
    load();
    m_progress.setStageText(out.file.applyCaption, false);
    try {
        auto step = start(text);
        prelude();
        const int startAll = m_all;
        for (int i = 0; i < n; ++i) {
            setCurr(int(qint64(i + 1) * 100 / n));
            if (m_total > 0)
                setAll(startAll + int(qint64(i + 1) * 100 / m_total));
            step(i);
        }
    } catch (const StepError& e) {
        out.error = e.message();
    } catch (const db::Error& e) {
        out.error = e.message();
    }
    out.applied = true;
    if (out.error.isEmpty() && rules.needsUsableLine && out.used == 0) {
        // Nothing to fill the emptied table with: it stays as it was and the file is not recorded.
        out.error = noUsableLine(name);
        m_progress.showError(out.error, out.file.errorCaption);
        m_bulkIndex.reset();
        transaction.rollback();
        return false;
    }
    if (!out.error.isEmpty())
        m_progress.showError(out.error, out.file.errorCaption);

    // A failure of the database itself may have ended the transaction: then nothing of the step stays and
    // the file must not count as applied.
    if (!m_conn.inTransaction())
        return false;
    try {
        bookkeeping(name, path);
    } catch (const db::Error& e) {
        if (out.error.isEmpty()) {
            out.error = e.message();
            m_progress.showError(out.error, out.file.errorCaption);
        }
    }
    if (!m_conn.inTransaction()) {
        m_bulkIndex.reset();
        return false;
    }
    if (m_bulkIndex) {
        m_bulkIndex->finish();
        m_bulkIndex.reset();
    }
    transaction.commit();
    return true;
}

void UpdatePass::applyDiscountGroups(UpdateFileOutcome& out, const QString& path) {
    std::optional<db::BoundStatement> insert, reprice, special;
    frame(
        out, path, {}, [](int count) { return count == 2; }, [] {},
        [&] {
            m_conn.execute(QStringLiteral("delete from GR_DISCOUNTS"));
            insert.emplace(m_conn, QStringLiteral("INSERT INTO GR_DISCOUNTS(ID, DESCR, DISC_VAL) VALUES(:ID, "
                                                  ":DESCR, :DISC_VAL)"));
            reprice.emplace(m_conn,
                            QStringLiteral("UPDATE OUR_ITEMS SET REAL_PRICE=round(PRICE*(1-:DISC_VAL), 4) "
                                           "WHERE GR_ID in (SELECT ID FROM GR_DISCOUNTS WHERE ID = :ID)"));
            special.emplace(m_conn,
                            QStringLiteral("UPDATE OUR_ITEMS SET REAL_PRICE=SPEC_PRICE WHERE SPEC_PRICE>0"));
        },
        [&](LineFields& f, int index) {
            const qint64 k = index + 1;
            double percent = 0;
            if (parseFileNumber(f.ansi(2), &percent)) {
                // DISC_VAL holds the discount as a fraction: 0.15 for 15 %.
                const double fraction = money(percent / 100);
                if (!insert->integer(":ID", k).text(":DESCR", f(1)).real(":DISC_VAL", fraction).run())
                    ++out.failedStatements;
                if (!reprice->real(":DISC_VAL", fraction).integer(":ID", k).run())
                    ++out.failedStatements;
            } else {
                out.failedStatements += 2; // a statement with a value that is no number cannot run
            }
            if (!special->run())
                ++out.failedStatements;
        });
}

void UpdatePass::applyCategoryTree(UpdateFileOutcome& out, const QString& path) {
    std::optional<db::BoundStatement> insert;
    frame(
        out, path, {.needsUsableLine = true}, [](int count) { return count == 4; }, [] {},
        [&] {
            m_conn.execute(QStringLiteral("delete from ITREE"));
            insert.emplace(m_conn, QStringLiteral("INSERT INTO ITREE(ID, PARENT_ID, ORD, NAME) VALUES(:ID, "
                                                  ":PARENT_ID, :ORD, :NAME)"));
        },
        [&](LineFields& f, int) {
            qint64 id = 0, parent = 0, ord = 0;
            if (!parseFileInteger(f.ansi(1), &id) || !parseFileInteger(f.ansi(2), &parent) ||
                !parseFileInteger(f.ansi(3), &ord)) {
                ++out.failedStatements;
                return;
            }
            if (!insert->integer(":ID", id)
                     .integer(":PARENT_ID", parent)
                     .integer(":ORD", ord)
                     .text(":NAME", f(4))
                     .run())
                ++out.failedStatements;
        });
}

bool UpdatePass::applyGoods(UpdateFileOutcome& out, const QString& path) {
    ItemSnapshot items;
    GroupSnapshot groups;
    std::optional<db::BoundStatement> insert;
    // id is the item's when the line's number is known and changes none of its fields; 0 when the line
    // needs findOrAddItem.
    struct GoodsLine {
        qint64 group = 0;
        qint64 id = 0;
    };
    return preparedFrame(
        out, path, {.needsUsableLine = true}, [](int count) { return count == 5; },
        [&] {
            items.load(m_conn, kGoodsItemsSql);
            groups.load(m_conn, QStringLiteral("SELECT ID, DESCR, DISC_VAL from GR_DISCOUNTS"));
        },
        [&, key = std::string()](LineFields& f, int) mutable {
            GoodsLine line;
            line.group = findGroupId(groups, f(4));
            const ItemSnapshot::Row* row = items.findLoaded(f(1), key);
            if (row && itemUnchanged(*row, f(5), f(2), f(3)))
                line.id = row->id;
            return line;
        },
        [&] {
            if (size_t(out.lines) > items.size())
                m_bulkIndex.emplace(m_conn);
            markRefillPending();
            m_conn.execute(QStringLiteral("delete from OUR_ITEMS"));
            insert.emplace(m_conn, QStringLiteral("INSERT INTO OUR_ITEMS(ID, GR_ID) VALUES(:ID, :GR_ID)"));
        },
        [&](const GoodsLine& line, auto fields) {
            qint64 id = line.id;
            if (id == 0) {
                LineFields& f = fields();
                id = findOrAddItem(m_conn, items, f(1), f(5), f(2), f(3), m_progress, &out.failedStatements);
            }
            // An item that could not be written gets no price-list row.
            if (id == 0)
                return;
            if (!insert->integer(":ID", id).integer(":GR_ID", line.group).run())
                ++out.failedStatements;
        },
        &items);
}

void UpdatePass::applyPrices(UpdateFileOutcome& out, const QString& path, bool goodsReloaded) {
    ItemSnapshot items;
    std::optional<db::BoundStatement> update;
    // id 0 for a number that is not in the catalogue.
    struct PriceLine {
        qint64 id = 0;
        double price = 0;
        double realPrice = 0;
    };
    preparedFrame(
        out, path, {.goodsReloaded = goodsReloaded}, [](int count) { return count == 2; },
        [&] {
            // One scan of ITEMS gives both lookups of a line: the discount of the number's price-list row
            // (the rows of "SELECT I.NUM, GR.DISC_VAL FROM GR_DISCOUNTS as GR, ITEMS as I, OUR_ITEMS as OI
            // WHERE OI.ID = I.ID and OI.GR_ID = GR.ID") and the item that "WHERE ID = (SELECT ID FROM ITEMS
            // WHERE NUM = ...)" updates. In key order, ITEMS and the price list are read front to back.
            items.load(m_conn,
                       QStringLiteral("SELECT I.ID, I.NUM, GR.DISC_VAL FROM ITEMS as I LEFT JOIN "
                                      "OUR_ITEMS as OI ON OI.ID = I.ID LEFT JOIN GR_DISCOUNTS as GR ON "
                                      "GR.ID = OI.GR_ID ORDER BY I.ID"));
        },
        [&, key = std::string()](LineFields& f, int) mutable {
            // findItemDiscount and the item of the number in one lookup.
            const ItemSnapshot::Row* item = items.findLoaded(f(1), key);
            const double d = item && item->hasDiscount ? item->discount : 0.0;
            double p = 0;
            if (!parseFileNumber(f.ansi(2), &p))
                throw StepError(notANumber(f.text(2)));
            const double r = roundRetailPrice((1 - d) * p);
            return PriceLine{item ? item->id : 0, money(p), money(r)};
        },
        [&] {
            update.emplace(
                m_conn,
                QStringLiteral("UPDATE OUR_ITEMS SET PRICE=:PRICE, REAL_PRICE=:REAL_PRICE WHERE ID = :ID"));
        },
        [&](const PriceLine& line, auto) {
            if (line.id == 0)
                return; // an unknown number changes no row
            if (!update->real(":PRICE", line.price)
                     .real(":REAL_PRICE", line.realPrice)
                     .integer(":ID", line.id)
                     .run())
                ++out.failedStatements;
        },
        &items);
}

void UpdatePass::applyPromotions(UpdateFileOutcome& out, const QString& path, bool goodsReloaded) {
    std::optional<db::BoundStatement> update;
    frame(
        out, path, {.goodsReloaded = goodsReloaded}, [](int count) { return count == 2; }, [] {},
        [&] {
            m_conn.execute(QStringLiteral("UPDATE OUR_ITEMS SET BONUS=Null"));
            update.emplace(m_conn,
                           QStringLiteral("UPDATE OUR_ITEMS SET BONUS=:BONUS WHERE ID = (SELECT ID FROM "
                                          "ITEMS WHERE NUM = :NUM)"));
        },
        [&](LineFields& f, int) {
            if (!update->text(":BONUS", f(2)).text(":NUM", f(1)).run())
                ++out.failedStatements;
        });
}

void UpdatePass::applySpecialPrices(UpdateFileOutcome& out, const QString& path, bool goodsReloaded) {
    std::optional<db::BoundStatement> update;
    frame(
        out, path, {.goodsReloaded = goodsReloaded}, [](int count) { return count == 2; }, [] {},
        [&] {
            m_conn.execute(QStringLiteral("UPDATE OUR_ITEMS SET SPEC_PRICE=Null"));
            update.emplace(m_conn,
                           QStringLiteral("UPDATE OUR_ITEMS SET SPEC_PRICE=:SPEC_PRICE, "
                                          "REAL_PRICE=:SPEC_PRICE WHERE ID = (SELECT ID FROM ITEMS WHERE "
                                          "NUM = :NUM)"));
        },
        [&](LineFields& f, int) {
            double price = 0;
            if (!parseFileNumber(f.ansi(2), &price)) {
                ++out.failedStatements;
                return;
            }
            if (!update->real(":SPEC_PRICE", money(price)).text(":NUM", f(1)).run())
                ++out.failedStatements;
        });
}

void UpdatePass::applyRemains(UpdateFileOutcome& out, const QString& path, bool goodsReloaded) {
    ItemSnapshot items;
    std::optional<db::BoundStatement> update, insert;
    const bool detailed = m_settings.detailedRemains;
    const QString& name = out.file.fileName;
    const BranchRow* rows = nullptr;
    size_t rowCount = 0;
    if (name == QLatin1String("All.prm")) {
        rows = kAllBranches;
        rowCount = std::size(kAllBranches);
    } else if (detailed && (name == QLatin1String("KievCO.prm") || name == QLatin1String("KievKF.prm") ||
                            name == QLatin1String("KievCO1.prm"))) {
        rows = kKievBranches;
        rowCount = std::size(kKievBranches);
    } else if (detailed) {
        rows = kOtherBranches;
        rowCount = std::size(kOtherBranches);
    }
    std::vector<QByteArray> departNames;
    for (size_t i = 0; i < rowCount; ++i)
        departNames.push_back(QByteArray(rows[i].name));
    qint64 k = 1;

    frame(
        out, path, {.goodsReloaded = goodsReloaded, .needsUsableLine = true},
        [](int count) { return count == 10 || count == 5 || count == 6; },
        [&] { items.load(m_conn, kItemIdsSql); },
        [&] {
            m_conn.execute(QStringLiteral("DELETE FROM REMS_DEPART"));
            m_conn.execute(QStringLiteral("UPDATE OUR_ITEMS SET OST=0, OST_DEP=0"));
            k = 1;
            update.emplace(
                m_conn, detailed
                            ? QStringLiteral("UPDATE OUR_ITEMS SET OST=:OST, OST_DEP=:OST_DEP WHERE ID = :ID")
                            : QStringLiteral("UPDATE OUR_ITEMS SET OST=:OST WHERE ID = :ID"));
            insert.emplace(m_conn,
                           QStringLiteral("INSERT INTO REMS_DEPART(ID, OUR_ITEMS_ID, DEPART_NAME, VAL, ORD) "
                                          "VALUES(:ID, :OUR_ITEMS_ID, :DEPART_NAME, :VAL, :ORD)"));
        },
        [&](LineFields& f, int) {
            const ItemSnapshot::Row* item = items.find(f(1));
            const qint64 id = item ? item->id : 0;
            // As "WHERE ID = (SELECT ID FROM ITEMS WHERE NUM = ...)": an unknown number changes no row.
            if (item) {
                update->text(":OST", f(2)).integer(":ID", id);
                if (detailed)
                    update->text(":OST_DEP", f(3));
                if (!update->run())
                    ++out.failedStatements;
            }
            for (size_t i = 0; i < rowCount; ++i) {
                const QByteArray& depart = departNames[i];
                insert->integer(":ID", k)
                    .integer(":OUR_ITEMS_ID", id)
                    .text(":DEPART_NAME", {depart.constData(), size_t(depart.size())})
                    .text(":VAL", f(rows[i].field))
                    .integer(":ORD", rows[i].ord);
                ++k;
                if (!insert->run())
                    ++out.failedStatements;
            }
        },
        &items);
}

UpdateReport UpdatePass::run() {
    UpdateReport report;
    const QString folder = m_settings.updateFolder();
    const std::vector<UpdateFile> files = m_settings.files();
    try {
        {
            db::Query snapshot(m_conn, QStringLiteral("SELECT FNAME, FDATE from UPDFILES"));
            snapshot.open();
            for (; !snapshot.eof(); snapshot.next()) {
                const QString name = snapshot.field(0).asString();
                if (!m_updfiles.contains(name))
                    m_updfiles.insert(name, snapshot.field(1).value());
            }
        }
        readPendingRefill();
        m_total = 0;
        for (const UpdateFile& f : files)
            m_total += countLines(folder + f.fileName);
        m_progress.setStageText(QStringLiteral("Обновление базы данных"), false);
        bool goodsReloaded = false;

        std::vector<UpdateFile> ordered = files;
        std::sort(ordered.begin(), ordered.end(),
                  [](const UpdateFile& a, const UpdateFile& b) { return a.applyOrder < b.applyOrder; });
        for (const UpdateFile& f : ordered) {
            UpdateFileOutcome& out = report.files.emplace_back();
            out.file = f;
            const QString path = folder + f.fileName;
            out.present = QFileInfo(path).isFile();
            if (!out.present)
                continue;
            switch (f.kind) {
            case UpdateKind::DiscountGroups:
                applyDiscountGroups(out, path);
                break;
            case UpdateKind::categoryTree:
                applyCategoryTree(out, path);
                break;
            case UpdateKind::Goods:
                goodsReloaded = applyGoods(out, path);
                m_refillMarked = goodsReloaded;
                break;
            case UpdateKind::Prices:
                applyPrices(out, path, goodsReloaded);
                break;
            case UpdateKind::Promotions:
                applyPromotions(out, path, goodsReloaded);
                break;
            case UpdateKind::SpecialPrices:
                applySpecialPrices(out, path, goodsReloaded);
                break;
            case UpdateKind::Remains:
                applyRemains(out, path, goodsReloaded);
                break;
            }
        }
        report.goodsReloaded = goodsReloaded;
    } catch (const db::Error& e) {
        throw UpdateError(e.message());
    }
    setCurr(100);
    setAll(100);
    m_progress.setStageText(QStringLiteral("Обновление завершенно."), true);
    return report;
}

} // namespace

UpdateReport applyUpdates(db::Connection& conn, const UpdateSettings& settings, UpdateProgress& progress) {
    // A second pass at once would find the same numbers new and add their items twice.
    const PassLock lock(updateLockPath(conn.path()));
    if (!lock.isHeld())
        throw UpdateError(lock.error());
    return UpdatePass(conn, settings, progress).run();
}
