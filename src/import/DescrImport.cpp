#include "DescrImport.h"

#include "ImportBatch.h"

#include "crossref/CrossReferenceWrites.h"
#include "platform/db/Query.h"
#include "platform/mdb/SourceDatabase.h"

namespace {

const QString kNumber = QStringLiteral("number");
const QString kProducer = QStringLiteral("producer");
const QString kDescription = QStringLiteral("description");

} // namespace

// The snapshots hold only the rows of the name being added, found by the catalogue's text comparison,
// so that reopening one after an insert does not read the whole table again.
DescrImport::DescrImport(db::Connection& catalogue, const SourceTable& source, ImportLog& log)
    : m_conn(catalogue), m_source(source), m_log(log),
      m_producers(std::make_unique<db::Query>(
          catalogue, QStringLiteral("select id, name from producers where name = :NAME ORDER BY name"))),
      m_descriptions(std::make_unique<db::Query>(
          catalogue, QStringLiteral("select id, descr from descrs where descr = :DESCR order by descr"))) {}

DescrImport::~DescrImport() = default;

bool DescrImport::checkFormat() {
    const QString prefix = QStringLiteral("Неверный формат таблицы - ");
    if (m_source.columns.size() != 3) {
        m_log.add(prefix + QStringLiteral("Количество полей не совпадает, должно быть 3"));
        return false;
    }
    for (const QString& column : {kNumber, kProducer, kDescription}) {
        if (m_source.columnIndex(column) < 0) {
            m_log.add(prefix + column);
            return false;
        }
    }
    return true;
}

ImportOutcome DescrImport::run(DescrImportObserver* observer, const CancelFlag* cancel) {
    if (!checkFormat())
        return ImportOutcome::BadFormat;
    const int numberColumn = m_source.columnIndex(kNumber);
    const int producerColumn = m_source.columnIndex(kProducer);
    const int descriptionColumn = m_source.columnIndex(kDescription);
    const int all = int(m_source.rows.size());
    ImportBatch batch(m_conn);
    for (int i = 0; i < all; ++i) {
        if (cancel && cancel->load())
            return batch.finish(), ImportOutcome::Cancelled;
        const QVariantList& row = m_source.rows[size_t(i)];
        ++m_counters.total;
        const QString number = sourceText(row.value(numberColumn));
        const QString producer = sourceText(row.value(producerColumn));
        const QString description = sourceText(row.value(descriptionColumn));
        if (number.isEmpty() || producer.isEmpty() || description.isEmpty()) {
            ++m_counters.corrupt;
            m_log.add(QStringLiteral("Поврежденные данные"));
            m_log.addRowDump(m_source, row);
        } else {
            importRow(row, producer, description);
        }
        batch.rowDone();
        if (observer)
            observer->rowDone(i + 1, all, m_counters);
    }
    batch.finish();
    return ImportOutcome::Finished;
}

void DescrImport::importRow(const QVariantList& row, const QString& producer, const QString& description) {
    int id = 0;
    try {
        m_producers->close();
        m_producers->setParam(QStringLiteral("NAME"), producer);
        m_producers->open();
        if (addProducer(*m_producers, m_conn, producer, id, QString()) == 2)
            ++m_counters.producers;
    } catch (const db::Error& e) {
        m_log.add(QStringLiteral("\rОшибка добавления Производителя "));
        m_log.add(e.message());
        m_log.addRowDump(m_source, row);
    }
    try {
        m_descriptions->close();
        m_descriptions->setParam(QStringLiteral("DESCR"), description);
        m_descriptions->open();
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
            counters = import.counters();
            return outcome;
        });
}
