#include "CategoryImport.h"

#include "ImportBatch.h"
#include "ImportLog.h"

#include "platform/db/Collation.h"
#include "platform/db/Query.h"
#include "platform/mdb/SourceDatabase.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace {

const QString kCategoryColumn = QStringLiteral("CID");

// A source CID as a whole number; text is accepted when it holds one.
std::optional<qint64> categoryId(const QVariant& value) {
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

CategoryImport::CategoryImport(db::Connection& catalogue, const SourceTable& source, CategoryImportKind kind)
    : m_conn(catalogue), m_source(source), m_traits(categoryImportTraits(kind)) {}

bool CategoryImport::checkStructure() const {
    return m_source.columnIndex(m_traits.keyColumn) >= 0 && m_source.columnIndex(kCategoryColumn) >= 0;
}

ImportOutcome CategoryImport::run(CategoryImportObserver* observer, const CancelFlag* cancel) {
    if (!checkStructure())
        return ImportOutcome::BadFormat;
    const int keyColumn = m_source.columnIndex(m_traits.keyColumn);
    const int categoryColumn = m_source.columnIndex(kCategoryColumn);
    const int all = int(m_source.rows.size());
    // Ordered by key as the catalogue orders text; NULL keys first, equal keys in file order.
    std::vector<int> order(size_t(all), 0);
    std::iota(order.begin(), order.end(), 0);
    std::vector<QString> keys;
    keys.reserve(size_t(all));
    for (const QVariantList& row : m_source.rows)
        keys.push_back(sourceText(row.value(keyColumn)));
    std::stable_sort(order.begin(), order.end(),
                     [&keys](int a, int b) { return db::compareText(keys[size_t(a)], keys[size_t(b)]) < 0; });

    ImportBatch batch(m_conn);
    for (int i = 0; i < all; ++i) {
        if (cancel && cancel->load())
            return batch.finish(), ImportOutcome::Cancelled;
        const QVariantList& row = m_source.rows[size_t(order[size_t(i)])];
        ++m_counters.processed;
        if (applyRow(row.value(keyColumn), row.value(categoryColumn)))
            ++m_counters.applied;
        else
            ++m_counters.notApplied;
        batch.rowDone();
        if (observer)
            observer->rowDone(i + 1, all, m_counters);
    }
    batch.finish();
    return ImportOutcome::Finished;
}

bool CategoryImport::applyRow(const QVariant& key, const QVariant& category) {
    const std::optional<qint64> cid = categoryId(category);
    if (key.isNull() || !cid)
        return false;
    const QVariantMap params{{m_traits.keyColumn, sourceText(key)}, {QStringLiteral("CID"), *cid}};
    try {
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
    return runImport<CategoryImportCounters>(
        {catalogueFile, QString(), QString()},
        [&](db::Connection& conn, ImportLog&, CategoryImportCounters& counters) {
            CategoryImport import(conn, source, kind);
            const ImportOutcome outcome = import.run(observer, cancel);
            counters = import.counters();
            return outcome;
        });
}
