/*
 * Sets the category of catalogue items or descriptions from a source table that has a key column
 * and CID. categoryImportTraits picks the fixed key column and statements for each kind.
 * CategoryImport checks the layout and then applies the rows one by one, each guarded by a count
 * query before the update, inside ImportBatch transactions. Its counters accumulate across runRows
 * calls. runCategoryImport wraps a run over an in-memory table in runImport, while
 * runStreamedCategoryImport lets importStreamed refill a shared window table and feed it batch by
 * batch.
 */
#include "CategoryImport.h"

#include "ImportBatch.h"
#include "ImportLog.h"
#include "ImportRows.h"

#include "platform/db/Query.h"
#include "platform/mdb/SourceDatabase.h"

#include <optional>

namespace {

const QString kCategoryColumn = QStringLiteral("CID");

// A source CID as a whole number; text is accepted when it holds one.
std::optional<qint64> categoryId(const QVariant& value) {
    // Examples: Int 7 gives 7 and Bool true gives 1; Double 3.0 gives 3 while 2.5 gives nothing;
    // text " 42 " gives 42 while "4.0" or empty text gives nothing.
    if (value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        return value.toLongLong();
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (d != double(qint64(d)))
            return std::nullopt;
        return qint64(d);
    }
    default: {
        bool ok = false;
        const qint64 id = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(id) : std::nullopt;
    }
    }
}

} // namespace

const CategoryImportTraits& categoryImportTraits(CategoryImportKind kind) {
    // Function statics are built on the first call and live until the program ends, so the
    // reference that CategoryImport keeps in m_traits stays valid.
    static const CategoryImportTraits items{
        QStringLiteral("NUM"),
        QStringLiteral("select count(*) as cnt from ITEMS,ITREE WHERE ITEMS.NUM=:NUM AND ITREE.ID=:CID"),
        QStringLiteral("update ITEMS SET CID=:CID WHERE NUM=:NUM"), QStringLiteral("TF_ImportCatItems"),
        QStringLiteral("Импорт категорий товаров")};
    static const CategoryImportTraits descriptions{
        QStringLiteral("DESCR"),
        QStringLiteral(
            "select count(*) as cnt from DESCRS,ITREE WHERE DESCRS.DESCR=:DESCR AND ITREE.ID=:CID"),
        QStringLiteral("update DESCRS SET CID=:CID WHERE DESCR=:DESCR"), QStringLiteral("TF_ImportCatDescr"),
        QStringLiteral("Импорт категорий описаний")};
    return kind == CategoryImportKind::Items ? items : descriptions;
}

QString categoryStructureText(CategoryImportKind kind, const QString& table, const QStringList& found) {
    // For Items the second line reads "Нужны столбцы NUM и CID; другие столбцы допускаются.".
    return wrongLayoutText(QStringLiteral("Неверная структура таблицы ") + table,
                           QStringLiteral("Нужны столбцы ") + categoryImportTraits(kind).keyColumn +
                               QStringLiteral(" и ") + kCategoryColumn +
                               QStringLiteral("; другие столбцы допускаются."),
                           found);
}

CategoryImport::CategoryImport(db::Connection& catalogue, const SourceTable& source, CategoryImportKind kind)
    : m_conn(catalogue), m_source(source), m_traits(categoryImportTraits(kind)) {}

bool CategoryImport::checkStructure() const {
    return m_source.columnIndex(m_traits.keyColumn) >= 0 && m_source.columnIndex(kCategoryColumn) >= 0;
}

ImportOutcome CategoryImport::run(CategoryImportObserver* observer, const CancelFlag* cancel) {
    if (!checkStructure())
        return ImportOutcome::BadFormat;
    return runRows(0, int(m_source.rows.size()), observer, cancel);
}

ImportOutcome CategoryImport::runRows(int first, int all, CategoryImportObserver* observer,
                                      const CancelFlag* cancel) {
    // The indices are looked up on each call because a streamed window may be refilled between
    // batches. A row shorter than an index yields a null QVariant from value, which applyRow
    // counts as not applied.
    const int keyColumn = m_source.columnIndex(m_traits.keyColumn);
    const int categoryColumn = m_source.columnIndex(kCategoryColumn);
    const int count = int(m_source.rows.size());
    ImportBatch batch(m_conn);
    for (int i = 0; i < count; ++i) {
        // The flag is read before each row, so a row already in progress always finishes; finish
        // still commits what the batch holds before Cancelled is returned.
        if (cancel && cancel->load())
            return batch.finish(), ImportOutcome::Cancelled;
        const QVariantList& row = m_source.rows[size_t(i)];
        ++m_counters.processed;
        if (applyRow(row.value(keyColumn), row.value(categoryColumn)))
            ++m_counters.applied;
        else
            ++m_counters.notApplied;
        batch.rowDone();
        // done counts on from the rows of earlier batches, and the total never falls below it:
        // with first 500, i 9 and all 0 the observer gets 510 of 510.
        if (observer)
            observer->rowDone(first + i + 1, std::max(all, first + i + 1), m_counters);
    }
    batch.finish();
    return ImportOutcome::Finished;
}

bool CategoryImport::applyRow(const QVariant& key, const QVariant& category) {
    const std::optional<qint64> cid = categoryId(category);
    // A row without a key or without a whole-number CID reaches no statement.
    if (key.isNull() || !cid)
        return false;
    // The key is bound under its column's name, so it matches :NUM or :DESCR in the kind's
    // statements.
    const QVariantMap params{{m_traits.keyColumn, sourceText(key)}, {QStringLiteral("CID"), *cid}};
    try {
        // The count joins the key's rows with the ITREE row of that CID, so it is zero when either
        // one is missing, and then the update is skipped.
        if (m_conn.scalar(m_traits.checkSql, params).toLongLong() == 0)
            return false;
        m_conn.execute(m_traits.updateSql, params);
        return true;
    } catch (const db::Error&) {
        return false;
    }
}

CategoryImportReport runCategoryImport(const QString& catalogueFile, const SourceTable& source,
                                       CategoryImportKind kind, CategoryImportObserver* observer,
                                       const CancelFlag* cancel) {
    // The empty log folder and file name go to runImport; the counters are copied out after run,
    // so the report carries them whatever the outcome.
    return runImport<CategoryImportCounters>(
        {catalogueFile, QString(), QString()},
        [&](db::Connection& conn, ImportLog&, CategoryImportCounters& counters) {
            CategoryImport import(conn, source, kind);
            const ImportOutcome outcome = import.run(observer, cancel);
            counters = import.counters();
            return outcome;
        });
}

CategoryImportReport runStreamedCategoryImport(const QString& catalogueFile, SourceDatabase& file,
                                               const QString& table, CategoryImportKind kind,
                                               CategoryImportObserver* observer, const CancelFlag* cancel) {
    QString readError;
    QStringList columns;
    CategoryImportReport report = runImport<CategoryImportCounters>(
        {catalogueFile, QString(), QString()},
        [&](db::Connection& conn, ImportLog&, CategoryImportCounters& counters) {
            SourceTable window;
            CategoryImport import(conn, window, kind);
            // window starts empty and is filled by importStreamed, and import sees it through its
            // reference; on BadFormat its columns are kept for the structure message.
            const ImportOutcome outcome = importStreamed(file, table, window, import, observer, cancel, readError);
            if (outcome == ImportOutcome::BadFormat)
                columns = window.columns;
            counters = import.counters();
            return outcome;
        });
    // A read error sets error even after rows were applied; sourceColumns stays empty unless the
    // layout was wrong.
    if (!readError.isEmpty())
        report.error = report.readError = readError;
    report.sourceColumns = columns;
    return report;
}
