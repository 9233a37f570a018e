#include "CrossImportWindow.h"

#include "catalogue/Catalogue.h"
#include "platform/desktop/Prompts.h"
#include "platform/mdb/SourceDatabase.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

QLabel* counter(const QString& name, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(name);
    label->setMinimumWidth(60);
    return label;
}

QGroupBox* group(const QString& title, const QString& caption, QLabel* value, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(new QLabel(caption, box));
    layout->addWidget(value);
    layout->addStretch();
    return box;
}

// Hands the worker's progress to the window's thread, at most about 200 times a run.
class QueuedProgress : public CrossImportObserver {
public:
    explicit QueuedProgress(QObject* receiver, std::function<void(int, int, CrossImportCounters)> show)
        : m_receiver(receiver), m_show(std::move(show)) {}
    void rowDone(int done, int all, const CrossImportCounters& counters) override {
        const int step = std::max(1, all / 200);
        if (done % step != 0 && done != all && m_clock.isValid() && m_clock.elapsed() < 250)
            return;
        m_clock.start();
        QMetaObject::invokeMethod(
            m_receiver, [show = m_show, done, all, counters] { show(done, all, counters); },
            Qt::QueuedConnection);
    }

private:
    QObject* m_receiver;
    std::function<void(int, int, CrossImportCounters)> m_show;
    QElapsedTimer m_clock;
};

} // namespace

CrossImportWindow::CrossImportWindow(Catalogue& catalogue, const QString& sourcePath, const QString& table,
                                     QWidget* parent)
    : QDialog(parent), m_catalogue(catalogue), m_sourcePath(sourcePath), m_table(table) {
    setObjectName(QStringLiteral("TfrmImportCross"));
    setWindowTitle(QStringLiteral("Импорт кроссировок"));
    setWindowFlag(Qt::Tool);

    const QString added = QStringLiteral("Добавлено:");
    m_producers = counter(QStringLiteral("pro"), this);
    m_items = counter(QStringLiteral("item"), this);
    m_pairs = counter(QStringLiteral("cross"), this);
    m_skipped = counter(QStringLiteral("skip"), this);
    m_corrupt = counter(QStringLiteral("corrupt"), this);
    m_total = counter(QStringLiteral("total"), this);
    m_timeCaption = new QLabel(QStringLiteral("Время:"), this);
    m_timeCaption->setObjectName(QStringLiteral("Label4"));
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("lab_time"));
    m_timeCaption->hide();
    m_time->hide();
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_start = new QPushButton(QStringLiteral("Начать"), this);
    m_start->setObjectName(QStringLiteral("RzBitBtn1"));
    m_stop = new QPushButton(QStringLiteral("Остановить"), this);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setToolTip(
        QStringLiteral("Прервать импорт после текущей строки; уже занесённые строки останутся"));
    m_stop->setEnabled(false);
    m_close = new QPushButton(QStringLiteral("Закрыть"), this);
    m_close->setObjectName(QStringLiteral("RzBtn"));

    auto* totals = new QGridLayout;
    totals->addWidget(new QLabel(QStringLiteral("Пропущено:"), this), 0, 0);
    totals->addWidget(m_skipped, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("Неверный формат:"), this), 1, 0);
    totals->addWidget(m_corrupt, 1, 1);
    totals->addWidget(new QLabel(QStringLiteral("Итого:"), this), 2, 0);
    totals->addWidget(m_total, 2, 1);
    totals->addWidget(m_timeCaption, 3, 0);
    totals->addWidget(m_time, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group(QStringLiteral("Производители"), added, m_producers, this));
    layout->addWidget(group(QStringLiteral("Детали"), added, m_items, this));
    layout->addWidget(group(QStringLiteral("Кроссировки"), added, m_pairs, this));
    layout->addLayout(totals);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    connect(m_start, &QPushButton::clicked, this, &CrossImportWindow::start);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_cancel = true;
        m_stop->setEnabled(false);
    });
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!isRunning()) {
            m_catalogue.refreshTrees();
            accept();
        }
    });
}

CrossImportWindow::~CrossImportWindow() {
    if (m_worker) {
        m_cancel = true;
        m_worker->wait();
    }
}

bool CrossImportWindow::isRunning() const {
    return m_worker != nullptr;
}

void CrossImportWindow::start() {
    if (m_worker || !m_start->isEnabled())
        return;
    m_start->setEnabled(false);
    m_stop->setEnabled(true);
    m_close->setFocus();
    m_catalogue.listsDirty = true;
    m_progress->setRange(0, 0); // reading the source
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);

    const QString catalogueFile = m_catalogue.connection.path();
    const QString logFolder = QDir(m_catalogue.homeFolder()).filePath(QStringLiteral("LOG"));
    auto progress = std::make_shared<QueuedProgress>(
        this, [this](int done, int all, CrossImportCounters c) { showProgress(done, all, c); });
    m_worker = QThread::create([this, catalogueFile, logFolder, progress] {
        try {
            auto source = openSourceDatabase(m_sourcePath);
            const SourceTable table = source->readTable(m_table);
            m_report = runCrossImport(catalogueFile, logFolder, table, progress.get(), &m_cancel);
        } catch (const SourceError& e) {
            m_readError = e.message();
        }
    });
    m_worker->setParent(this);
    connect(m_worker, &QThread::finished, this, &CrossImportWindow::runFinished);
    m_worker->start();
}

void CrossImportWindow::showProgress(int done, int all, CrossImportCounters c) {
    if (m_progress->maximum() != all)
        m_progress->setRange(0, std::max(all, 1));
    m_progress->setValue(done);
    m_producers->setText(QString::number(c.producers));
    m_items->setText(QString::number(c.items));
    m_pairs->setText(QString::number(c.pairs));
    m_skipped->setText(QString::number(c.skipped));
    m_corrupt->setText(QString::number(c.corrupt));
    m_total->setText(QString::number(c.total));
}

void CrossImportWindow::runFinished() {
    m_worker->deleteLater();
    m_worker = nullptr;
    m_stop->setEnabled(false);
    QGuiApplication::restoreOverrideCursor();
    if (m_progress->maximum() == 0)
        m_progress->setRange(0, 100);
    const CrossImportCounters& c = m_report.counters;
    showProgress(c.total, m_progress->maximum(), c);
    Prompts& prompts = Prompts::instance();
    if (!m_readError.isEmpty()) {
        prompts.error(m_readError, QStringLiteral("Ошибка"));
    } else if (m_report.outcome == ImportOutcome::BadFormat) {
        prompts.error(QStringLiteral("Неправельный формат таблицы!"), QStringLiteral("Ошибка"));
    } else if (m_report.outcome == ImportOutcome::Failed) {
        prompts.error(QStringLiteral("Ошибка импорта кроссировок:\n") + m_report.error,
                      QStringLiteral("Ошибка"));
    } else if (c.total > 0) {
        m_time->setText(runTimeText(m_report.elapsedMs));
        m_timeCaption->show();
        m_time->show();
        if (m_report.outcome == ImportOutcome::Cancelled)
            prompts.information(QStringLiteral("Импорт прерван. Занесённые строки остались в базе."),
                                QStringLiteral("Внимание"));
        else
            prompts.information(QStringLiteral("Импорт завершен"), QStringLiteral("Внимание"));
    }
    if (m_report.logPath.isEmpty() && m_readError.isEmpty())
        prompts.warning(QStringLiteral("Не удалось записать журнал импорта в папку LOG"),
                        QStringLiteral("Внимание"));
    Q_EMIT finished();
    if (m_closeWhenDone) {
        m_catalogue.refreshTrees();
        accept();
    }
}

void CrossImportWindow::closeEvent(QCloseEvent* event) {
    if (isRunning()) {
        m_cancel = true;
        m_closeWhenDone = true;
        event->ignore();
        return;
    }
    m_catalogue.refreshTrees();
    QDialog::closeEvent(event);
}

void CrossImportWindow::reject() {
    if (isRunning()) {
        m_cancel = true;
        m_closeWhenDone = true;
        return;
    }
    m_catalogue.refreshTrees();
    QDialog::reject();
}
