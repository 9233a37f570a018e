/*
 * Shows the conversion of the delivered database in a progress dialog that cannot be cancelled and
 * that starts at most once. The Worker runs convertDeliveredDatabase. Its progress callbacks run
 * on the worker thread and are posted back to the user-interface thread, where showProgress
 * updates the label and bar and emits progressShown. The worker's finished signal sets m_finished
 * and emits conversionFinished. run combines start with a local loop that waits for that signal,
 * then reports m_failure.
 */
#include "ConversionWindow.h"

#include "catalogue/DatabaseConversion.h"
#include "platform/desktop/Prompts.h"

#include <QCloseEvent>
#include <QEventLoop>

namespace {

const QString kCaption = QStringLiteral("Преобразование базы данных…");

} // namespace

ConversionWindow::ConversionWindow(const QString& home, QWidget* parent)
    : QProgressDialog(parent), m_home(home) {
    setObjectName(QStringLiteral("ConversionWindow"));
    setWindowTitle(QStringLiteral("Velotrix"));
    // Not modal: it repaints from our own event loop, not from setValue().
    setWindowModality(Qt::NonModal);
    setCancelButton(nullptr);
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    setMinimumWidth(420);
    // A busy indicator until the first report that comes with a total.
    setRange(0, 0);
    setLabelText(kCaption);
    connect(&m_worker, &Worker::finished, this, &ConversionWindow::finish);
}

ConversionWindow::~ConversionWindow() = default;

void ConversionWindow::start() {
    if (m_started)
        return;
    m_started = true;
    show();
    const QString home = m_home;
    // m_failure is written on the worker thread and read only after the worker has finished.
    m_worker.start([this, home](WorkerContext& context) {
        try {
            convertDeliveredDatabase(home, [this, &context](const QString& table, qint64 done, qint64 total) {
                context.post([this, table, done, total] { showProgress(table, done, total); });
            });
        } catch (const ConversionError& e) {
            m_failure = e.message();
        } catch (const std::exception& e) {
            m_failure =
                QStringLiteral("Не удалось преобразовать базу данных: ") + QString::fromUtf8(e.what());
        }
    });
}

bool ConversionWindow::run() {
    start();
    // Skips the wait when the conversion has already ended. Otherwise a local loop runs until
    // conversionFinished.
    if (!m_finished) {
        QEventLoop loop;
        connect(this, &ConversionWindow::conversionFinished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    hide();
    if (!m_failure.isEmpty())
        Prompts::instance().error(m_failure, QStringLiteral("Ошибка"));
    return m_failure.isEmpty();
}

// Empty, so Esc does not close the dialog.
void ConversionWindow::reject() {}

void ConversionWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void ConversionWindow::showProgress(const QString& table, qint64 done, qint64 total) {
    const QString text = kCaption + QLatin1Char('\n') + conversionStepText(table, done, total);
    setLabelText(text);
    if (total > 0) {
        setRange(0, 1000);
        // The value is scaled to 0..1000 so that 64-bit counts fit in an int. For example, 250 of
        // 1000 rows gives 250, and 3 of 7 gives 428.
        setValue(int(done * 1000 / total));
    } else {
        setRange(0, 0);
    }
    Q_EMIT progressShown(text);
}

void ConversionWindow::finish() {
    m_finished = true;
    Q_EMIT conversionFinished(m_failure.isEmpty());
}
