/*
 * Replaces the catalogue's price data from a price source inside one transaction: discount groups,
 * price list, special prices, remains, and the contact parameters when the source has a PARAMETR
 * table. runPriceImport takes the update lock, opens the connection and transaction, and calls
 * run, which hands each Step to runStep. runStep wraps the step's delete and body in a savepoint,
 * so a failed step is undone alone while the others stay. A cancel thrown by checkCancel passes
 * through the steps and rolls back the whole transaction. Progress, counters, failed steps and the
 * remains question go to the listener.
 */
#include "PriceImport.h"

#include "PriceSource.h"

#include "platform/db/Collation.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/text/Rounding.h"
#include "update/PassLock.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <optional>

namespace {

// The named parameters match the keys of the QVariantMap given to insertRow. The order lists
// passed with them only decide the order of a failed row's dumped values.
const QString kGroupInsert =
    QStringLiteral("INSERT INTO GR_DISCOUNTS(ID,DESCR,DISC_VAL) VALUES(:ID,:DESCR,:DISC_VAL)");
const QString kPriceInsert = QStringLiteral(
    "INSERT INTO OUR_ITEMS(ID,GR_ID,PRICE,REAL_PRICE,OST) VALUES(:ID,:GR_ID,:PRICE,:REAL_PRICE,:OST)");
const QString kSpecialInsert = QStringLiteral(
    "INSERT INTO SPEC_PRICES(ID,OUR_ITEMS_ID,SPEC_PRICE) VALUES(:ID,:OUR_ITEMS_ID,:SPEC_PRICE)");
const QString kRemainsInsert =
    QStringLiteral("INSERT INTO REMS_DEPART(ID, OUR_ITEMS_ID, DEPART_NAME, VAL) VALUES(:ID, :OUR_ITEMS_ID, "
                   ":DEPART_NAME, :VAL)");
// Only the contact columns are replaced: the customer's code, branch and proxy settings stay.
const QString kParametersInsert = QStringLiteral(
    "INSERT INTO PARAMETR(ID, NAME, POST_KOD, CITY, ADRESS, PHONE, EMAIL, SMTP_SERVER, SERVER_PORT, "
    "RECIPIENT) VALUES(:ID, :NAME, :POST_KOD, :CITY, :ADRESS, :PHONE, :EMAIL, :SMTP_SERVER, :SERVER_PORT, "
    ":RECIPIENT) ON CONFLICT(ID) DO UPDATE SET NAME=excluded.NAME, POST_KOD=excluded.POST_KOD, "
    "CITY=excluded.CITY, ADRESS=excluded.ADRESS, PHONE=excluded.PHONE, EMAIL=excluded.EMAIL, "
    "SMTP_SERVER=excluded.SMTP_SERVER, SERVER_PORT=excluded.SERVER_PORT, RECIPIENT=excluded.RECIPIENT");
// Turns a source ITEM_NUM into the catalogue's item ID for the price list, special prices and
// remains; each of them treats a null result as an unknown number.
const QString kItemByNumber = QStringLiteral("select ID from ITEMS where NUM=:ITEM_NUM");

const QStringList kParameterColumns{"NAME",  "POST_KOD",    "CITY",        "ADRESS",   "PHONE",
                                    "EMAIL", "SMTP_SERVER", "SERVER_PORT", "RECIPIENT"};

// A NULL price stays NULL instead of becoming 0 before rounding.
QVariant moneyOrNull(const QVariant& v) {
    return v.isNull() ? QVariant() : QVariant(roundMoney(v.toDouble()));
}

// The source's table could not be read: the step's own data is kept as it was.
struct SourceUnread {
    QString message;
};

} // namespace

// runStep logs firstLine, runs deleteSql, and reads each of sources before it calls body. When the
// step fails it reports importError, with table naming the catalogue table for a read failure.
struct PriceImport::Step {
    QString firstLine;
    QString deleteSql;
    QString table; // the catalogue table named in the read-error box
    QString importError;
    QString lastLine; // empty: none
    QStringList sources;
    void (PriceImport::*body)();
};

PriceImport::PriceImport(db::Connection& catalogue, PriceSource& source, ImportLog& log, int total,
                         PriceImportListener& listener, const CancelFlag* cancel)
    : m_conn(catalogue), m_source(source), m_log(log), m_total(total), m_listener(listener),
      m_cancel(cancel) {}

QString PriceImport::remainsQuestion() {
    return QStringLiteral(
        "Будет произведен импорт остатков. Это займет около 5 минут.\n\t Импортировать остатки?");
}

void PriceImport::run() {
    // Progress starts 2% of the total rows ahead: with total = 1000, m_processed starts at 20.
    m_processed = m_total * 2 / 100;
    const Step steps[] = {
        {QStringLiteral("Начинаю импорт ГруппСкидок - "),
         QStringLiteral("delete from GR_DISCOUNTS"),
         QStringLiteral("GR_DISCOUNTS"),
         QStringLiteral("\rОшибка импорта групп скидок"),
         QStringLiteral("Импорт ГруппСкидок завершен - "),
         {QStringLiteral("gr_discounts")},
         &PriceImport::importGroups},
        {QStringLiteral("Начинаю импорт Товаров - "),
         // The prices a goods reload kept for the next update describe the list this import replaces.
         QStringLiteral("delete from OUR_ITEMS; delete from PRICE_BEFORE"),
         QStringLiteral("OUR_ITEMS"),
         QStringLiteral("\rОшибка импорта товаров"),
         QStringLiteral("Импорт товаров завершен - "),
         {QStringLiteral("our_items"), QStringLiteral("gr_discounts"), QStringLiteral("SPEC_PRICES")},
         &PriceImport::importPriceList},
        {QStringLiteral("Начинаю импорт СпецЦен - "),
         QStringLiteral("delete from SPEC_PRICES"),
         QStringLiteral("SPEC_PRICES"),
         QStringLiteral("\rОшибка импорта спец.цен"),
         QStringLiteral("Импорт СпецЦен завершен - "),
         {QStringLiteral("SPEC_PRICES")},
         &PriceImport::importSpecialPrices},
        {QStringLiteral("Начинаю импорт Остатков - "),
         QStringLiteral("delete from REMS_DEPART"),
         QStringLiteral("REMS_DEPART"),
         QStringLiteral("\rОшибка импорта Остатков"),
         QStringLiteral("Импорт Остатков завершен - "),
         {QStringLiteral("REMS")},
         &PriceImport::importRemains},
    };
    // The groups step runs before the price list, because the price list reads back the
    // GR_DISCOUNTS rows just written. A step that fails and is undone does not stop the next one.
    for (const Step& step : steps)
        runStep(step);
    bool withParameters = false;
    // If the source cannot tell whether it has PARAMETR, its error is logged and the parameters
    // step is left out.
    try {
        withParameters = m_source.hasExactTable(QStringLiteral("PARAMETR"));
    } catch (const SourceError& e) {
        m_log.add(e.message());
    }
    if (withParameters)
        runStep({QStringLiteral("Начинаю импорт параметров - "),
                 QStringLiteral("delete from PARAMETR where ID<>1"),
                 QStringLiteral("PARAMETR"),
                 QStringLiteral("\rОшибка импорта параметров"),
                 QString(),
                 {QStringLiteral("PARAMETR")},
                 &PriceImport::importParameters});
}

void PriceImport::runStep(const Step& step) {
    checkCancel();
    m_log.add(step.firstLine + logStamp());
    // The savepoint lets a failed step roll back its own delete and inserts without leaving the
    // run's transaction.
    m_conn.execScript(QStringLiteral("SAVEPOINT price_step"));
    const auto undoStep = [this] {
        m_conn.execScript(QStringLiteral("ROLLBACK TO price_step"));
        m_conn.execScript(QStringLiteral("RELEASE price_step"));
    };
    try {
        if (step.body == &PriceImport::importGroups)
            m_log.add(QStringLiteral("Удаляю все записи из таблицы GR_DISCOUNTS"));
        m_conn.execScript(step.deleteSql);
        // Each source table is fetched before the body, so an unreadable one fails here, after the
        // delete, and undoStep brings the deleted rows back.
        for (const QString& table : step.sources)
            m_source.table(table);
    } catch (const SourceError& e) {
        m_log.add(e.message());
        undoStep();
        // A read failure reports two messages: the read error naming the catalogue table, then the
        // step's own import error.
        m_stepErrors << QStringLiteral("\rОшибка чтения таблицы ") + step.table;
        m_listener.stepFailed(m_stepErrors.last());
        // The step then meets its unread source.
        m_log.add(QStringLiteral("Таблица источника не открыта"));
        m_stepErrors << step.importError;
        m_listener.stepFailed(step.importError);
        return;
    }
    // Cancelled is not caught here; it passes on to runPriceImport, whose rollback undoes every
    // step.
    try {
        (this->*step.body)();
    } catch (const SourceError& e) {
        m_log.add(e.message());
        undoStep();
        m_stepErrors << step.importError;
        m_listener.stepFailed(step.importError);
        return;
    } catch (const db::Error& e) {
        // A database error that ended the transaction cannot be undone to the savepoint, so it is
        // passed on and ends the run as Failed.
        if (!m_conn.inTransaction())
            throw;
        m_log.add(e.message());
        undoStep();
        m_stepErrors << step.importError;
        m_listener.stepFailed(step.importError);
        return;
    }
    // After the release the step's changes belong to the outer transaction; they are written only
    // when runPriceImport commits.
    m_conn.execScript(QStringLiteral("RELEASE price_step"));
    if (!step.lastLine.isEmpty())
        m_log.add(step.lastLine + logStamp());
}

void PriceImport::importGroups() {
    // m_current selects the counters that receive this step's added and missed counts.
    m_current = &m_counters.groups;
    const SourceTable& table = m_source.table(QStringLiteral("gr_discounts"));
    const int descr = requireColumn(table, QStringLiteral("DESCR"));
    const int discount = requireColumn(table, QStringLiteral("DISC_VAL"));
    // Groups get the IDs 1, 2, 3… in the DESCR order of the sorted rows; a NULL discount is
    // written as 0.
    const auto rows = sortedRows(table, QStringLiteral("DESCR"));
    m_log.add(QStringLiteral("Начинаю наполнение таблицы GR_DISCOUNTS"));
    int k = 1;
    for (const QVariantList* row : rows) {
        checkCancel();
        ++m_insertsReached;
        const QVariantMap params{{QStringLiteral("ID"), k++},
                                 {QStringLiteral("DESCR"), sourceText(row->value(descr))},
                                 {QStringLiteral("DISC_VAL"), row->value(discount).toDouble()}};
        // A failed insert is logged with its values and counted as missed; its ID is still used
        // up, so IDs can have gaps.
        if (insertRow(kGroupInsert, params, {"ID", "DESCR", "DISC_VAL"}))
            ++m_current->added;
        else
            ++m_current->missed;
        rowOfFirstSteps();
    }
}

void PriceImport::importPriceList() {
    m_current = &m_counters.items;
    const SourceTable& items = m_source.table(QStringLiteral("our_items"));
    const auto rows = joinPriceRows(items, m_source.table(QStringLiteral("gr_discounts")),
                                    m_source.table(QStringLiteral("SPEC_PRICES")));
    const int groupName = requireColumn(items, QStringLiteral("GR_DESCR"));
    const int itemNumber = requireColumn(items, QStringLiteral("ITEM_NUM"));
    const int price = requireColumn(items, QStringLiteral("PRICE"));
    const int remains = requireColumn(items, QStringLiteral("OST"));

    // The groups just written, by name as the catalogue compares it; the first of equal names wins.
    QHash<QByteArray, int> groups;
    db::Query q(m_conn, QStringLiteral("select ID, DESCR from GR_DISCOUNTS ORDER BY DESCR"));
    for (q.open(); !q.eof(); q.next())
        groups.insert(db::foldCase(q.field(1).asString().toUtf8()), q.field(0).asInt());

    for (const JoinedPriceRow& joined : rows) {
        checkCancel();
        const QVariantList& row = *joined.item;
        const QString group = sourceText(row.value(groupName));
        const QString number = sourceText(row.value(itemNumber));
        const auto found = groups.constFind(db::foldCase(group.toUtf8()));
        // A row whose group or item is unknown is logged and counted as missed, and it still moves
        // the progress on.
        if (found == groups.constEnd()) {
            m_log.add(QStringLiteral("Ненайдена ГруппаСкидок = ") + group);
            ++m_current->missed;
            rowOfFirstSteps();
            continue;
        }
        const QVariant itemId = m_conn.scalar(kItemByNumber, {{QStringLiteral("ITEM_NUM"), number}});
        if (itemId.isNull()) {
            m_log.add(QStringLiteral("Ненайден товар(Items) ITEM_NUM = ") + number);
            ++m_current->missed;
            rowOfFirstSteps();
            continue;
        }
        const double retail = row.value(price).toDouble();
        const double special = joined.specialPrice.toDouble();
        // A positive special price wins; otherwise the discount is taken off the retail price.
        // Retail 200 with discount 0.1 gives 180, and with a special price of 150 the real price
        // is 150.
        const double real = special > 0 ? special : retail - joined.discount.toDouble() * retail;
        const QVariant ost = row.value(remains);
        ++m_insertsReached;
        const QVariantMap params{
            {QStringLiteral("ID"), itemId},
            {QStringLiteral("GR_ID"), *found},
            {QStringLiteral("PRICE"), moneyOrNull(row.value(price))},
            {QStringLiteral("REAL_PRICE"), roundMoney(real)},
            {QStringLiteral("OST"), ost.isNull() ? QStringLiteral("0") : sourceText(ost)}};
        // A failed insert also logs the item's number after the dumped values.
        if (insertRow(kPriceInsert, params, {"ID", "GR_ID", "PRICE", "REAL_PRICE", "OST"},
                      QStringLiteral("\tNUM = ") + number))
            ++m_current->added;
        else
            ++m_current->missed;
        rowOfFirstSteps();
    }
}

void PriceImport::importSpecialPrices() {
    m_current = &m_counters.specialPrices;
    const SourceTable& table = m_source.table(QStringLiteral("SPEC_PRICES"));
    const int number = requireColumn(table, QStringLiteral("ITEM_NUM"));
    const int price = requireColumn(table, QStringLiteral("SPEC_PRICE"));
    int k = 1;
    for (const QVariantList* row : sortedRows(table, QStringLiteral("ITEM_NUM"))) {
        checkCancel();
        // An unknown number is still written, with OUR_ITEMS_ID 0, rather than skipped.
        const QVariant itemId =
            m_conn.scalar(kItemByNumber, {{QStringLiteral("ITEM_NUM"), sourceText(row->value(number))}});
        ++m_insertsReached;
        // IDs run 1, 2, 3… in ITEM_NUM order; prices are rounded by roundMoney, and a NULL price
        // becomes 0.
        const QVariantMap params{{QStringLiteral("ID"), k++},
                                 {QStringLiteral("OUR_ITEMS_ID"), itemId.isNull() ? 0 : itemId.toInt()},
                                 {QStringLiteral("SPEC_PRICE"), roundMoney(row->value(price).toDouble())}};
        if (insertRow(kSpecialInsert, params, {"ID", "OUR_ITEMS_ID", "SPEC_PRICE"}))
            ++m_current->added;
        else
            ++m_current->missed;
        rowOfFirstSteps();
    }
}

void PriceImport::importRemains() {
    // This step has no first-step counters: remains keep their own count and move the progress
    // from 90 to 100.
    m_current = nullptr;
    const SourceTable& table = m_source.table(QStringLiteral("REMS"));
    const int number = requireColumn(table, QStringLiteral("ITEM_NUM"));
    const int depart = requireColumn(table, QStringLiteral("DEPART_NAME"));
    const int value = requireColumn(table, QStringLiteral("Val"));
    const auto rows = sortedRows(table, QStringLiteral("ITEM_NUM"));
    const int n = int(rows.size());
    // An empty REMS table ends the step before the question is asked.
    if (n == 0)
        return;
    // If the listener declines, the step still ends normally and its delete stays, so REMS_DEPART
    // is left empty.
    if (!m_listener.confirmRemains(remainsQuestion()))
        return;
    int k = 1;
    QString previous;
    QVariant itemId;
    bool first = true;
    for (const QVariantList* row : rows) {
        checkCancel();
        const QString num = sourceText(row->value(number));
        // The rows are sorted by ITEM_NUM, so equal numbers are adjacent and the item is looked up
        // once for each run of equal numbers.
        if (first || num != previous) {
            itemId = m_conn.scalar(kItemByNumber, {{QStringLiteral("ITEM_NUM"), num}});
            previous = num;
            first = false;
        }
        // An unknown number is logged for every one of its rows; those rows are not counted and
        // get no ID.
        if (itemId.isNull()) {
            m_log.add(QStringLiteral("Ненайден товар(Items) ITEM_NUM = ") + num);
            continue;
        }
        const QVariantMap params{{QStringLiteral("ID"), k++},
                                 {QStringLiteral("OUR_ITEMS_ID"), itemId},
                                 {QStringLiteral("DEPART_NAME"), sourceText(row->value(depart))},
                                 {QStringLiteral("VAL"), sourceText(row->value(value))}};
        if (insertRow(kRemainsInsert, params, {"ID", "OUR_ITEMS_ID", "DEPART_NAME", "VAL"})) {
            ++m_counters.remains;
            m_listener.countersChanged(m_counters);
        }
        // k has already moved past this row: with n = 50, the 25th row that reached the insert
        // leaves k = 26, and progress is 90 + 260 / 50 = 95.
        forceProgress(90 + k * 10 / n);
    }
}

void PriceImport::importParameters() {
    m_current = nullptr;
    const SourceTable& table = m_source.table(QStringLiteral("PARAMETR"));
    // The contact row always has ID 1, the row the step's delete keeps.
    QVariantMap params{{QStringLiteral("ID"), 1}};
    QList<int> columns;
    for (const QString& column : kParameterColumns)
        columns << requireColumn(table, column);
    if (table.rows.empty()) {
        // A row of "нет" only would wipe the customer's contact data for nothing.
        m_log.add(QStringLiteral("В таблице PARAMETR нет строк, параметры оставлены прежними"));
        return;
    }
    // Only the first source row is used.
    const QVariantList& row = table.rows.front();
    for (int i = 0; i < kParameterColumns.size(); ++i) {
        const QString text = sourceText(row.value(columns[i]));
        // Blank or whitespace-only values are stored as "нет".
        params.insert(kParameterColumns[i], text.trimmed().isEmpty() ? QStringLiteral("нет") : text);
    }
    // On an existing row 1 the upsert changes only the contact columns. A failed insert is only
    // logged, and the step still ends normally.
    insertRow(kParametersInsert, params, QStringList{QStringLiteral("ID")} + kParameterColumns);
}

bool PriceImport::insertRow(const QString& sql, const QVariantMap& params, const QStringList& order,
                            const QString& extraLine) {
    try {
        m_conn.execute(sql, params);
        return true;
    } catch (const db::Error& e) {
        // A failure that ended the transaction cannot be skipped as one row.
        if (!m_conn.inTransaction())
            throw;
        m_log.add(e.message());
        // The dump follows order, with each value written as sourceText gives it.
        for (const QString& name : order)
            m_log.add(QLatin1Char('\t') + name + QStringLiteral(" = ") + sourceText(params.value(name)));
        if (!extraLine.isEmpty())
            m_log.add(extraLine);
        return false;
    }
}

void PriceImport::rowOfFirstSteps() {
    ++m_processed;
    // With total = 1000 and m_processed reaching 21, 2100 / 1000 gives 2 and the bar shows 1. A
    // total of 0 is taken as 1.
    setProgress(m_processed * 100 / std::max(m_total, 1) - 1);
    m_listener.countersChanged(m_counters);
}

void PriceImport::setProgress(int percent) {
    // The first steps fill the bar up to 90; the remains own the rest.
    if (m_progress >= 90)
        return;
    // Progress never goes back and is capped at 90: at 85, a request for 95 shows 90 and a request
    // for 80 keeps 85.
    forceProgress(std::max(m_progress, std::min(percent, 90)));
}

void PriceImport::forceProgress(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == m_progress)
        return;
    m_progress = percent;
    m_listener.progressChanged(percent);
}

void PriceImport::checkCancel() const {
    // Checked before each step and each row; the Cancelled it throws is caught only by
    // runPriceImport.
    if (m_cancel && m_cancel->load())
        throw Cancelled{};
}

QString priceImportBusyText() {
    return QStringLiteral("Обновление или импорт прайса уже выполняется. Дождитесь его окончания.");
}

PriceImportReport runPriceImport(const QString& catalogueFile, const QString& logFolder, PriceSource& source,
                                 int total, PriceImportListener& listener, const CancelFlag* cancel) {
    PriceImportReport report;
    // The lock on the update's lock path keeps this import from running alongside an update or
    // another import. A busy lock is reported apart from other lock errors, and a refused run
    // saves no log.
    const PassLock lock(updateLockPath(catalogueFile));
    if (!lock.isHeld()) {
        report.lockRefused = lock.isBusy();
        report.error = lock.isBusy() ? priceImportBusyText() : lock.error();
        return report;
    }
    ImportLog log;
    QElapsedTimer clock;
    clock.start();
    std::optional<PriceImport> import;
    try {
        db::Connection conn;
        conn.open(catalogueFile);
        // The whole run is one transaction, committed only after every step has run.
        db::Transaction transaction(conn);
        import.emplace(conn, source, log, total, listener, cancel);
        try {
            import->run();
            transaction.commit();
            report.outcome = ImportOutcome::Finished;
        } catch (const PriceImport::Cancelled&) {
            transaction.rollback();
            report.outcome = ImportOutcome::Cancelled;
            log.add(QStringLiteral("Импорт прерван пользователем, изменения отменены - ") + logStamp());
        }
    } catch (const db::Error& e) {
        report.outcome = ImportOutcome::Failed;
        report.error = e.message();
        log.add(e.message());
        log.add(QStringLiteral("Импорт прерван, изменения отменены - ") + logStamp());
    }
    // The source file is closed however the run ended.
    source.closeFile();
    // If the connection could not be opened, no PriceImport exists and the report's counters stay
    // at their defaults.
    if (import) {
        report.counters = import->counters();
        report.insertsReached = import->insertsReached();
        report.stepErrors = import->stepErrors();
    }
    report.elapsedMs = clock.elapsed();
    // Every run that got the lock saves its log, replacing the earlier ImportPrice.log.
    report.logPath = log.save(logFolder, QStringLiteral("ImportPrice.log"));
    return report;
}
