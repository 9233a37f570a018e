#pragma once

#include "ImportBatch.h"
#include "ImportLog.h"
#include "ImportRun.h"

#include "platform/mdb/SourceDatabase.h"

#include <QStringList>
#include <vector>

// The layout check of an import whose table has exactly the given columns (any order): the first fault
// is logged as "Неверный формат таблицы - …".
inline bool hasExactColumns(const SourceTable& source, const QStringList& columns, ImportLog& log) {
    const QString prefix = QStringLiteral("Неверный формат таблицы - ");
    if (source.columns.size() != columns.size()) {
        log.add(prefix + QStringLiteral("Количество полей не совпадает, должно быть %1").arg(columns.size()));
        return false;
    }
    for (const QString& column : columns) {
        if (source.columnIndex(column) < 0) {
            log.add(prefix + column);
            return false;
        }
    }
    return true;
}

// Walks the rows of a table whose layout was checked, in batches of transactions: a row with an empty
// value among columns counts as corrupt and is logged with its dump; any other row goes to importRow with
// the columns' texts in the order given. Counters need total and corrupt.
template <typename Counters, typename ImportRow>
ImportOutcome importTextRows(db::Connection& conn, const SourceTable& source, const QStringList& columns,
                             ImportLog& log, Counters& counters, ImportObserver<Counters>* observer,
                             const CancelFlag* cancel, ImportRow importRow) {
    std::vector<int> indexes;
    for (const QString& column : columns)
        indexes.push_back(source.columnIndex(column));
    const int all = int(source.rows.size());
    ImportBatch batch(conn);
    QStringList texts;
    for (int i = 0; i < all; ++i) {
        if (cancel && cancel->load())
            return batch.finish(), ImportOutcome::Cancelled;
        const QVariantList& row = source.rows[size_t(i)];
        ++counters.total;
        texts.clear();
        bool complete = true;
        for (int index : indexes) {
            texts << sourceText(row.value(index));
            complete = complete && !texts.back().isEmpty();
        }
        if (complete) {
            importRow(row, texts);
        } else {
            ++counters.corrupt;
            log.add(QStringLiteral("Поврежденные данные"));
            log.addRowDump(source, row);
        }
        batch.rowDone();
        if (observer)
            observer->rowDone(i + 1, all, counters);
    }
    batch.finish();
    return ImportOutcome::Finished;
}
