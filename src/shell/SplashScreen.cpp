/*
 * Shows a frameless, fixed-size splash centred on the primary screen and loads the catalogue's
 * lists while it is up. A one-millisecond timer calls loadLists until paintEvent has run once.
 * loadLists then stops the timer and runs each loading step under a wait cursor, announcing it
 * with setStep. It accepts the dialog whether loading succeeded or an error was shown. setStep
 * repaints the label at once, since the event loop does not run during loading.
 */
#include "SplashScreen.h"

#include "catalogue/Catalogue.h"
#include "catalogue/StandardError.h"
#include "platform/ui/WaitCursor.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

constexpr QSize kClientSize(434, 270);

} // namespace

SplashScreen::SplashScreen(Catalogue& catalogue, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_catalogue(catalogue) {
    setObjectName(QStringLiteral("TF_Hello"));
    setWindowTitle(QString::fromUtf16(kApplicationTitle));
    setFixedSize(kClientSize);
    // Centred on the primary screen's available area. With no primary screen, the dialog stays
    // where Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    stepLabel = new QLabel(this);
    stepLabel->setObjectName(QStringLiteral("lbl1"));
    stepLabel->setAutoFillBackground(true);
    QPalette pal = stepLabel->palette();
    pal.setColor(QPalette::Window, QColor(0xFE, 0xF0, 0xA8)); // pale yellow
    pal.setColor(QPalette::WindowText, Qt::black);
    stepLabel->setPalette(pal);
    stepLabel->setContentsMargins(4, 1, 4, 1);
    // Placed near the bottom edge: with the fixed height of 270, y is 242.
    stepLabel->move(8, height() - 28);
    stepLabel->resize(260, 20);

    stepTimer = new QTimer(this);
    stepTimer->setObjectName(QStringLiteral("Timer1"));
    // With an interval of 1, loadLists is called again and again from the event loop until the
    // first paint has happened.
    stepTimer->setInterval(1);
    connect(stepTimer, &QTimer::timeout, this, &SplashScreen::loadLists);
    stepTimer->start();
}

void SplashScreen::setStep(const QString& text) {
    stepLabel->setText(text);
    Q_EMIT stepStarted(text);
    // repaint paints at once. Loading blocks the event loop, so a scheduled update would not show
    // the step until loading had ended.
    stepLabel->repaint();
}

void SplashScreen::loadLists() {
    // Loading blocks the event loop: it waits until the splash is on the screen, so that it is seen.
    if (!m_painted)
        return;
    // Stopped first so that loading runs only once.
    stepTimer->stop();
    try {
        const WaitCursor wait;
        setStep(QStringLiteral("Загрузка Производителей..."));
        m_catalogue.fillList(*m_catalogue.producerQuery, m_catalogue.producerList);
        setStep(QStringLiteral("Загрузка Групп скидок..."));
        m_catalogue.fillList(*m_catalogue.discountGroupQuery, m_catalogue.discountGroupList);
        // The stock list reads every price row: the filter dialog reads it when it first opens.
        setStep(QStringLiteral("Загрузка Остатков..."));
        setStep(QStringLiteral("Загрузка Кроссировок..."));
        m_catalogue.refreshTrees();
    } catch (const std::exception& e) {
        // The splash must still close: the error ends the loading, not the start.
        showStandardError(e);
    }
    // Reached both after success and after a shown error, so exec returns Accepted either way.
    accept();
}

void SplashScreen::paintEvent(QPaintEvent*) {
    // Set before painting, so the next timer tick starts loading.
    m_painted = true;
    QPainter p(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(0x1F, 0x3C, 0x6E));
    fill.setColorAt(1, QColor(0x6F, 0x9C, 0xD6));
    p.fillRect(rect(), fill);

    QFont title(QStringLiteral("Times New Roman"));
    title.setPixelSize(48);
    title.setBold(true);
    title.setItalic(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 60, width(), 70), Qt::AlignCenter, QStringLiteral("Velotrix"));

    QFont subtitle = title;
    subtitle.setPixelSize(18);
    subtitle.setItalic(false);
    p.setFont(subtitle);
    p.drawText(QRect(0, 130, width(), 30), Qt::AlignCenter, QStringLiteral("Версия 4.2"));
}
