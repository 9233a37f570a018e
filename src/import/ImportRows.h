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
// the columns' texts in the order given. Counters need total and corrupt. When source holds one batch of a
// streamed table, first is the number of rows before it and all the table's rows (-1: source's rows).
template <typename Counters, typename ImportRow>
ImportOutcome importTextRows(db::Connection& conn, const SourceTable& source, const QStringList& columns,
                             ImportLog& log, Counters& counters, ImportObserver<Counters>* observer,
                             const CancelFlag* cancel, ImportRow importRow, int first = 0, int all = -1) {
    std::vector<int> indexes;
    for (const QString& column : columns)
        indexes.push_back(source.columnIndex(column));
    const int count = int(source.rows.size());
    if (all < 0)
        all = first + count;
    ImportBatch batch(conn);
    QStringList texts;
    for (int i = 0; i < count; ++i) {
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
            observer->rowDone(first + i + 1, std::max(all, first + i + 1), counters);
    }
    batch.finish();
    return ImportOutcome::Finished;
}

// Streams table of file through an import that reads its rows from window (a SourceTable it holds by
// reference): the layout is checked as soon as the columns are known, then each batch is imported as it
// arrives, so memory stays bounded. Import needs checkFormat() and runRows(first, all, observer, cancel).
// Rows are written as they come, like those of a cancelled run; a table the file holds only in part (or
// cannot read) ends as Failed with the reader's message in error after the rows given were written.
template <typename Import, typename Counters>
ImportOutcome importStreamed(SourceDatabase& file, const QString& table, SourceTable& window, Import& import,
                             ImportObserver<Counters>* observer, const CancelFlag* cancel, QString& error) {
    struct Stop {};
    ImportOutcome outcome = ImportOutcome::Finished;
    qint64 first = 0;
    qint64 all = -1;
    window.name = table;
    try {
        file.readRows(table, {[&](const QStringList& columns, qint64 expectedRows) {
                                  window.columns = columns;
                                  all = expectedRows;
                                  if (!import.checkFormat()) {
                                      outcome = ImportOutcome::BadFormat;
                                      throw Stop{};
                                  }
                              },
                              [&](std::vector<QVariantList>& batch) {
                                  window.rows.swap(batch);
                                  const qint64 count = qint64(window.rows.size());
                                  const ImportOutcome done = import.runRows(
                                      int(first), int(std::max(all, first + count)), observer, cancel);
                                  first += count;
                                  window.rows.clear();
                                  if (done != ImportOutcome::Finished) {
                                      outcome = done;
                                      throw Stop{};
                                  }
                              }});
    } catch (const Stop&) {
    } catch (const SourceError& e) {
        error = e.message();
        outcome = ImportOutcome::Failed;
    }
    return outcome;
}

// A whole streamed import run (see importStreamed and runImport): the file's warnings and a read failure go
// into the log, and the failure also into the report.
template <typename Import, typename Counters>
ImportReport<Counters> runStreamedImport(const LoggedRun& where, SourceDatabase& file, const QString& table,
                                         ImportObserver<Counters>* observer, const CancelFlag* cancel) {
    QString readError;
    QStringList columns;
    ImportReport<Counters> report =
        runImport<Counters>(where, [&](db::Connection& conn, ImportLog& log, Counters& counters) {
            SourceTable window;
            Import import(conn, window, log);
            const ImportOutcome outcome =
                importStreamed(file, table, window, import, observer, cancel, readError);
            if (outcome == ImportOutcome::BadFormat)
                columns = window.columns;
            for (const QString& warning : file.warnings())
                log.add(warning);
            if (!readError.isEmpty())
                log.add(readError);
            counters = import.counters();
            return outcome;
        });
    if (!readError.isEmpty())
        report.error = report.readError = readError;
    report.sourceColumns = columns;
    return report;
}
