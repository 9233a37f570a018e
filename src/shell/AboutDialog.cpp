/*
 * Builds the about box, which stays on top at a fixed size: two drawn round emblems on either side
 * of a title block, then a black rule, the web address, a notice that wraps, and a footer with the
 * year and OK. The constructor lays everything out, sizes the window to the larger of the design
 * size and what the layout needs, and centres it on the primary screen. The dialog filters the
 * address label's events. Entering and leaving the label switch its hot look through setLinkHot. A
 * left-button release asks the desktop to open the address, or shows the address in an information
 * prompt when that fails.
 */
#include "AboutDialog.h"

#include "platform/desktop/Desktop.h"
#include "platform/desktop/Prompts.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Floors for the client area, not a fixed size: the constructor only ever grows them to fit the
// layout.
constexpr QSize kClientSize(476, 289);

// Starts from the label's own font, so it inherits the dialog's font. It changes the family only
// when one is given, and sets the size in pixels so that it does not depend on the screen's DPI.
QLabel* textLabel(const QString& text, int pixelSize, bool bold, bool italic, QWidget* parent,
                  const QString& family = {}) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    return label;
}

// The distributor's artwork stands in as a drawn emblem.
QPixmap emblem(const QColor& colour, const QString& letter) {
    // The circle is inset 2 px on every side so its antialiased edge is not cut off by the 56×56
    // pixmap. The letter text is centred on the whole pixmap.
    QPixmap pixmap(56, 56);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(pixmap.rect().adjusted(2, 2, -2, -2));
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(30);
    font.setBold(true);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect(), Qt::AlignCenter, letter);
    return pixmap;
}

} // namespace

// CustomizeWindowHint together with only WindowTitleHint asks for a title bar without the usual
// window buttons, so OK and Esc are the ways out.
AboutDialog::AboutDialog(const QString& webAddress, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_webAddress(webAddress) {
    setObjectName(QStringLiteral("TfrmAbout"));
    // The dialog deletes itself once closed, so a caller must not use the pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("О программе -Таблица кроссировок автозапчастей"));
    // Without auto-fill, the white Window colour set below would not be painted behind the
    // children.
    setAutoFillBackground(true);
    QPalette pal = palette();
    // Both colours of the pair: the box is white under any palette, so its text is black.
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    setMouseTracking(true);

    auto* picture1 = new QLabel(this);
    picture1->setObjectName(QStringLiteral("Image1"));
    picture1->setPixmap(emblem(QColor(0x1F, 0x3C, 0x6E), QStringLiteral("V")));
    auto* picture2 = new QLabel(this);
    picture2->setObjectName(QStringLiteral("Image2"));
    picture2->setPixmap(emblem(QColor(0xB0, 0x30, 0x30), QStringLiteral("4.2")));

    auto* titles = new QVBoxLayout;
    titles->addWidget(
        textLabel(QStringLiteral("Velotrix"), 24, true, true, this, QStringLiteral("Times New Roman")));
    titles->addWidget(textLabel(QStringLiteral("Версия 4.2"), 16, true, false, this));
    auto* header = new QHBoxLayout;
    header->addWidget(picture1);
    // The stretch gives the titles all the spare width, which pushes the two emblems to the edges.
    header->addLayout(titles, 1);
    header->addWidget(picture2);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    // The rule is drawn as a 1 px filled background in the palette's Window colour, black here,
    // not as a shaded frame.
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, Qt::black);
    rule->setPalette(rulePalette);

    urlLabel = new QLabel(m_webAddress, this);
    urlLabel->setObjectName(QStringLiteral("lblUrl"));
    urlLabel->setCursor(Qt::PointingHandCursor);
    urlLabel->setMouseTracking(true);
    // The label's events go through this dialog's eventFilter, which turns them into the hover
    // look and the click.
    urlLabel->installEventFilter(this);
    // Sets the plain look at the start. It must come after setPalette, because setLinkHot takes
    // the normal text colour from the dialog's palette.
    setLinkHot(false);

    auto* notice = new QLabel(
        QStringLiteral("Программа предназначена для клиентов дистрибьютора. Каталог, цены и остатки "
                       "предоставляются только для оформления заказов; их копирование и передача третьим "
                       "лицам без согласия дистрибьютора запрещены."),
        this);
    notice->setObjectName(QStringLiteral("lblNotice"));
    notice->setWordWrap(true);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK is also triggered by Enter.
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* footer = new QHBoxLayout;
    footer->addWidget(textLabel(QStringLiteral("2010"), 12, true, false, this));
    footer->addStretch(1);
    footer->addWidget(okButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(
        textLabel(QStringLiteral("Автоматизированный программный продукт"), 19, true, true, this), 0,
        Qt::AlignHCenter);
    layout->addWidget(rule);
    layout->addWidget(urlLabel, 0, Qt::AlignHCenter);
    // The notice takes the spare height, so the header and footer keep their natural sizes.
    layout->addWidget(notice, 1);
    layout->addLayout(footer);

    // The design size, grown where the fonts at hand need more room for whole texts.
    const int width = std::max(kClientSize.width(), layout->totalMinimumSize().width());
    setFixedSize(width, std::max(kClientSize.height(), layout->totalHeightForWidth(width)));

    // Centres the window in the available area of the primary screen. With no primary screen, the
    // window stays where Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Hot means blue and underlined. Otherwise the label takes the dialog's text colour and no
// underline. The palette and font are copies, so they have to be set back on the label.
void AboutDialog::setLinkHot(bool hot) {
    QPalette pal = urlLabel->palette();
    pal.setColor(QPalette::WindowText, hot ? QColor(Qt::blue) : palette().color(QPalette::WindowText));
    urlLabel->setPalette(pal);
    QFont font = urlLabel->font();
    font.setUnderline(hot);
    urlLabel->setFont(font);
}

// Reacts only to the address label and then always passes the event on to QDialog::eventFilter, so
// the label still receives its events.
bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == urlLabel) {
        switch (event->type()) {
        case QEvent::Enter:
            setLinkHot(true);
            break;
        case QEvent::Leave:
            setLinkHot(false);
            break;
        case QEvent::MouseButtonRelease:
            // The event type guarantees a QMouseEvent, and only the left button opens the address.
            // fromUserInput also accepts an address typed without a scheme.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                if (!Desktop::instance().open(QUrl::fromUserInput(m_webAddress)))
                    Prompts::instance().information(
                        QStringLiteral("Не найден браузер. Откройте адрес сами: ") + m_webAddress);
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
