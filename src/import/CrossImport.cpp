#include "CrossImport.h"

#include "ImportBatch.h"

#include "crossref/CrossReferenceWrites.h"
#include "platform/db/Connection.h"
#include "platform/mdb/SourceDatabase.h"

namespace {

const QString kNumber1 = QStringLiteral("number1");
const QString kProducer1 = QStringLiteral("producer1");
const QString kNumber2 = QStringLiteral("number2");
const QString kProducer2 = QStringLiteral("producer2");

} // namespace

CrossImport::CrossImport(db::Connection& catalogue, const SourceTable& source, ImportLog& log)
    : m_conn(catalogue), m_source(source), m_log(log) {}

bool CrossImport::checkFormat() {
    const QString prefix = QStringLiteral("Неверный формат таблицы - ");
    if (m_source.columns.size() != 4) {
        m_log.add(prefix + QStringLiteral("Количество полей не совпадает, должно быть 4"));
        return false;
    }
    for (const QString& column : {kNumber1, kNumber2, kProducer1, kProducer2}) {
        if (m_source.columnIndex(column) < 0) {
            m_log.add(prefix + column);
            return false;
        }
    }
    return true;
}

ImportOutcome CrossImport::run(CrossImportObserver* observer, const CancelFlag* cancel) {
    if (!checkFormat())
        return ImportOutcome::BadFormat;
    const int n1 = m_source.columnIndex(kNumber1);
    const int p1 = m_source.columnIndex(kProducer1);
    const int n2 = m_source.columnIndex(kNumber2);
    const int p2 = m_source.columnIndex(kProducer2);
    const int all = int(m_source.rows.size());
    ImportBatch batch(m_conn);
    for (int i = 0; i < all; ++i) {
        if (cancel && cancel->load())
            return batch.finish(), ImportOutcome::Cancelled;
        const QVariantList& row = m_source.rows[size_t(i)];
        ++m_counters.total;
        const QString number1 = sourceText(row.value(n1));
        const QString producer1 = sourceText(row.value(p1));
        const QString number2 = sourceText(row.value(n2));
        const QString producer2 = sourceText(row.value(p2));
        if (number1.isEmpty() || producer1.isEmpty() || number2.isEmpty() || producer2.isEmpty()) {
            ++m_counters.corrupt;
            m_log.add(QStringLiteral("Поврежденные данные"));
            m_log.addRowDump(m_source, row);
        } else {
            importRow(row, number1, producer1, number2, producer2);
        }
        batch.rowDone();
        if (observer)
            observer->rowDone(i + 1, all, m_counters);
    }
    batch.finish();
    return ImportOutcome::Finished;
}

int CrossImport::addOneItem(const QVariantList& row, const QString& producer, const QString& number,
                            const char* which) {
    int id = 0;
    try {
        if (addItem(m_conn, producer, number, id) == 2)
            ++m_counters.items;
    } catch (const db::Error& e) {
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
    const int id1 = addOneItem(row, producer1, number1, "num1");
    const int id2 = addOneItem(row, producer2, number2, "num2");
    if (id1 == 0 || id2 == 0)
        return;
    int pairId = 0;
    int result = 0;
    try {
        result = addAnalogPair(m_conn, id1, id2, pairId);
    } catch (const db::Error& e) {
        ++m_counters.skipped;
        m_log.add(QStringLiteral("\rОшибка добавления Кроссировки "));
        m_log.add(e.message());
        m_log.addRowDump(m_source, row);
        return;
    }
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
    return runImport<CrossImportCounters>(
        {catalogueFile, logFolder, QStringLiteral("ImportCross.log")},
        [&](db::Connection& conn, ImportLog& log, CrossImportCounters& counters) {
            CrossImport import(conn, source, log);
            const ImportOutcome outcome = import.run(observer, cancel);
            counters = import.counters();
            return outcome;
        });
}
