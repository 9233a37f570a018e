/*
 * A modal window that drives an UpdateRun on a worker thread in two jobs. start runs the listing;
 * listingFinished checks its result and runs download plus apply; runFinished shows the outcome
 * and lets the window close again. The Observer turns each report from the worker into a queued
 * call on the window's thread. While files download, a one-second timer polls the run's progress
 * until setDownloadPercents delivers the final values. Closing by any route is refused while a
 * worker runs or while the close button is disabled.
 */
#include "update/ui/UpdateWindow.h"

#include "catalogue/Catalogue.h"
#include "catalogue/FtpProxy.h"
#include "platform/desktop/Prompts.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// One text serves both as the download label after a failed listing and as the caption of the
// error box.
const QString kConnectionError = QStringLiteral("Ошибка подключения к фтп-серверу");

QProgressBar* percentBar(const QString& name, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFormat(QStringLiteral("%p%"));
    return bar;
}

QLabel* stageLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    // The minimum height is two lines of text, so a wrapped text fits without resizing the label.
    label->setMinimumHeight(label->fontMetrics().height() * 2);
    return label;
}

void setText(QLabel* label, const QString& text, bool bold) {
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    label->setText(text);
}

QString skipReasonText(const UpdateFileOutcome& f) {
    return QStringLiteral("%1: пропущено строк %2 из %3").arg(f.file.fileName).arg(f.skipped).arg(f.lines);
}

} // namespace

// Forwards the run's reports from the worker to the widgets on the window's thread. Error boxes are queued
// too: the worker goes on while the box is open.
class UpdateWindow::Observer : public UpdateRunObserver {
public:
    explicit Observer(UpdateWindow* window) : m_window(window) {}

    void setDownloadText(const QString& text, bool bold) override {
        // Values are captured by copy because the change runs later, on the window's thread.
        post([text, bold](UpdateWindow& w) { w.setDownloadText(text, bold); });
    }
    void setDownloadPercents(int file, int all) override {
        post([file, all](UpdateWindow& w) {
            // Stopping the timer first keeps a later tick from overwriting these final values with
            // polled ones.
            w.m_tick->stop();
            w.m_fileDownload->setValue(file);
            w.m_allDownload->setValue(all);
        });
    }
    void setStageText(const QString& text, bool bold) override {
        post([text, bold](UpdateWindow& w) { w.setApplyText(text, bold); });
    }
    void setFilePercent(int percent) override {
        post([percent](UpdateWindow& w) { w.m_fileApply->setValue(percent); });
    }
    void setPassPercent(int percent) override {
        post([percent](UpdateWindow& w) { w.m_allApply->setValue(percent); });
    }
    void showError(const QString& text, const QString& caption) override {
        // Only the box is queued, so the worker does not wait for the user to close it.
        post([text, caption](UpdateWindow&) { Prompts::instance().error(text, caption); });
    }

private:
    void post(std::function<void(UpdateWindow&)> change) {
        // The window is the context of the queued call, so the change runs on the window's thread;
        // the QPointer copy is what the lambda dereferences.
        QMetaObject::invokeMethod(
            m_window, [w = m_window, change = std::move(change)] { change(*w); }, Qt::QueuedConnection);
    }
    QPointer<UpdateWindow> m_window;
};

std::unique_ptr<UpdateWindow> UpdateWindow::create(Catalogue& catalogue, QWidget* parent) {
    try {
        // updateRunSettings throws ProxySettingsError for unusable stored proxy settings; the user
        // sees the message and no window is made.
        return std::make_unique<UpdateWindow>(catalogue, updateRunSettings(catalogue), parent);
    } catch (const ProxySettingsError& e) {
        Prompts::instance().error(e.message(), QStringLiteral("Ошибка"));
        return nullptr;
    }
}

UpdateWindow::UpdateWindow(Catalogue& catalogue, UpdateRunSettings settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_catalogue(catalogue),
      m_settings(std::move(settings)), m_observer(std::make_unique<Observer>(this)) {
    setObjectName(QStringLiteral("TF_UpdateData"));
    setWindowTitle(QStringLiteral("Обновить данные"));
    setModal(true);

    m_downloadText = stageLabel(QStringLiteral("lbl1"), this);
    m_fileDownload = percentBar(QStringLiteral("RzPSCurrFTP"), this);
    m_allDownload = percentBar(QStringLiteral("RzPSAllFTP"), this);
    m_applyText = stageLabel(QStringLiteral("lbl2"), this);
    m_fileApply = percentBar(QStringLiteral("RzPSCurr"), this);
    m_allApply = percentBar(QStringLiteral("RzPSAll"), this);
    m_time = new QLabel(QStringLiteral("Затрачено времени: 00:00:00"), this);
    m_time->setObjectName(QStringLiteral("lblTime"));
    m_time->hide();
    m_skippedLines = new QLabel(this);
    m_skippedLines->setObjectName(QStringLiteral("lblSkippedLines"));
    m_skippedLines->setWordWrap(true);
    m_skippedLines->hide();

    m_startButton = new QPushButton(QStringLiteral("Обновить данные"), this);
    m_startButton->setObjectName(QStringLiteral("RzBitBtn1"));
    m_startButton->setDefault(true);
    m_closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
    m_closeButton->setObjectName(QStringLiteral("RzBitBtn2"));

    m_tick = new QTimer(this);
    m_tick->setObjectName(QStringLiteral("tmr1"));
    m_tick->setInterval(1000);

    auto* download = new QGroupBox(QStringLiteral("Загрузка с фтп-сервера"), this);
    auto* downloadBars = new QFormLayout;
    downloadBars->addRow(QStringLiteral("Текущий файл:"), m_fileDownload);
    downloadBars->addRow(QStringLiteral("Всего:"), m_allDownload);
    auto* downloadBox = new QVBoxLayout(download);
    downloadBox->addWidget(m_downloadText);
    downloadBox->addLayout(downloadBars);

    auto* apply = new QGroupBox(QStringLiteral("Обновление базы данных"), this);
    auto* applyBars = new QFormLayout;
    applyBars->addRow(QStringLiteral("Текущий файл:"), m_fileApply);
    applyBars->addRow(QStringLiteral("Всего:"), m_allApply);
    m_nothingNew = new QLabel(QStringLiteral("Новых данных нет"), this);
    m_nothingNew->setObjectName(QStringLiteral("lblNothingNew"));
    m_nothingNew->hide();
    auto* applyTexts = new QHBoxLayout;
    applyTexts->addWidget(m_applyText);
    applyTexts->addWidget(m_nothingNew);
    applyTexts->addStretch(1);
    auto* applyBox = new QVBoxLayout(apply);
    applyBox->addLayout(applyTexts);
    applyBox->addLayout(applyBars);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_time);
    buttons->addStretch(1);
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_closeButton);

    auto* root = new QVBoxLayout(this);
    root->addWidget(download);
    root->addWidget(apply);
    root->addWidget(m_skippedLines);
    root->addLayout(buttons);
    setMinimumWidth(480);

    // m_observer is declared before m_run, so it is destroyed after the run that holds a reference
    // to it.
    m_run = std::make_unique<UpdateRun>(m_settings, *m_observer);

    connect(m_startButton, &QPushButton::clicked, this, &UpdateWindow::start);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_tick, &QTimer::timeout, this, &UpdateWindow::tick);
}

// The window cannot close while a worker runs; a worker still going here ends within its time-outs, and
// m_worker waits for it.
UpdateWindow::~UpdateWindow() = default;

bool UpdateWindow::running() const {
    return m_worker.isRunning();
}

void UpdateWindow::reject() {
    // Escape closes the window the same way as "Закрыть", but only when closing is allowed.
    if (m_closeButton->isEnabled() && !running())
        accept();
}

void UpdateWindow::closeEvent(QCloseEvent* event) {
    // A close request from the window system follows the same rule as reject().
    if (!m_closeButton->isEnabled() || running()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void UpdateWindow::setDownloadText(const QString& text, bool bold) {
    setText(m_downloadText, text, bold);
}

void UpdateWindow::setApplyText(const QString& text, bool bold) {
    setText(m_applyText, text, bold);
}

void UpdateWindow::runOnWorker(Worker::Work work) {
    m_worker.start(std::move(work), QStringLiteral("update worker"));
}

void UpdateWindow::start() {
    if (running())
        return;
    // With no host configured, only a warning appears and no worker starts.
    if (m_settings.endpoint.host.isEmpty()) {
        Prompts::instance().warning(ftpNotConfiguredText(m_catalogue.homeFolder()),
                                    QStringLiteral("Обновить данные"));
        return;
    }
    m_startButton->setEnabled(false);
    m_closeButton->setEnabled(false);
    // The wait cursor stays until listingFinished or runFinished resets it.
    m_waitCursor.emplace();
    setDownloadText(QStringLiteral("Подключаюсь к ФТП-серверу..."), false);
    runOnWorker([this](WorkerContext& context) {
        QString error;
        try {
            // The certificate question is set inside the job because it is built from the worker's
            // context; every session opened later in the run asks through it.
            m_run->setCertificateQuestion(
                ftp::questionsThrough(context, m_settings.endpoint).acceptCertificate);
            m_run->listServer();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            // An exception with an empty what() is reported with the general connection error
            // text.
            if (error.isEmpty())
                error = kConnectionError;
        }
        // The result is posted back, so listingFinished runs on the window's thread.
        context.post([this, error] { listingFinished(error); });
    });
}

void UpdateWindow::listingFinished(const QString& error) {
    // The job has already posted its last call; waiting lets the worker finish before the next job
    // starts on the same Worker.
    m_worker.wait();
    if (!error.isEmpty()) {
        m_waitCursor.reset();
        setDownloadText(kConnectionError, false);
        m_startButton->setEnabled(true);
        m_closeButton->setEnabled(true);
        Prompts::instance().error(error, kConnectionError);
        return;
    }
    // Polling starts only once the listing has succeeded and the download job is about to start.
    m_tick->start();
    runOnWorker([this](WorkerContext& context) {
        QString error;
        UpdateReport report;
        try {
            m_run->setCertificateQuestion(
                ftp::questionsThrough(context, m_settings.endpoint).acceptCertificate);
            m_run->download();
            // apply runs only if download returned normally; failures of single files do not
            // prevent it.
            report = m_run->apply();
        } catch (const UpdateError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        context.post([this, error, report] { runFinished(error, report); });
    });
}

void UpdateWindow::runFinished(const QString& error, const UpdateReport& report) {
    m_worker.wait();
    m_tick->stop();
    m_waitCursor.reset();
    // Whatever the pass reached is in the database now: lists and trees are read again when next used.
    m_catalogue.listsDirty = true;
    if (error.isEmpty()) {
        m_time->setText(QStringLiteral("Затрачено времени: ") + timeOfDayText(m_run->elapsedSeconds()));
        m_time->show();
        showSkippedLines(report);
        const bool anyApplied =
            report.goodsReloaded || std::any_of(report.files.begin(), report.files.end(),
                                                [](const UpdateFileOutcome& f) { return f.applied; });
        // "Новых данных нет" is shown when no file was applied and goods were not reloaded.
        m_nothingNew->setVisible(!anyApplied);
    }
    m_closeButton->setEnabled(true);
    m_closeButton->setFocus();
    // The log warning appears whether or not the run failed, and before any error box.
    if (!m_run->logUploadFailure().isEmpty()) {
        qWarning().noquote() << m_run->logUploadFailure();
        Prompts::instance().warning(m_run->logUploadFailure(), QStringLiteral("Обновить данные"));
    }
    if (!error.isEmpty())
        Prompts::instance().error(error, QStringLiteral("Ошибка"));
}

void UpdateWindow::showSkippedLines(const UpdateReport& report) {
    QStringList lines;
    for (const UpdateFileOutcome& f : report.files) {
        // Only files that were applied and skipped at least one line are listed.
        if (f.applied && f.skipped > 0)
            lines << skipReasonText(f);
    }
    if (lines.isEmpty())
        return;
    m_skippedLines->setText(QStringLiteral("Строки, не подходящие по формату, пропущены:\n") +
                            lines.join(QLatin1Char('\n')));
    m_skippedLines->show();
}

void UpdateWindow::tick() {
    const DownloadPercents p = m_run->progress();
    // Each percent is optional; a missing value leaves its bar as it was.
    if (p.file)
        m_fileDownload->setValue(*p.file);
    if (p.all)
        m_allDownload->setValue(*p.all);
}
