/*
 * A frameless splash dialog that loads the data module's lists and trees in sequence and then
 * closes itself. The constructor lays out the label and starts a 1 ms timer. When the timer fires,
 * Timer1Timer runs the loading steps, showing each step's text through setStep, and then accepts
 * the dialog. paintEvent draws only the background and the title text; the label paints itself.
 */
#include "U_Hello.h"

#include "shell/Dm.h"
#include "shell/StandardError.h"
#include "shell/WaitCursor.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

constexpr QSize kClientSize(434, 270);

} // namespace

TF_Hello::TF_Hello(TF_DM& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_dm(dm) {
    setObjectName(QStringLiteral("TF_Hello"));
    setWindowTitle(QStringLiteral("Velotrix 4.2"));
    setFixedSize(kClientSize);
    // With no primary screen, the dialog keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    lbl1 = new QLabel(this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setAutoFillBackground(true);
    QPalette pal = lbl1->palette();
    pal.setColor(QPalette::Window, QColor(0xFE, 0xF0, 0xA8)); // 11071742 as a VCL colour
    pal.setColor(QPalette::WindowText, Qt::black);
    lbl1->setPalette(pal);
    lbl1->setContentsMargins(4, 1, 4, 1);
    // The label is anchored to the bottom edge: with a height of 270 it sits at y = 242, leaving 8
    // px below its 20 px height.
    lbl1->move(8, height() - 28);
    lbl1->resize(260, 20);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer is started here but can only fire once the dialog's event loop runs, so loading
    // begins after the splash is on screen.
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, &TF_Hello::Timer1Timer);
    Timer1->start();
}

void TF_Hello::setStep(const QString& text) {
    lbl1->setText(text);
    Q_EMIT stepStarted(text);
    // Loading blocks the event loop, so a deferred update would not paint the new text until all
    // the steps had finished.
    lbl1->repaint();
}

void TF_Hello::Timer1Timer() {
    // Stopping first makes the handler run once, even though each step keeps the event loop busy
    // for longer than the interval.
    Timer1->stop();
    try {
        const WaitCursor wait;
        setStep(QStringLiteral("Загрузка Производителей..."));
        m_dm.FillCombo(*m_dm.Q_Prod, m_dm.ProducerList);
        setStep(QStringLiteral("Загрузка Групп скидок..."));
        m_dm.FillCombo(*m_dm.Q_GrDisc, m_dm.DiscGroupList);
        setStep(QStringLiteral("Загрузка Остатков..."));
        m_dm.FillCombo(*m_dm.Q_OST, m_dm.RemainsList);
        setStep(QStringLiteral("Загрузка Кроссировок..."));
        m_dm.RefreshTrees();
    } catch (const std::exception& e) {
        // The splash must still close: the error ends the loading, not the start.
        showStandardError(e);
    }
    // This is reached both after success and after a shown error, so the caller always gets
    // Accepted.
    accept();
}

void TF_Hello::paintEvent(QPaintEvent*) {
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
