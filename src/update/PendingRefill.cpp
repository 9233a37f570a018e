/*
 * Records in UPDPENDING which refill files still have to be applied. read() loads the names an
 * earlier pass left, markAll() inserts one name per refill file, and done() deletes a file's name
 * once its step has applied it.
 */
#include "PendingRefill.h"

#include "platform/db/BoundStatement.h"
#include "platform/db/Query.h"

void PendingRefill::read() {
    db::Query pending(m_conn, QStringLiteral("SELECT FNAME from UPDPENDING"));
    pending.open();
    for (; !pending.eof(); pending.next())
        m_pending.insert(pending.field(0).asString());
}

void PendingRefill::markAll() {
    db::BoundStatement insert(m_conn,
                              QStringLiteral("INSERT OR IGNORE INTO UPDPENDING(FNAME) VALUES(:FNAME)"));
    for (const UpdateFile& f : m_settings.files()) {
        // Only the prices, promotions, special-price and remains kinds are marked. INSERT OR
        // IGNORE keeps a name that is already pending as a single row.
        if (f.kind != UpdateKind::Prices && f.kind != UpdateKind::Promotions &&
            f.kind != UpdateKind::SpecialPrices && f.kind != UpdateKind::Remains)
            continue;
        const QByteArray fname = f.fileName.toUtf8();
        if (!insert.text(":FNAME", {fname.constData(), size_t(fname.size())}).run())
            throw db::Error(QStringLiteral("cannot mark %1 for refilling").arg(f.fileName));
    }
}

void PendingRefill::done(const QString& fileName) {
    // Without a goods reload in this pass, only names read as left pending can have a row, so the
    // delete is skipped for every other file.
    if (!m_goodsReloaded && !m_pending.contains(fileName))
        return;
    const QByteArray fname = fileName.toUtf8();
    db::BoundStatement done(m_conn, QStringLiteral("DELETE FROM UPDPENDING WHERE FNAME=:FNAME"));
    done.text(":FNAME", {fname.constData(), size_t(fname.size())}).run();
}
