/*
 * Runs one update pass: run() reads UPDFILES into m_updfiles, counts the lines of all files for
 * overall progress, then builds a step for each present file in applyOrder and passes it to
 * applyLines or applyPreparedLines. Both hand runStep a start function that turns the read text
 * into a closure for one line. runStep skips a file whose recorded stamp is unchanged; otherwise
 * it opens a transaction, loads the step and runs the closure over every line. endStep then
 * reports errors, records the file's stamp and commits or rolls back. Whether the goods step
 * committed is passed to the later steps and to m_refill.
 */
#include "UpdatePass.h"

#include "CategoryTreeStep.h"
#include "DiscountGroupsStep.h"
#include "GoodsStep.h"
#include "IndividualPricesStep.h"
#include "PreparedLines.h"
#include "PricesStep.h"
#include "PromotionsStep.h"
#include "RemainsStep.h"
#include "platform/db/BoundStatement.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <string>

// Forwards only a changed value, so a file of 1000 lines signals at most 100 percents instead of
// 1000.
void UpdatePass::setCurr(int percent) {
    if (percent != m_curr) {
        m_curr = percent;
        m_progress.setFilePercent(percent);
    }
}

// Capped at 100, whatever the files' shares add up to.
void UpdatePass::setAll(int percent) {
    percent = std::min(percent, 100);
    if (percent != m_all) {
        m_all = percent;
        m_progress.setPassPercent(percent);
    }
}

// A name with no row, or a NULL FDATE, counts as unchanged only for stamp 0. Text that does not
// parse as an integer always counts as changed. For example, FDATE " 123 " with stamp 123 is
// unchanged, because it is trimmed first.
bool UpdatePass::stampChanged(const QString& name, qint32 stamp) const {
    const QVariant fdate = m_updfiles.value(name);
    if (fdate.isNull())
        return stamp != 0;
    bool ok = false;
    const qint64 value = fdate.toString().trimmed().toLongLong(&ok);
    return !ok || value != stamp;
}

// Updates or inserts depending on whether UPDFILES held the name when the pass started. It runs
// inside the step's transaction, so the record commits or rolls back with the step's work.
void UpdatePass::bookkeeping(const QString& name, const QString& path) {
    const qint32 stamp = localFileDate(path);
    const QByteArray fname = name.toUtf8();
    if (m_updfiles.contains(name)) {
        db::BoundStatement update(m_conn,
                                  QStringLiteral("UPDATE UPDFILES SET FDATE=:FDATE WHERE FNAME=:FNAME"));
        update.integer(":FDATE", stamp).text(":FNAME", {fname.constData(), size_t(fname.size())}).run();
    } else {
        db::BoundStatement insert(
            m_conn, QStringLiteral("INSERT INTO UPDFILES(FNAME, FDATE) VALUES(:FNAME, :FDATE)"));
        insert.text(":FNAME", {fname.constData(), size_t(fname.size())}).integer(":FDATE", stamp).run();
    }
    m_refill.done(name);
}

template <typename Step>
bool UpdatePass::applyLines(UpdateFileOutcome& out, const QString& path, Step& step) {
    // Each text gets its own closure; the number buffer lives in the closure and is reused by
    // every prefetch.
    auto start = [&](const UpdateText& text) {
        return [&, number = std::string()](int i) mutable {
            constexpr int kAhead = 8;
            const ItemSnapshot* items = step.items();
            if (items && i + kAhead < text.lineCount())
                prefetchNumber(*items, text.line(i + kAhead), number);
            m_fields.split(text.line(i));
            // A line with a field count the step rejects is counted as skipped and never applied.
            if (!step.accepts(m_fields.count())) {
                ++out.skipped;
                return;
            }
            ++out.used;
            step.apply(m_fields, i);
        };
    };
    return runStep(out, path, step, start);
}

template <typename Step>
bool UpdatePass::applyPreparedLines(UpdateFileOutcome& out, const QString& path, Step& step) {
    using Prepared = typename Step::Prepared;
    auto accepts = [&step](int count) { return step.accepts(count); };
    auto prepare = [&step](LineFields& fields, int index) { return step.prepare(fields, index); };
    auto start = [&](const UpdateText& text) {
        // Owned by the line work, which goes before the text that the worker reads.
        return [&, prepared = std::make_unique<PreparedLines<Prepared>>(text, step.items(), accepts,
                                                                        prepare)](int i) {
            // The slot holds the acceptance and prepare() result for line i; checkPrepared runs
            // before apply uses its value.
            auto& slot = prepared->take(i);
            if (!slot.accepted) {
                ++out.skipped;
                return;
            }
            ++out.used;
            prepared->checkPrepared(i);
            step.apply(slot.value, LineSource(text, i, m_fields));
        };
    };
    return runStep(out, path, step, start);
}

template <typename Step, typename Start>
bool UpdatePass::runStep(UpdateFileOutcome& out, const QString& path, Step& step, Start start) {
    const StepRules rules = step.rules();
    UpdateText text;
    QString readError;
    if (!readUpdateText(path, &text, &readError))
        throw UpdateError(readError);
    const int n = text.lineCount();
    out.lines = n;
    const QString& name = out.file.fileName;

    const bool known = m_updfiles.contains(name);
    // A recorded file with the same stamp is skipped unless goods were reloaded or a refill is
    // pending. Its lines still advance overall progress: 200 lines of m_total 1000 add 20.
    if (known && !stampChanged(name, localFileDate(path)) && !rules.goodsReloaded &&
        !m_refill.leftPending(name)) {
        if (m_total > 0)
            setAll(m_all + int(qint64(n) * 100 / m_total));
        return false;
    }

    // Committed whatever happens inside the step; only a failure that stops the pass rolls it back. The
    // snapshots are read inside it, so no other writer changes the tables under them.
    m_bulkIndex.reset();
    db::Transaction transaction(m_conn);
    step.load();
    m_progress.setStageText(out.file.applyCaption, false);
    try {
        auto lineWork = start(text);
        step.prelude();
        const int startAll = m_all;
        for (int i = 0; i < n; ++i) {
            // Line i of n gives (i+1)*100/n. An empty file never enters the loop, so there is no
            // division by zero.
            setCurr(int(qint64(i + 1) * 100 / n));
            if (m_total > 0)
                setAll(startAll + int(qint64(i + 1) * 100 / m_total));
            lineWork(i);
        }
    } catch (const StepError& e) {
        out.error = e.message();
    } catch (const db::Error& e) {
        out.error = e.message();
    }
    // finish() is called only for steps that declare it, and only while the transaction is still
    // open. Its error never replaces an earlier one.
    if constexpr (requires { step.finish(); }) {
        if (m_conn.inTransaction()) {
            try {
                step.finish();
            } catch (const db::Error& e) {
                if (out.error.isEmpty())
                    out.error = e.message();
            }
        }
    }
    out.applied = true;
    return endStep(out, path, rules, transaction);
}

bool UpdatePass::endStep(UpdateFileOutcome& out, const QString& path, const StepRules& rules,
                         db::Transaction& transaction) {
    const QString& name = out.file.fileName;
    // For a step that empties its table, a file with no accepted line would leave the table empty,
    // so the step rolls back instead.
    if (out.error.isEmpty() && rules.needsUsableLine && out.used == 0) {
        // Nothing to fill the emptied table with: it stays as it was and the file is not recorded.
        out.error = noUsableLine(name);
        m_progress.showError(out.error, out.file.errorCaption);
        m_bulkIndex.reset();
        transaction.rollback();
        return false;
    }
    if (!out.error.isEmpty())
        m_progress.showError(out.error, out.file.errorCaption);

    // A failure of the database itself may have ended the transaction: then nothing of the step stays and
    // the file must not count as applied.
    if (!m_conn.inTransaction())
        return false;
    try {
        bookkeeping(name, path);
    } catch (const db::Error& e) {
        if (out.error.isEmpty()) {
            out.error = e.message();
            m_progress.showError(out.error, out.file.errorCaption);
        }
    }
    // A failing bookkeeping statement may itself have ended the transaction.
    if (!m_conn.inTransaction()) {
        m_bulkIndex.reset();
        return false;
    }
    // The bulk number index is rebuilt inside the transaction, just before the commit.
    if (m_bulkIndex) {
        m_bulkIndex->finish();
        m_bulkIndex.reset();
    }
    transaction.commit();
    return true;
}

UpdateReport UpdatePass::run() {
    UpdateReport report;
    const QString folder = m_settings.updateFolder();
    const std::vector<UpdateFile> files = m_settings.files();
    try {
        {
            // Only the first row of each FNAME is kept, as the lookup map for stampChanged and
            // bookkeeping.
            db::Query snapshot(m_conn, QStringLiteral("SELECT FNAME, FDATE from UPDFILES"));
            snapshot.open();
            for (; !snapshot.eof(); snapshot.next()) {
                const QString name = snapshot.field(0).asString();
                if (!m_updfiles.contains(name))
                    m_updfiles.insert(name, snapshot.field(1).value());
            }
        }
        m_refill.read();
        m_total = 0;
        for (const UpdateFile& f : files)
            m_total += countLines(folder + f.fileName);
        m_progress.setStageText(QStringLiteral("Обновление базы данных"), false);
        bool goodsReloaded = false;

        std::vector<UpdateFile> ordered = files;
        // std::sort is not stable, so files with equal applyOrder may run in either order.
        std::sort(ordered.begin(), ordered.end(),
                  [](const UpdateFile& a, const UpdateFile& b) { return a.applyOrder < b.applyOrder; });
        for (const UpdateFile& f : ordered) {
            UpdateFileOutcome& out = report.files.emplace_back();
            out.file = f;
            const QString path = folder + f.fileName;
            // A missing file still gets an outcome, with present false, but no step.
            out.present = QFileInfo(path).isFile();
            if (!out.present)
                continue;
            switch (f.kind) {
            case UpdateKind::DiscountGroups: {
                DiscountGroupsStep step(m_context, out);
                applyLines(out, path, step);
                break;
            }
            case UpdateKind::categoryTree: {
                CategoryTreeStep step(m_context, out);
                applyLines(out, path, step);
                break;
            }
            case UpdateKind::Goods: {
                GoodsStep step(m_context, out, m_bulkIndex, m_refill);
                // goodsReloaded is true only when the goods step committed; steps built after it
                // receive that value.
                goodsReloaded = applyPreparedLines(out, path, step);
                m_refill.setGoodsReloaded(goodsReloaded);
                break;
            }
            case UpdateKind::Prices: {
                PricesStep step(m_context, out, goodsReloaded);
                applyPreparedLines(out, path, step);
                break;
            }
            case UpdateKind::Promotions: {
                PromotionsStep step(m_context, out, goodsReloaded);
                applyLines(out, path, step);
                break;
            }
            case UpdateKind::SpecialPrices: {
                IndividualPricesStep step(m_context, out, goodsReloaded);
                applyLines(out, path, step);
                break;
            }
            case UpdateKind::Remains: {
                RemainsStep step(m_context, out, goodsReloaded);
                applyLines(out, path, step);
                break;
            }
            }
        }
        report.goodsReloaded = goodsReloaded;
    } catch (const db::Error& e) {
        throw UpdateError(e.message());
    }
    // Both bars are set to 100 at the end, even when skipped files left them lower.
    setCurr(100);
    setAll(100);
    m_progress.setStageText(QStringLiteral("Обновление завершенно."), true);
    return report;
}
