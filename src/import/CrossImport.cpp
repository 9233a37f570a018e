/*
 * Imports cross-reference pairs. addItem finds or adds each of a row's two part numbers as an
 * item, then addAnalogPair links the two ids. Every failure counts as skipped and is written to
 * the log with a dump of the row. run checks the exact four-column layout first, while runRows
 * serves streamed batches. Both hand importTextRows the column names in the order number1,
 * producer1, number2, producer2, and the text values come back in that order as t[0] to t[3].
 */
#include "CrossImport.h"

#include "ImportRows.h"

#include "crossref/CrossReferenceWrites.h"
#include "platform/db/Connection.h"
#include "platform/mdb/SourceDatabase.h"

namespace {

const QString kNumber1 = QStringLiteral("number1");
const QString kProducer1 = QStringLiteral("producer1");
const QString kNumber2 = QStringLiteral("number2");
const QString kProducer2 = QStringLiteral("producer2");

} // namespace

QString crossLayoutText(const QStringList& found) {
    // The needed columns are listed as "number1, producer1, number2, producer2.".
    return wrongLayoutText(
        QStringLiteral("Неправельный формат таблицы!"),
        QStringLiteral("Нужны ровно 4 столбца: ") +
            QStringList{kNumber1, kProducer1, kNumber2, kProducer2}.join(QStringLiteral(", ")) +
            QLatin1Char('.'),
        found);
}

CrossImport::CrossImport(db::Connection& catalogue, const SourceTable& source, ImportLog& log)
    : m_conn(catalogue), m_source(source), m_log(log) {}

bool CrossImport::checkFormat() {
    return hasExactColumns(m_source, {kNumber1, kNumber2, kProducer1, kProducer2}, m_log);
}

ImportOutcome CrossImport::run(CrossImportObserver* observer, const CancelFlag* cancel) {
    if (!checkFormat())
        return ImportOutcome::BadFormat;
    return importTextRows(
        m_conn, m_source, {kNumber1, kProducer1, kNumber2, kProducer2}, m_log, m_counters, observer, cancel,
        [this](const QVariantList& row, const QStringList& t) { importRow(row, t[0], t[1], t[2], t[3]); });
}

ImportOutcome CrossImport::runRows(int first, int all, CrossImportObserver* observer,
                                   const CancelFlag* cancel) {
    return importTextRows(
        m_conn, m_source, {kNumber1, kProducer1, kNumber2, kProducer2}, m_log, m_counters, observer, cancel,
        [this](const QVariantList& row, const QStringList& t) { importRow(row, t[0], t[1], t[2], t[3]); },
        first, all);
}

int CrossImport::addOneItem(const QVariantList& row, const QString& producer, const QString& number,
                            const char* which) {
    // A return of 0 marks a failed item, and importRow takes it as the signal to skip the pair.
    int id = 0;
    try {
        // Only a result of 2 is counted as a new item.
        if (addItem(m_conn, producer, number, id) == 2)
            ++m_counters.items;
    } catch (const db::Error& e) {
        // id is forced back to 0 so that a throwing call always reports failure.
        id = 0;
        ++m_counters.skipped;
        m_log.add(QStringLiteral("\rОшибка добавления Позиции ") + QLatin1String(which));
        m_log.add(e.message());
        m_log.addRowDump(m_source, row);
    }
    return id;
}

void CrossImport::importRow(const QVariantList& row, const QString& number1, const QString& producer1,
                            const QString& number2, const QString& producer2) {
    // Both items are tried even when the first fails, so a row whose two items both fail adds two
    // to skipped.
    const int id1 = addOneItem(row, producer1, number1, "num1");
    const int id2 = addOneItem(row, producer2, number2, "num2");
    if (id1 == 0 || id2 == 0)
        return;
    int pairId = 0;
    int result = 0;
    try {
        // result is read only when no exception was thrown; a throw logs the row and ends it.
        result = addAnalogPair(m_conn, id1, id2, pairId);
    } catch (const db::Error& e) {
        ++m_counters.skipped;
        m_log.add(QStringLiteral("\rОшибка добавления Кроссировки "));
        m_log.add(e.message());
        m_log.addRowDump(m_source, row);
        return;
    }
    // Going by the log texts, 1 means the pair already exists in either orientation and 2 that it
    // was added; any other value is logged as both numbers giving the same item.
    switch (result) {
    case 1:
        ++m_counters.skipped;
        m_log.add(
            QStringLiteral("\rОшибка добавления Кроссировки - Такая кроссировка уже присутствует в виде"));
        m_log.add(QStringLiteral("\t id1 = ") + number1);
        m_log.add(QStringLiteral("\t id2 = ") + number2);
        m_log.add(QStringLiteral("\t    ИЛИ     "));
        m_log.add(QStringLiteral("\t id1 = ") + number2);
        m_log.add(QStringLiteral("\t id2 = ") + number1);
        m_log.add(QStringLiteral("Данные по записи:"));
        m_log.addRowDump(m_source, row);
        break;
    case 2:
        ++m_counters.pairs;
        break;
    default:
        ++m_counters.skipped;
        m_log.add(QStringLiteral("\rОшибка добавления Кроссировки - id1 = id2"));
        m_log.addRowDump(m_source, row);
        break;
    }
}

CrossImportReport runCrossImport(const QString& catalogueFile, const QString& logFolder,
                                 const SourceTable& source, CrossImportObserver* observer,
                                 const CancelFlag* cancel) {
    // The counters are copied out after run, so the report carries the totals of a cancelled or
    // failed run too.
    return runImport<CrossImportCounters>(
        {catalogueFile, logFolder, QStringLiteral("ImportCross.log")},
        [&](db::Connection& conn, ImportLog& log, CrossImportCounters& counters) {
            CrossImport import(conn, source, log);
            const ImportOutcome outcome = import.run(observer, cancel);
            counters = import.counters();
            return outcome;
        });
}

CrossImportReport runStreamedCrossImport(const QString& catalogueFile, const QString& logFolder,
                                         SourceDatabase& file, const QString& table,
                                         CrossImportObserver* observer, const CancelFlag* cancel) {
    // LoggedRun carries the same log name as runCrossImport, so both runs write a file of the same
    // name in logFolder.
    return runStreamedImport<CrossImport>(
        LoggedRun{catalogueFile, logFolder, QStringLiteral("ImportCross.log")}, file, table, observer,
        cancel);
}
