/*
 * Reads the price source file lazily and prepares its tables for the import. PriceSource opens the
 * database on first use and caches every table it reads under its lower-case name.
 * countPriceSource uses it to count the rows of the three price tables and to check their columns
 * before a run. sortedRows and joinPriceRows order the item rows and pair each of them with its
 * discount and special-price rows. A missing table or column raises SourceError; counting turns it
 * into message text, while the other helpers let it propagate.
 */
#include "PriceSource.h"

#include "ImportLog.h"

#include "platform/db/Collation.h"

#include <QDir>
#include <QHash>
#include <algorithm>

namespace {

// Keys are the text form folded by the database's case rule, so joins ignore case the way the
// catalogue does.
QByteArray joinKey(const QVariant& value) {
    return db::foldCase(sourceText(value).toUtf8());
}

} // namespace

SourceDatabase& PriceSource::file() {
    // Opened once and kept for every later table read.
    if (!m_file)
        m_file = openSourceDatabase(m_path, m_jet3Charset);
    return *m_file;
}

// The cache key is lower-cased, so "OUR_ITEMS" and "our_items" share one entry. On a miss, the
// first file table whose name matches ignoring case is read. A failed lookup caches nothing, so a
// later call looks again.
const SourceTable& PriceSource::table(const QString& name) {
    const QString key = name.toLower();
    auto found = m_tables.find(key);
    if (found != m_tables.end())
        return found->second;
    SourceDatabase& f = file();
    QString actual;
    for (const QString& t : f.tables()) {
        if (t.compare(name, Qt::CaseInsensitive) == 0) {
            actual = t;
            break;
        }
    }
    if (actual.isEmpty())
        throw SourceError(QStringLiteral("В файле ") + QDir::toNativeSeparators(m_path) +
                          QStringLiteral(" нет таблицы ") + name);
    return m_tables.emplace(key, f.readTable(actual)).first->second;
}

bool PriceSource::hasExactTable(const QString& name) {
    // Goes to the file directly, without the cache or the case-insensitive search that table uses.
    return file().hasTable(name);
}

QStringList PriceSource::tableNames() {
    return file().tables();
}

namespace {

struct PriceTable {
    const char* name;
    const char* shown; // as the read-error line names it
    QStringList columns;
};

// table ignores case, so the mixed spellings of name read the same tables.
const PriceTable kCountedTables[] = {{"gr_discounts", "GR_DISCOUNTS", {"DESCR", "DISC_VAL"}},
                                     {"our_items", "OUR_ITEMS", {"GR_DESCR", "ITEM_NUM", "PRICE", "OST"}},
                                     {"SPEC_PRICES", "SPEC_PRICES", {"ITEM_NUM", "SPEC_PRICE"}}};

QString notAPriceFileText(const QString& path, const QStringList& tables) {
    QStringList needed;
    for (const PriceTable& t : kCountedTables)
        needed << QStringLiteral("%1 (%2)").arg(QLatin1String(t.name), t.columns.join(QStringLiteral(", ")));
    return QStringLiteral("Файл %1 не подходит для импорта прайса: в нём нет ни одной из таблиц %2 с этими "
                          "столбцами.\n%3\nВыберите файл базы прайса.")
        .arg(QDir::toNativeSeparators(path), needed.join(QStringLiteral(", ")),
             tables.isEmpty()
                 ? QStringLiteral("В файле нет таблиц.")
                 : QStringLiteral("Таблицы файла: ") + tables.join(QStringLiteral(", ")) + QLatin1Char('.'));
}

} // namespace

PriceSourceCounts countPriceSource(PriceSource& source) {
    PriceSourceCounts counts;
    QStringList tables;
    try {
        tables = source.tableNames();
    } catch (const SourceError& e) {
        // Nothing was counted, so total stays 0.
        counts.openError = e.message();
        return counts;
    }
    int usable = 0;
    for (const PriceTable& t : kCountedTables) {
        const QString readError = QStringLiteral("\rОшибка чтения таблицы ") + QString::fromLatin1(t.shown);
        try {
            const SourceTable& table = source.table(QString::fromLatin1(t.name));
            // Rows are counted even when columns are missing; only a table with every listed
            // column counts as usable.
            counts.total += int(table.rows.size());
            QStringList missing;
            for (const QString& column : t.columns)
                if (table.columnIndex(column) < 0)
                    missing << column;
            if (missing.isEmpty())
                ++usable;
            else
                counts.readErrors << readError + QStringLiteral(": нет полей ") +
                                         missing.join(QStringLiteral(", "));
        } catch (const SourceError&) {
            counts.readErrors << readError;
        }
    }
    // When no table is usable, the per-table errors are replaced by one open error. For example, a
    // file whose only table is OUR_ITEMS without OST counts its rows but ends with openError and
    // no readErrors, so "Начать" stays disabled.
    if (usable == 0) {
        counts.openError = notAPriceFileText(source.path(), tables);
        counts.readErrors.clear();
    }
    return counts;
}

int requireColumn(const SourceTable& table, const QString& column) {
    const int index = table.columnIndex(column);
    // Throws, naming both the table and the column.
    if (index < 0)
        throw SourceError(QStringLiteral("В таблице ") + table.name + QStringLiteral(" нет поля ") + column);
    return index;
}

std::vector<const QVariantList*> sortedRows(const SourceTable& table, const QString& column) {
    const int index = requireColumn(table, column);
    std::vector<std::pair<QString, const QVariantList*>> keyed;
    keyed.reserve(table.rows.size());
    for (const QVariantList& row : table.rows) {
        const QVariant v = row.value(index);
        keyed.emplace_back(v.isNull() ? QString() : sourceText(v), &row);
    }
    // The sort is stable, so rows with equal keys keep their file order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // Null keys go first. When both keys are null, neither is less, so they stay in file
        // order.
        if (a.first.isNull() || b.first.isNull())
            return a.first.isNull() && !b.first.isNull();
        return db::compareText(a.first, b.first) < 0;
    });
    std::vector<const QVariantList*> rows;
    rows.reserve(keyed.size());
    for (const auto& k : keyed)
        rows.push_back(k.second);
    return rows;
}

// Every item row, taken in ITEM_NUM order, is paired with each discount of a matching group and
// each special price of its number. An item with 2 matching group rows and 3 special prices yields
// 6 rows; an item with neither yields one row holding two nulls.
std::vector<JoinedPriceRow> joinPriceRows(const SourceTable& items, const SourceTable& groups,
                                          const SourceTable& specials) {
    const int groupName = requireColumn(items, QStringLiteral("GR_DESCR"));
    const int itemNumber = requireColumn(items, QStringLiteral("ITEM_NUM"));
    const int groupKey = requireColumn(groups, QStringLiteral("DESCR"));
    const int discount = requireColumn(groups, QStringLiteral("DISC_VAL"));
    const int specialKey = requireColumn(specials, QStringLiteral("ITEM_NUM"));
    const int specialPrice = requireColumn(specials, QStringLiteral("SPEC_PRICE"));

    QMultiHash<QByteArray, QVariant> discounts;
    // Rows with a null key are left out, so a null group name or item number never matches
    // anything.
    for (const QVariantList& g : groups.rows)
        if (!g.value(groupKey).isNull())
            discounts.insert(joinKey(g.value(groupKey)), g.value(discount));
    QMultiHash<QByteArray, QVariant> specialPrices;
    for (const QVariantList& s : specials.rows)
        if (!s.value(specialKey).isNull())
            specialPrices.insert(joinKey(s.value(specialKey)), s.value(specialPrice));

    // QMultiHash gives the latest insertion first; the file's order reads better in logs.
    const auto matches = [](const QMultiHash<QByteArray, QVariant>& hash, const QVariant& key) {
        QVariantList found;
        if (!key.isNull())
            found = hash.values(joinKey(key));
        std::reverse(found.begin(), found.end());
        // A null entry stands in for "no match", so the cross product below still emits the item
        // once.
        if (found.isEmpty())
            found << QVariant();
        return found;
    };

    std::vector<JoinedPriceRow> joined;
    joined.reserve(items.rows.size());
    for (const QVariantList* row : sortedRows(items, QStringLiteral("ITEM_NUM"))) {
        const QVariantList groupMatches = matches(discounts, row->value(groupName));
        const QVariantList specialMatches = matches(specialPrices, row->value(itemNumber));
        for (const QVariant& d : groupMatches)
            for (const QVariant& s : specialMatches)
                joined.push_back({row, d, s});
    }
    return joined;
}
