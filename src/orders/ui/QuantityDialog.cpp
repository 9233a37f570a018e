/*
 * Builds and runs the quantity dialog for one item. The constructor copies the item, reads its
 * prices (hiding the price row when there are none) and its analog sets, and fills the analog
 * panel's direct and conditional grids. Every edit of the quantity recomputes the sum through
 * valueChange, and Enter in the quantity or the note moves on in tab order, confirming once it
 * reaches OK. confirm asks about exceeding the remains, refuses a read-only basket and may open a
 * draft into an empty basket, setting flags that the caller reads after exec. A click selects an
 * analog, a double click puts it in through a second dialog, and done clears the selection.
 */
#include "orders/ui/QuantityDialog.h"

#include "catalogue/Catalogue.h"
#include "catalogue/ui/ShellServices.h"
#include "crossref/ui/AnalogListPanel.h"
#include "orders/Basket.h"
#include "orders/ui/AnalogStockWindow.h"
#include "orders/ui/PutIntoBasket.h"
#include "platform/desktop/Prompts.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/QueryRowsModel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Background colours of the current analog row: the first for a row on the price list, the second
// for a row off it.
const QColor kPricedCurrent(0xC0, 0xDC, 0xC0);
const QColor kCurrent(0xBF, 0xE4, 0xFF);

QLabel* namedLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// The next widget that Tab would reach from w inside w's window; nullptr when none.
QWidget* nextInTabOrder(QWidget* w) {
    QWidget* window = w->window();
    // Walks the focus chain once around and stops on coming back to w, so a chain with no
    // candidate ends with nullptr instead of looping. A candidate must share w's window, take Tab
    // focus, be enabled and be visible.
    for (QWidget* n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain()) {
        if (n->window() == window && (n->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && n->isEnabled() &&
            n->isVisibleTo(window))
            return n;
    }
    return nullptr;
}

// Each colour with its pair: black on the pale ones, the tooltip's text on its colour; a row of the
// palette's background keeps the palette's text.
RowStyleRule analogRowStyle(const QPalette& palette) {
    // The colours are copied from the palette when the rule is made, so a later palette change
    // does not reach the grids.
    const QColor priced = palette.color(QPalette::ToolTipBase);
    const QColor pricedText = palette.color(QPalette::ToolTipText);
    return [priced, pricedText](const GridRow& row, bool current) {
        RowStyle style;
        // A row counts as on the price list when idPrice reads as a nonzero integer. For example,
        // idPrice 0 gives a current row the second colour and leaves other rows with the default
        // style.
        const bool onPriceList = row.value(QStringLiteral("idPrice")).toInt() != 0;
        if (onPriceList && !current) {
            style.background = priced;
            style.foreground = pricedText;
        } else if (current) {
            style.background = onPriceList ? kPricedCurrent : kCurrent;
            style.foreground = Qt::black;
        }
        return style;
    };
}

} // namespace

QuantityDialog::QuantityDialog(ShellServices& shell, Catalogue& catalogue, const Item* item, QWidget* parent)
    : QDialog(parent), m_shell(shell), m_catalogue(catalogue), m_item(*item) {
    setObjectName(QStringLiteral("TfrmInputInt"));
    setWindowTitle(QStringLiteral("Ввод количества"));
    buildLayout();

    m_descr->setText(item->descr);
    m_info->setText(item->info);

    m_prices = readItemPrices(m_catalogue.connection, item->id);
    // The price row appears only when some price exists; otherwise the row and its caption are
    // hidden.
    if (m_prices.any()) {
        m_price->setText(priceCaption(m_prices));
    } else {
        m_price->hide();
        m_priceLabel->hide();
    }
    // Needed because the initial "0" was set before the textChanged connection and so computed no
    // sum; it must follow readItemPrices, since the sum depends on m_prices.
    valueChange();

    m_analogs = readAnalogSets(m_catalogue.connection, item->id);
    m_analogPanel->open(m_catalogue.connection, m_analogs.direct, m_analogs.conditional, {});
    // The count is of the closure set, which can differ from the direct and conditional rows the
    // grids show.
    m_status->setText(QStringLiteral("Найдено замен: ") + QString::number(m_analogs.closure.size()));
}

QuantityDialog::~QuantityDialog() = default;

void QuantityDialog::buildLayout() {
    buildFields();
    buildButtons();
    buildAnalogPanel();
    auto* root = new QVBoxLayout(this);
    root->addLayout(fieldsLayout());
    root->addLayout(buttonsLayout());
    root->addWidget(m_analogPanel, 1);
    root->addWidget(buildStatusBar());
    setUpKeys();
    resize(560, 480);
}

void QuantityDialog::buildFields() {
    m_numberLabel = namedLabel(QStringLiteral("l_num"), {}, this);
    QFont bold = m_numberLabel->font();
    bold.setBold(true);
    m_numberLabel->setFont(bold);
    m_numberLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_descr = namedLabel(QStringLiteral("lDescr"), {}, this);
    m_descr->setWordWrap(true);
    m_priceLabel = namedLabel(QStringLiteral("lPriceCaption"), QStringLiteral("Цена: "), this);
    m_price = namedLabel(QStringLiteral("lPrice"), {}, this);
    m_sum = namedLabel(QStringLiteral("lSum"), {}, this);

    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("value"));
    // Whole numbers of at most 9 digits; a minus may be typed and is reset to 0.
    m_value->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,9}")), m_value));
    // Ten characters is a minus sign plus nine digits; nine digits always fit in an int.
    m_value->setMaxLength(10);
    m_value->setAlignment(Qt::AlignRight);
    m_value->setText(QStringLiteral("0"));
    connect(m_value, &QLineEdit::textChanged, this, &QuantityDialog::valueChange);

    m_remains = new QLineEdit(this);
    m_remains->setObjectName(QStringLiteral("Edit1"));
    m_remains->setReadOnly(true);
    // Click focus only: Tab skips the remains field, and so does nextInTabOrder, which requires
    // Tab focus.
    m_remains->setFocusPolicy(Qt::ClickFocus);

    m_info = new QLineEdit(this);
    m_info->setObjectName(QStringLiteral("edtInfo"));
    m_info->setMaxLength(100);
}

void QuantityDialog::buildButtons() {
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_ok, &QPushButton::clicked, this, &QuantityDialog::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_analogStock = new QPushButton(QStringLiteral("Наличие с заменами"), this);
    m_analogStock->setObjectName(QStringLiteral("btnAnalogStock"));
    // Not auto-default, so having the focus does not make this the button that Enter presses.
    m_analogStock->setAutoDefault(false);
    connect(m_analogStock, &QPushButton::clicked, this, &QuantityDialog::showAnalogStock);
}

QGridLayout* QuantityDialog::fieldsLayout() {
    auto* fields = new QGridLayout;
    fields->addWidget(namedLabel(QStringLiteral("lNumCaption"), QStringLiteral("Номер: "), this), 0, 0);
    fields->addWidget(m_numberLabel, 0, 1, 1, 3);
    fields->addWidget(m_descr, 1, 0, 1, 4);
    fields->addWidget(m_priceLabel, 2, 0);
    fields->addWidget(m_price, 2, 1, 1, 3);
    fields->addWidget(namedLabel(QStringLiteral("lValueCaption"), QStringLiteral("Количество: "), this), 3,
                      0);
    fields->addWidget(m_value, 3, 1);
    fields->addWidget(namedLabel(QStringLiteral("lSumCaption"), QStringLiteral("Сумма: "), this), 3, 2);
    fields->addWidget(m_sum, 3, 3);
    fields->addWidget(namedLabel(QStringLiteral("lRemainsCaption"), QStringLiteral("Остаток: "), this), 4, 0);
    fields->addWidget(m_remains, 4, 1);
    fields->addWidget(namedLabel(QStringLiteral("lInfoCaption"), QStringLiteral("Примечание: "), this), 5, 0);
    fields->addWidget(m_info, 5, 1, 1, 3);
    // Column 3 takes the spare width, which widens the sum and the wide spans of number, price and
    // note.
    fields->setColumnStretch(3, 1);
    return fields;
}

QHBoxLayout* QuantityDialog::buttonsLayout() {
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_analogStock);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    return buttons;
}

void QuantityDialog::buildAnalogPanel() {
    m_analogPanel = new AnalogListPanel(
        {.columns = {{.field = QStringLiteral("name2"),
                      .caption = QStringLiteral("Производитель"),
                      .width = 120},
                     {.field = QStringLiteral("num"), .caption = QStringLiteral("Номер"), .width = 120},
                     {.field = QStringLiteral("descr"), .caption = QStringLiteral("Описание"), .width = 260}},
         .rowStyle = analogRowStyle(palette()),
         .incrementalSearch = true,
         .splitterName = QStringLiteral("Splitter")},
        this);
    m_analogPanel->directModel()->setObjectName(QStringLiteral("ods"));
    m_analogPanel->conditionalModel()->setObjectName(QStringLiteral("ods3"));
    connectAnalogGrid(m_analogPanel->directGrid());
    connectAnalogGrid(m_analogPanel->conditionalGrid());
}

QStatusBar* QuantityDialog::buildStatusBar() {
    auto* statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    statusBar->setSizeGripEnabled(false);
    m_status = namedLabel(QStringLiteral("StatusPanel0"), {}, statusBar);
    statusBar->addWidget(m_status, 1);
    return statusBar;
}

void QuantityDialog::setUpKeys() {
    // enterPressed follows this chain, so Enter in the quantity moves to the note and Enter in the
    // note reaches OK and confirms; reordering changes what Enter does.
    setTabOrder(m_value, m_info);
    setTabOrder(m_info, m_ok);
    setTabOrder(m_ok, m_cancel);
    setTabOrder(m_cancel, m_analogStock);
    setTabOrder(m_analogStock, m_analogPanel->directGrid()->view());
    setTabOrder(m_analogPanel->directGrid()->view(), m_analogPanel->conditionalGrid()->view());
    // The filter catches Return and Enter on these two edits before the dialog's default-button
    // handling sees them.
    m_value->installEventFilter(this);
    m_info->installEventFilter(this);

    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    f2->setContext(Qt::WindowShortcut);
    // F2 confirms directly, whatever has the focus.
    connect(f2, &QShortcut::activated, this, &QuantityDialog::confirm);
    auto* stockKey = new QShortcut(AnalogStockWindow::commandKey(), this);
    stockKey->setContext(Qt::WindowShortcut);
    connect(stockKey, &QShortcut::activated, this, &QuantityDialog::showAnalogStock);
}

void QuantityDialog::connectAnalogGrid(DataGrid* grid) {
    connect(grid->view(), &QTableView::clicked, this,
            [this, grid](const QModelIndex& index) { selectAnalog(grid, index.row()); });
    // Selecting first makes the add use the row that was double-clicked.
    connect(grid->view(), &QTableView::doubleClicked, this, [this, grid](const QModelIndex& index) {
        selectAnalog(grid, index.row());
        addSelectedAnalog();
    });
}

void QuantityDialog::setValue(int qty) {
    // Setting the text fires valueChange, so the sum follows, and a negative value is turned into
    // 0.
    m_value->setText(QString::number(qty));
}

std::optional<int> QuantityDialog::quantity() const {
    return readQuantity(m_value->text());
}

void QuantityDialog::setInfo(const QString& info) {
    m_info->setText(info);
}

QString QuantityDialog::info() const {
    return m_info->text();
}

void QuantityDialog::setNumber(const QString& num) {
    m_numberLabel->setText(num);
}

void QuantityDialog::setRemains(const QString& remains) {
    m_remains->setText(remains);
}

QString QuantityDialog::remains() const {
    return m_remains->text();
}

void QuantityDialog::valueChange() {
    const std::optional<int> qty = quantity();
    // Text that does not read as a number, such as an empty field or a lone minus, leaves the last
    // sum shown.
    if (!qty)
        return;
    if (*qty < 0) {
        m_value->setText(QStringLiteral("0")); // comes back here with 0
        return;
    }
    m_sum->setText(sumCaption(*qty, m_prices));
}

void QuantityDialog::confirm() {
    Prompts& prompts = Prompts::instance();
    // The question is asked only when the quantity reads; any answer but Yes leaves the dialog
    // open with nothing changed.
    if (const std::optional<int> qty = quantity(); qty && exceedsRemains(*qty, m_remains->text())) {
        if (prompts.question(QStringLiteral("Вы превысили остаток,\r\nПродолжить?")) != Prompts::Answer::Yes)
            return;
    }
    if (m_shell.basketReadOnly()) {
        prompts.error(QStringLiteral("Внесение невозможно!Закройте текущую корзину."));
        return;
    }
    // The offer is made only for an empty basket, when a chooser exists and at least one draft is
    // stored. Answering No and choosing a draft sets both flags; in every other case the dialog
    // simply goes on to accept.
    if (m_shell.basket().isEmpty() && m_shell.hasDraftChooser() && countDrafts(m_catalogue.connection) > 0) {
        if (prompts.question(QStringLiteral("Начать новый заказ?")) == Prompts::Answer::No &&
            m_shell.chooseDraft(this)) {
            m_basketChanged = true;
            m_draftOpened = true;
        }
    }
    accept();
}

void QuantityDialog::selectAnalog(DataGrid* grid, int row) {
    // A null result, as from an empty grid, keeps the previous selection.
    if (auto analog = m_analogPanel->itemAt(grid, row, true))
        m_analog = std::move(analog);
}

void QuantityDialog::addSelectedAnalog() {
    if (!m_analog) {
        Prompts::instance().information(kNoItemSelected);
        return;
    }
    // A copy: the selection may change while the second dialog runs.
    const Item analog(*m_analog);
    // The flag stays true once set, even when a later analog dialog changes nothing.
    if (::putAnalogIntoBasket(m_shell, m_catalogue, analog, this))
        m_basketChanged = true;
}

void QuantityDialog::showAnalogStock() {
    AnalogStockWindow::showFor(m_shell, &m_item, this);
}

void QuantityDialog::done(int result) {
    // Runs on every way of closing (OK, Cancel, Esc), so selectedAnalog is null afterwards.
    m_analog.reset();
    QDialog::done(result);
}

bool QuantityDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == m_value || watched == m_info)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            enterPressed(static_cast<QWidget*>(watched));
            // Swallowing the key keeps the default button from firing as well, so Enter moves the
            // focus instead of closing the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void QuantityDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Typing replaces the quantity shown.
    m_value->setFocus(Qt::OtherFocusReason);
    m_value->selectAll();
}

void QuantityDialog::enterPressed(QWidget* from) {
    QWidget* next = nextInTabOrder(from);
    // With no next widget, Enter does nothing.
    if (!next)
        return;
    next->setFocus(Qt::TabFocusReason);
    // Enter confirms only when the focus lands on the OK button; on any other widget it only moves
    // the focus.
    if (next->objectName().contains(QLatin1String("btnOK")))
        confirm();
}
