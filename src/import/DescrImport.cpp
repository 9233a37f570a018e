/*
 * Imports producers and descriptions from a three-column table. For each row, importRow reopens
 * two filtered queries on the producer name and the description text, and lets addProducer and
 * addDescription find or add the row, counting only additions. The producer step's id is passed to
 * the description step. A failure in either step is logged with the row and stops neither the
 * other step nor the run. run checks the exact layout first, runRows serves streamed batches, and
 * both go through importTextRows with the columns number, producer, description.
 */
#include "DescrImport.h"

#include "ImportRows.h"

#include "crossref/CrossReferenceWrites.h"
#include "platform/db/Query.h"
#include "platform/mdb/SourceDatabase.h"

namespace {

const QString kNumber = QStringLiteral("number");
const QString kProducer = QStringLiteral("producer");
const QString kDescription = QStringLiteral("description");

} // namespace

QString descrLayoutText(const QStringList& found) {
    return wrongLayoutText(QStringLiteral("Неправельный формат таблицы!"),
                           QStringLiteral("Нужны ровно 3 столбца: ") +
                               QStringList{kNumber, kProducer, kDescription}.join(QStringLiteral(", ")) +
                               QLatin1Char('.'),
                           found);
}

// The snapshots hold only the rows of the name being added, found by the catalogue's text comparison,
// so that reopening one after an insert does not read the whole table again.
DescrImport::DescrImport(db::Connection& catalogue, const SourceTable& source, ImportLog& log)
    : m_conn(catalogue), m_source(source), m_log(log),
      m_producers(std::make_unique<db::Query>(
          catalogue, QStringLiteral("select id, name from producers where name = :NAME ORDER BY name"))),
      m_descriptions(std::make_unique<db::Query>(
          catalogue, QStringLiteral("select id, descr from descrs where descr = :DESCR order by descr"))) {}

// Defaulted here, where db::Query is a complete type, as destroying the std::unique_ptr members
// requires.
DescrImport::~DescrImport() = default;

bool DescrImport::checkFormat() {
    return hasExactColumns(m_source, {kNumber, kProducer, kDescription}, m_log);
}

ImportOutcome DescrImport::run(DescrImportObserver* observer, const CancelFlag* cancel) {
    if (!checkFormat())
        return ImportOutcome::BadFormat;
    // t follows the column list, so t[1] is the producer and t[2] the description.
    return importTextRows(
        m_conn, m_source, {kNumber, kProducer, kDescription}, m_log, m_counters, observer, cancel,
        [this](const QVariantList& row, const QStringList& t) { importRow(row, t[1], t[2]); });
}

ImportOutcome DescrImport::runRows(int first, int all, DescrImportObserver* observer,
                                   const CancelFlag* cancel) {
    return importTextRows(
        m_conn, m_source, {kNumber, kProducer, kDescription}, m_log, m_counters, observer, cancel,
        [this](const QVariantList& row, const QStringList& t) { importRow(row, t[1], t[2]); }, first, all);
}

void DescrImport::importRow(const QVariantList& row, const QString& producer, const QString& description) {
    int id = 0;
    try {
        // Closing before rebinding lets each row reopen the query holding only that producer's
        // rows, and addProducer receives that query.
        m_producers->close();
        m_producers->setParam(QStringLiteral("NAME"), producer);
        m_producers->open();
        // Only a result of 2 counts as a new producer.
        if (addProducer(*m_producers, m_conn, producer, id, QString()) == 2)
            ++m_counters.producers;
    } catch (const db::Error& e) {
        // A producer failure is not counted; the description step still runs with whatever value
        // id holds.
        m_log.add(QStringLiteral("\rОшибка добавления Производителя "));
        m_log.add(e.message());
        m_log.addRowDump(m_source, row);
    }
    try {
        m_descriptions->close();
        m_descriptions->setParam(QStringLiteral("DESCR"), description);
        m_descriptions->open();
        // The id from the producer step is passed on with kNewDescriptionCategory, and a result of
        // 2 counts as a new description.
        if (addDescription(*m_descriptions, m_conn, kNewDescriptionCategory, id, description) == 2)
            ++m_counters.descriptions;
    } catch (const db::Error& e) {
        m_log.add(QStringLiteral("\rОшибка добавления Описания "));
        m_log.add(e.message());
        m_log.addRowDump(m_source, row);
    }
}

DescrImportReport runDescrImport(const QString& catalogueFile, const QString& logFolder,
                                 const SourceTable& source, DescrImportObserver* observer,
                                 const CancelFlag* cancel) {
    return runImport<DescrImportCounters>(
        {catalogueFile, logFolder, QStringLiteral("ImportDescr.log")},
        [&](db::Connection& conn, ImportLog& log, DescrImportCounters& counters) {
            DescrImport import(conn, source, log);
            const ImportOutcome outcome = import.run(observer, cancel);
            // The counters are copied out after run, whatever its outcome.
            counters = import.counters();
            return outcome;
        });
}

DescrImportReport runStreamedDescrImport(const QString& catalogueFile, const QString& logFolder,
                                         SourceDatabase& file, const QString& table,
                                         DescrImportObserver* observer, const CancelFlag* cancel) {
    // The log name ImportDescr.log is the same one runDescrImport uses.
    return runStreamedImport<DescrImport>(
        LoggedRun{catalogueFile, logFolder, QStringLiteral("ImportDescr.log")}, file, table, observer,
        cancel);
}
