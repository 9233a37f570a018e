/*
 * Builds a fixed-size tool dialog of seven filter rows and a bottom bar. Each row has a bold
 * caption, an operator list and a value, which is either a line edit or a pick list; the bar holds
 * an И/ИЛИ choice with OK, Cancel and Очистить. input() reads the widgets into a FilterInput.
 * okClicked passes that to buildFilterClause, then either warns and stays open or stores the
 * clause, params, connector and flag for the getters and closes. An event filter on every child
 * turns F2, Enter, Up and Down into OK and field stepping, while the number and price edits tidy
 * their text. TF_Find reuses the whole form under another name and title.
 */
#include "U_Filtr.h"

#include "platform/ui/DisplayFormat.h"
#include "shell/Dm.h"
#include "shell/Prompts.h"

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

constexpr QSize kClientSize(464, 232);
constexpr int kRowHeight = 21;
constexpr int kOperatorWidth = 64;
constexpr int kTextLimit = 50;
// Display format for a parsed price, applied by formatPrice when a price edit finishes editing.
const QString kPriceFormat = QStringLiteral("0.####,");

// The tool tip is built by filterOperatorHint from the same operators, and the fixed
// kOperatorWidth by kRowHeight size keeps every operator column aligned.
QComboBox* operatorList(const QString& name, const QStringList& operators, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(operators);
    combo->setToolTip(filterOperatorHint(operators));
    combo->setFixedSize(kOperatorWidth, kRowHeight);
    return combo;
}

// A maxLength of 0 leaves Qt's default limit; the price edits pass 0 and the text edits pass
// kTextLimit.
QLineEdit* valueEdit(const QString& name, int maxLength, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setFixedHeight(kRowHeight);
    return edit;
}

QComboBox* pickList(const QString& name, const QStringList& items, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items);
    // addItems on an empty combo makes the first item current, so the index is set back to -1 to
    // start with no pick.
    combo->setCurrentIndex(-1);
    combo->setFixedHeight(kRowHeight);
    return combo;
}

// No pick (index -1) gives an empty string, the same value an untouched line edit gives;
// focusFirstFilled treats both as not filled.
QString pickedValue(const QComboBox* combo) {
    return combo->currentIndex() >= 0 ? combo->currentText() : QString();
}

void resetOperator(QComboBox* combo, const QString& op) {
    // findText returns -1 for an operator not in the list, which leaves that operator blank.
    combo->setCurrentIndex(combo->findText(op));
}

// Both the main Return key and the keypad Enter key count.
bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// Qt::Tool makes this a tool window of parent. The pick lists are filled from dm's lists only
// here, so a later change to those lists shows only in a dialog built afterwards.
TF_Filtr::TF_Filtr(TF_DM& dm, QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("TF_Filtr"));
    setWindowTitle(QStringLiteral("Параметры выборки"));
    setFixedSize(kClientSize);

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(6);
    rows->setVerticalSpacing(2);
    // Only the value column stretches; the captions and operators keep their size.
    rows->setColumnStretch(2, 1);
    int rowIndex = 0;
    // Captures rowIndex by reference, so each call fills the next grid row. The caption's buddy is
    // the value widget, so focus through the caption goes to the value and not to the operator.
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

    ComboBox6 = operatorList(QStringLiteral("ComboBox6"), filterTextOperators(), this);
    Edit6 = valueEdit(QStringLiteral("Edit6"), kTextLimit, this);
    addRow(QStringLiteral("№"), ComboBox6, Edit6);
    ComboBox1 = operatorList(QStringLiteral("ComboBox1"), filterTextOperators(), this);
    Edit1 = valueEdit(QStringLiteral("Edit1"), kTextLimit, this);
    addRow(QStringLiteral("Описание"), ComboBox1, Edit1);
    ComboBox2 = operatorList(QStringLiteral("ComboBox2"), filterNumberOperators(), this);
    Edit2 = valueEdit(QStringLiteral("Edit2"), 0, this);
    addRow(QStringLiteral("Цена Розничная"), ComboBox2, Edit2);
    ComboBox5 = operatorList(QStringLiteral("ComboBox5"), filterNumberOperators(), this);
    Edit5 = valueEdit(QStringLiteral("Edit5"), 0, this);
    addRow(QStringLiteral("Цена со скидкой"), ComboBox5, Edit5);
    ComboBox3_1 = operatorList(QStringLiteral("ComboBox3_1"), filterPickOperators(), this);
    ComboBox3 = pickList(QStringLiteral("ComboBox3"), dm.ProducerList, this);
    addRow(QStringLiteral("Производитель"), ComboBox3_1, ComboBox3);
    ComboBox4_1 = operatorList(QStringLiteral("ComboBox4_1"), filterPickOperators(), this);
    ComboBox4 = pickList(QStringLiteral("ComboBox4"), dm.DiscGroupList, this);
    addRow(QStringLiteral("Группа скидок"), ComboBox4_1, ComboBox4);
    ComboBox7_1 = operatorList(QStringLiteral("ComboBox7_1"), filterRemainsOperators(), this);
    ComboBox7 = pickList(QStringLiteral("ComboBox7"), dm.RemainsList, this);
    addRow(QStringLiteral("Остаток"), ComboBox7_1, ComboBox7);

    RadioGroup1 = new QGroupBox(QStringLiteral("Дополнительные условия"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    rbAnd = new QRadioButton(QStringLiteral("И"), RadioGroup1);
    rbAnd->setObjectName(QStringLiteral("rbAnd"));
    rbOr = new QRadioButton(QStringLiteral("ИЛИ"), RadioGroup1);
    rbOr->setObjectName(QStringLiteral("rbOr"));
    auto* radios = new QHBoxLayout(RadioGroup1);
    radios->setContentsMargins(8, 2, 8, 2);
    radios->addWidget(rbAnd, 1);
    radios->addWidget(rbOr, 1);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // OK is the default button, which is why the event filter steps on with Enter in the value
    // fields instead of letting Enter press OK.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnClear = new QPushButton(QStringLiteral("Очистить"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addWidget(RadioGroup1, 1);
    for (QPushButton* button : {btnOK, btnCancel, btnClear}) {
        button->setFixedHeight(25);
        bottom->addWidget(button, 0, Qt::AlignBottom);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);
    layout->addLayout(rows);
    layout->addLayout(bottom);

    connect(btnOK, &QPushButton::clicked, this, &TF_Filtr::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnClear, &QPushButton::clicked, this, &TF_Filtr::Clear);
    // Every change to the number text, typed or set by setNumberText, goes through
    // stripNumberSpaces, so the number never keeps a space.
    connect(Edit6, &QLineEdit::textChanged, this, &TF_Filtr::stripNumberSpaces);
    // A price is reformatted only when editing finishes, so typing is not rewritten in the middle
    // of a number.
    for (QLineEdit* price : {Edit2, Edit5})
        connect(price, &QLineEdit::editingFinished, this, [this, price] { formatPrice(price); });

    // Keys are seen here before the controls get them.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // Clear runs after the widgets, connections and filters exist, so the starting state matches
    // Очистить. Clearing the number edit fires stripNumberSpaces, which returns at once on empty
    // text.
    Clear();
}

// Reads the widgets as they stand, without checking anything; each row pairs its operator's text
// with its value.
FilterInput TF_Filtr::input() const {
    FilterInput in;
    in.number = {ComboBox6->currentText(), Edit6->text()};
    in.descr = {ComboBox1->currentText(), Edit1->text()};
    in.price = {ComboBox2->currentText(), Edit2->text()};
    in.realPrice = {ComboBox5->currentText(), Edit5->text()};
    in.producer = {ComboBox3_1->currentText(), pickedValue(ComboBox3)};
    in.group = {ComboBox4_1->currentText(), pickedValue(ComboBox4)};
    in.remains = {ComboBox7_1->currentText(), pickedValue(ComboBox7)};
    // ИЛИ is the only other choice, so false means the И button is checked.
    in.orConnector = rbOr->isChecked();
    return in;
}

void TF_Filtr::setNumberText(const QString& text) {
    Edit6->setText(text);
}

void TF_Filtr::Clear() {
    // The default operators come from a default-constructed FilterInput.
    const FilterInput defaults;
    resetOperator(ComboBox6, defaults.number.op);
    resetOperator(ComboBox1, defaults.descr.op);
    resetOperator(ComboBox2, defaults.price.op);
    resetOperator(ComboBox5, defaults.realPrice.op);
    resetOperator(ComboBox3_1, defaults.producer.op);
    resetOperator(ComboBox4_1, defaults.group.op);
    resetOperator(ComboBox7_1, defaults.remains.op);
    for (QLineEdit* edit : {Edit6, Edit1, Edit2, Edit5})
        edit->clear();
    for (QComboBox* pick : {ComboBox3, ComboBox4, ComboBox7})
        pick->setCurrentIndex(-1);
    rbAnd->setChecked(true);
    // Only the flag is reset; m_clause, m_params and m_connector keep the values from the last OK.
    m_anyCondition = false;
}

void TF_Filtr::okClicked() {
    // On an error nothing is stored and the dialog stays open.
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
            focusField(Edit2);
        else if (refused(in.realPrice))
            focusField(Edit5);
        return;
    }
    m_clause = result.clause;
    m_params = result.params;
    m_connector = result.connector;
    m_anyCondition = result.anyCondition;
    // When no condition took part, the dialog closes as Rejected, just like Cancel, although the
    // result has still been stored.
    done(m_anyCondition ? kConditionResult : QDialog::Rejected);
}

void TF_Filtr::showEvent(QShowEvent* event) {
    // The base runs first, so the dialog is already shown when focus is set.
    QDialog::showEvent(event);
    focusFirstFilled();
}

void TF_Filtr::focusFirstFilled() {
    const FilterInput in = input();
    const std::pair<const FilterRow*, QWidget*> order[] = {
        {&in.number, Edit6},       {&in.descr, Edit1},     {&in.price, Edit2},       {&in.realPrice, Edit5},
        {&in.producer, ComboBox3}, {&in.group, ComboBox4}, {&in.remains, ComboBox7},
    };
    // Falls back to the number edit when every row is empty, for example right after Clear.
    QWidget* target = Edit6;
    for (const auto& [row, field] : order) {
        if (!row->value.isEmpty()) {
            target = field;
            break;
        }
    }
    focusField(target);
}

void TF_Filtr::focusField(QWidget* field) {
    field->setFocus(Qt::OtherFocusReason);
    // A line edit also gets its text selected, so typing replaces it; a combo only takes focus.
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
}

void TF_Filtr::stripNumberSpaces(const QString& text) {
    // This early return also ends the textChanged raised by the setText below, because the new
    // text has no spaces.
    if (!text.contains(QLatin1Char(' ')))
        return;
    const int cursor = Edit6->cursorPosition();
    // Worked example: "12 34 5" with the cursor at 5 (after "12 34") has 1 space before the
    // cursor, so the text becomes "12345" and the cursor moves to 4, still just after the 4.
    const int spacesBefore = int(text.left(cursor).count(QLatin1Char(' ')));
    QString stripped = text;
    stripped.remove(QLatin1Char(' '));
    Edit6->setText(stripped);
    Edit6->setCursorPosition(cursor - spacesBefore);
}

void TF_Filtr::formatPrice(QLineEdit* edit) {
    double value = 0;
    // Text that does not parse stays as typed, so okClicked can still find it and point at it.
    if (parseFilterPrice(edit->text(), &value))
        edit->setText(formatDisplay(value, kPriceFormat));
}

bool TF_Filtr::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are handled here; every other event goes to the base filter.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // F2 presses OK from any child.
    if (key == Qt::Key_F2) {
        btnOK->click();
        return true;
    }
    // Enter on ComboBox7, the last row's pick list, presses OK instead of stepping on.
    if (watched == ComboBox7 && isEnter(key)) {
        btnOK->click();
        return true;
    }
    // Only the value fields of the first six rows step; the operator lists and buttons keep their
    // own key handling.
    const bool stepField = watched == Edit6 || watched == Edit1 || watched == Edit2 || watched == Edit5 ||
                           watched == ComboBox3 || watched == ComboBox4;
    if (!stepField)
        return false;
    // Up is swallowed, so it neither steps back nor changes a pick list's choice.
    if (key == Qt::Key_Up)
        return true;
    if (key == Qt::Key_Down || isEnter(key)) {
        // Down and Enter move focus to the next widget in tab order, so Enter from these fields
        // never reaches the default OK button.
        focusNextChild();
        return true;
    }
    return false;
}

// Only the object name and the title differ from TF_Filtr.
TF_Find::TF_Find(TF_DM& dm, QWidget* parent) : TF_Filtr(dm, parent) {
    setObjectName(QStringLiteral("TF_Find"));
    setWindowTitle(QStringLiteral("Поиск"));
}
