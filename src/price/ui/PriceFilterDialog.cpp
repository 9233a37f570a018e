/*
 * Builds the seven-row filter dialog over a Catalogue, adding a check box for "Изменилась цена с
 * последнего обновления" that spans the grid. The constructor builds the rows and the button row,
 * lays them out, connects signals, installs the key filter on every child and clears. It must
 * follow that order, since each step needs the widgets made by the steps before it. input()
 * gathers the widgets, the check box and a home-folder setting into a FilterInput, and okClicked
 * turns that into a clause or a warning. The remains list is filled on the first show, and
 * PriceFindDialog reuses the form as "Поиск".
 */
#include "price/ui/PriceFilterDialog.h"

#include "catalogue/Catalogue.h"
#include "platform/desktop/Prompts.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/DisplayFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// One row taller than the original form for "Изменилась цена с последнего обновления".
constexpr QSize kClientSize(464, 256);
constexpr int kRowHeight = 21;
constexpr int kOperatorWidth = 64;
constexpr int kTextLimit = 50;
// Display format for a parsed price, applied by formatPrice.
const QString kPriceFormat = QStringLiteral("0.####,");

// Every operator list gets the same fixed size and a tool tip built from its own operators.
QComboBox* operatorList(const QString& name, const QStringList& operators, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(operators);
    combo->setToolTip(filterOperatorHint(operators));
    combo->setFixedSize(kOperatorWidth, kRowHeight);
    return combo;
}

QLineEdit* valueEdit(const QString& name, int maxLength, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // A maxLength of 0 keeps Qt's default limit; the price edits pass 0 and the text edits pass
    // kTextLimit.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setFixedHeight(kRowHeight);
    return edit;
}

QComboBox* pickList(const QString& name, const QStringList& items, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items);
    // addItems on an empty combo makes the first item current, so the pick is reset to none.
    combo->setCurrentIndex(-1);
    combo->setFixedHeight(kRowHeight);
    return combo;
}

QString pickedValue(const QComboBox* combo) {
    // An empty value means no pick, the same as an empty line edit.
    return combo->currentIndex() >= 0 ? combo->currentText() : QString();
}

void resetOperator(QComboBox* combo, const QString& op) {
    // An operator not in the list gives index -1 and a blank operator.
    combo->setCurrentIndex(combo->findText(op));
}

bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

PriceFilterDialog::PriceFilterDialog(Catalogue& catalogue, QWidget* parent)
    : QDialog(parent, Qt::Tool), m_catalogue(catalogue), m_home(catalogue.homeFolder()) {
    setObjectName(QStringLiteral("TF_Filtr"));
    setWindowTitle(QStringLiteral("Параметры выборки"));
    setFixedSize(kClientSize);

    QGridLayout* rows = createConditionRows();
    QHBoxLayout* bottom = createButtonRow();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);
    layout->addLayout(rows);
    layout->addLayout(bottom);
    // Signals are connected only after both helpers have made their widgets.
    connectSignals();

    // Keys are seen here before the controls get them.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // Clear runs last, once every widget and connection exists, so the starting state matches
    // Очистить.
    clear();
}

// One row per condition: its caption, its operator and its value.
QGridLayout* PriceFilterDialog::createConditionRows() {
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(6);
    rows->setVerticalSpacing(2);
    // Only the value column stretches.
    rows->setColumnStretch(2, 1);
    int rowIndex = 0;
    // Captures rowIndex by reference, so each call fills the next row. The bold caption's buddy is
    // the value widget, not the operator.
    auto addRow = [&](const QString& caption, QComboBox* op, QWidget* value) {
        auto* label = new QLabel(caption, this);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        label->setBuddy(value);
        rows->addWidget(label, rowIndex, 0);
        rows->addWidget(op, rowIndex, 1);
        rows->addWidget(value, rowIndex, 2);
        ++rowIndex;
    };

    numberOperator = operatorList(QStringLiteral("ComboBox6"), filterTextOperators(), this);
    numberEdit = valueEdit(QStringLiteral("Edit6"), kTextLimit, this);
    addRow(QStringLiteral("№"), numberOperator, numberEdit);
    descrOperator = operatorList(QStringLiteral("ComboBox1"), filterTextOperators(), this);
    descrEdit = valueEdit(QStringLiteral("Edit1"), kTextLimit, this);
    addRow(QStringLiteral("Описание"), descrOperator, descrEdit);
    retailPriceOperator = operatorList(QStringLiteral("ComboBox2"), filterNumberOperators(), this);
    retailPriceEdit = valueEdit(QStringLiteral("Edit2"), 0, this);
    addRow(QStringLiteral("Цена Розничная"), retailPriceOperator, retailPriceEdit);
    discountPriceOperator = operatorList(QStringLiteral("ComboBox5"), filterNumberOperators(), this);
    discountPriceEdit = valueEdit(QStringLiteral("Edit5"), 0, this);
    addRow(QStringLiteral("Цена со скидкой"), discountPriceOperator, discountPriceEdit);
    producerOperator = operatorList(QStringLiteral("ComboBox3_1"), filterPickOperators(), this);
    producerCombo = pickList(QStringLiteral("ComboBox3"), m_catalogue.producerList, this);
    addRow(QStringLiteral("Производитель"), producerOperator, producerCombo);
    discountGroupOperator = operatorList(QStringLiteral("ComboBox4_1"), filterPickOperators(), this);
    discountGroupCombo = pickList(QStringLiteral("ComboBox4"), m_catalogue.discountGroupList, this);
    addRow(QStringLiteral("Группа скидок"), discountGroupOperator, discountGroupCombo);
    remainsOperator = operatorList(QStringLiteral("ComboBox7_1"), filterRemainsOperators(), this);
    // Filled when first shown: the list reads every price row, and the window makes its dialogs at start.
    remainsCombo = pickList(QStringLiteral("ComboBox7"), {}, this);
    addRow(QStringLiteral("Остаток"), remainsOperator, remainsCombo);
    priceChangedCheck = new QCheckBox(QStringLiteral("Изменилась цена с последнего обновления"), this);
    priceChangedCheck->setObjectName(QStringLiteral("cbPriceChanged"));
    // The check box takes the row after the seven conditions (index 7) and spans all three
    // columns.
    rows->addWidget(priceChangedCheck, rowIndex++, 0, 1, 3);
    return rows;
}

// The connector of the conditions ("И" / "ИЛИ") beside OK, Cancel and Clear.
QHBoxLayout* PriceFilterDialog::createButtonRow() {
    connectorGroup = new QGroupBox(QStringLiteral("Дополнительные условия"), this);
    connectorGroup->setObjectName(QStringLiteral("RadioGroup1"));
    andButton = new QRadioButton(QStringLiteral("И"), connectorGroup);
    andButton->setObjectName(QStringLiteral("rbAnd"));
    orButton = new QRadioButton(QStringLiteral("ИЛИ"), connectorGroup);
    orButton->setObjectName(QStringLiteral("rbOr"));
    auto* radios = new QHBoxLayout(connectorGroup);
    radios->setContentsMargins(8, 2, 8, 2);
    radios->addWidget(andButton, 1);
    radios->addWidget(orButton, 1);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("btnOK"));
    // OK is the default button; the key filter stops Enter in the value fields from pressing it.
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("btnCancel"));
    clearButton = new QPushButton(QStringLiteral("Очистить"), this);
    clearButton->setObjectName(QStringLiteral("btnClear"));

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addWidget(connectorGroup, 1);
    for (QPushButton* button : {okButton, cancelButton, clearButton}) {
        button->setFixedHeight(25);
        bottom->addWidget(button, 0, Qt::AlignBottom);
    }
    return bottom;
}

void PriceFilterDialog::connectSignals() {
    connect(okButton, &QPushButton::clicked, this, &PriceFilterDialog::okClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(clearButton, &QPushButton::clicked, this, &PriceFilterDialog::clear);
    // Every change to the number text, typed or set, is stripped of spaces.
    connect(numberEdit, &QLineEdit::textChanged, this, &PriceFilterDialog::stripNumberSpaces);
    // Prices are reformatted only when editing finishes.
    for (QLineEdit* price : {retailPriceEdit, discountPriceEdit})
        connect(price, &QLineEdit::editingFinished, this, [this, price] { formatPrice(price); });
}

FilterInput PriceFilterDialog::input() const {
    FilterInput in;
    in.number = {numberOperator->currentText(), numberEdit->text()};
    in.descr = {descrOperator->currentText(), descrEdit->text()};
    in.price = {retailPriceOperator->currentText(), retailPriceEdit->text()};
    in.realPrice = {discountPriceOperator->currentText(), discountPriceEdit->text()};
    in.producer = {producerOperator->currentText(), pickedValue(producerCombo)};
    in.group = {discountGroupOperator->currentText(), pickedValue(discountGroupCombo)};
    in.remains = {remainsOperator->currentText(), pickedValue(remainsCombo)};
    in.priceChanged = priceChangedCheck->isChecked();
    in.orConnector = orButton->isChecked();
    // The setting is read on each call rather than stored in the dialog.
    in.numberIgnoresSeparators = numberSearchIgnoresSeparators(m_home);
    return in;
}

void PriceFilterDialog::setNumberText(const QString& text) {
    numberEdit->setText(text);
}

void PriceFilterDialog::clear() {
    // The default operators come from a default-constructed FilterInput.
    const FilterInput defaults;
    resetOperator(numberOperator, defaults.number.op);
    resetOperator(descrOperator, defaults.descr.op);
    resetOperator(retailPriceOperator, defaults.price.op);
    resetOperator(discountPriceOperator, defaults.realPrice.op);
    resetOperator(producerOperator, defaults.producer.op);
    resetOperator(discountGroupOperator, defaults.group.op);
    resetOperator(remainsOperator, defaults.remains.op);
    for (QLineEdit* edit : {numberEdit, descrEdit, retailPriceEdit, discountPriceEdit})
        edit->clear();
    for (QComboBox* pick : {producerCombo, discountGroupCombo, remainsCombo})
        pick->setCurrentIndex(-1);
    priceChangedCheck->setChecked(false);
    andButton->setChecked(true);
    // Only the flag is reset; the last clause, params and connector stay available to the getters.
    m_anyCondition = false;
}

void PriceFilterDialog::okClicked() {
    const FilterClauseResult result = buildFilterClause(input());
    if (!result.error.isEmpty()) {
        Prompts::instance().warning(result.error);
        const FilterInput in = input();
        // A price row is blamed when it has text, its operator is not "пусто" and parseFilterPrice
        // refuses the text. The retail price is tried before the discount price, and if neither is
        // blamed the focus stays where it was.
        const auto refused = [](const FilterRow& row) {
            return !row.value.isEmpty() && row.op != QLatin1String("пусто") &&
                   !parseFilterPrice(row.value, nullptr);
        };
        if (refused(in.price))
            focusField(retailPriceEdit);
        else if (refused(in.realPrice))
            focusField(discountPriceEdit);
        // The dialog stays open and nothing is stored.
        return;
    }
    m_clause = result.clause;
    m_params = result.params;
    m_connector = result.connector;
    m_anyCondition = result.anyCondition;
    // When no condition took part, the dialog closes as Rejected, like Cancel, although the result
    // has been stored.
    done(m_anyCondition ? kConditionResult : QDialog::Rejected);
}

void PriceFilterDialog::showEvent(QShowEvent* event) {
    // The list is filled on the first show only; later shows keep that list even if the
    // catalogue's remains change.
    if (!m_remainsFilled) {
        m_remainsFilled = true;
        remainsCombo->addItems(m_catalogue.remainsList());
        // addItems on the empty combo made the first item current, so the "no pick" state is
        // restored.
        remainsCombo->setCurrentIndex(-1);
    }
    // The list is filled before the base shows the dialog, and focus is set after it is shown.
    QDialog::showEvent(event);
    focusFirstFilled();
}

void PriceFilterDialog::focusFirstFilled() {
    const FilterInput in = input();
    const std::pair<const FilterRow*, QWidget*> order[] = {
        {&in.number, numberEdit},           {&in.descr, descrEdit},        {&in.price, retailPriceEdit},
        {&in.realPrice, discountPriceEdit}, {&in.producer, producerCombo}, {&in.group, discountGroupCombo},
        {&in.remains, remainsCombo},
    };
    // Falls back to the number edit when every row is empty, for example right after clear.
    QWidget* target = numberEdit;
    for (const auto& [row, field] : order) {
        if (!row->value.isEmpty()) {
            target = field;
            break;
        }
    }
    focusField(target);
}

void PriceFilterDialog::focusField(QWidget* field) {
    field->setFocus(Qt::OtherFocusReason);
    // A line edit also gets its text selected, so typing replaces it.
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
}

void PriceFilterDialog::stripNumberSpaces(const QString& text) {
    // Text without spaces returns here, which also ends the textChanged raised by the setText
    // below.
    if (!text.contains(QLatin1Char(' ')))
        return;
    const int cursor = numberEdit->cursorPosition();
    // Worked example: "AB 12 3" with the cursor at 5 (after "AB 12") has one space before the
    // cursor, so the text becomes "AB123" and the cursor moves to 4, still just after the 2.
    const int spacesBefore = int(text.left(cursor).count(QLatin1Char(' ')));
    QString stripped = text;
    stripped.remove(QLatin1Char(' '));
    numberEdit->setText(stripped);
    numberEdit->setCursorPosition(cursor - spacesBefore);
}

void PriceFilterDialog::formatPrice(QLineEdit* edit) {
    double value = 0;
    // Text that does not parse stays as typed, so okClicked can point at it.
    if (parseFilterPrice(edit->text(), &value))
        edit->setText(formatDisplay(value, kPriceFormat));
}

bool PriceFilterDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // F2 presses OK from any child.
    if (key == Qt::Key_F2) {
        okButton->click();
        return true;
    }
    // Enter on the remains list, the last field, presses OK instead of stepping on.
    if (watched == remainsCombo && isEnter(key)) {
        okButton->click();
        return true;
    }
    // Only the first six value fields step; the check box, operator lists and buttons keep their
    // own key handling.
    const bool stepField = watched == numberEdit || watched == descrEdit || watched == retailPriceEdit ||
                           watched == discountPriceEdit || watched == producerCombo ||
                           watched == discountGroupCombo;
    if (!stepField)
        return false;
    // Up is swallowed, so it neither steps back nor changes a pick list's choice.
    if (key == Qt::Key_Up)
        return true;
    if (key == Qt::Key_Down || isEnter(key)) {
        // Down and Enter move focus to the next widget in tab order.
        focusNextChild();
        return true;
    }
    return false;
}

PriceFindDialog::PriceFindDialog(Catalogue& catalogue, QWidget* parent)
    : PriceFilterDialog(catalogue, parent) {
    // Only the object name and the title differ from PriceFilterDialog.
    setObjectName(QStringLiteral("TF_Find"));
    setWindowTitle(QStringLiteral("Поиск"));
}
