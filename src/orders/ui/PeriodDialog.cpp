/*
 * Builds the period dialog: two calendar date edits, a check box that switches the end from being
 * picked to being counted as the start plus a number of days, and OK and Cancel. choosePeriod
 * loads the caller's dates, runs the dialog modally and copies the edits back only when it is
 * accepted. confirm refuses an end before the start. While counting is on, updateEnd keeps the end
 * at start plus days on every change of either, and the end edit is disabled so that only the
 * count moves it.
 */
#include "orders/ui/PeriodDialog.h"

#include "platform/desktop/Prompts.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

QDateEdit* dateEdit(const QString& name, const QString& hint, QWidget* parent) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(kDateFormat);
    edit->setToolTip(hint);
    return edit;
}

} // namespace

PeriodDialog::PeriodDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmNotPlainPeriod"));
    setWindowTitle(QStringLiteral("Неровный период"));

    m_begin = dateEdit(
        QStringLiteral("DEBeg"),
        QStringLiteral("Начало промежутка видимости\n(операции за этот день будут показываться)"), this);
    m_end = dateEdit(
        QStringLiteral("DEEnd"),
        QStringLiteral("Конец промежутка видимости\n(операции за этот день уже не будут показываться)"),
        this);
    // Both edits open on today; choosePeriod overwrites them before each run.
    const QDate today = QDate::currentDate();
    m_begin->setDate(today);
    m_end->setDate(today);

    m_justAdd = new QCheckBox(QStringLiteral("Прибавить дней :"), this);
    m_justAdd->setObjectName(QStringLiteral("ChBJustAdd"));
    m_days = new QSpinBox(this);
    m_days->setObjectName(QStringLiteral("SpEdit"));
    // The count is at least 1, so a counted end always lies after the start and confirm's check
    // cannot fail in counting mode; for example, start 01.03 with 1 day gives end 02.03.
    m_days->setRange(1, 1000);
    m_days->setValue(1);
    m_days->setToolTip(QStringLiteral("Сколько дней прибавлять"));
    // Disabled until the check box is ticked, and updateEnd reads this enabled state as its only
    // sign that counting is on.
    m_days->setEnabled(false);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btOK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("btCancel"));

    auto* fields = new QGridLayout;
    auto* beginLabel = new QLabel(QStringLiteral("Начало :"), this);
    beginLabel->setBuddy(m_begin);
    auto* endLabel = new QLabel(QStringLiteral("Конец :"), this);
    endLabel->setBuddy(m_end);
    fields->addWidget(beginLabel, 0, 0);
    fields->addWidget(m_begin, 0, 1);
    fields->addWidget(endLabel, 1, 0);
    fields->addWidget(m_end, 1, 1);
    fields->addWidget(m_justAdd, 2, 0);
    fields->addWidget(m_days, 2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* root = new QVBoxLayout(this);
    root->addLayout(fields);
    root->addLayout(buttons);

    connect(m_justAdd, &QCheckBox::toggled, this, &PeriodDialog::justAddChanged);
    // A new count and a new start both recompute the end; updateEnd does nothing while counting is
    // off.
    connect(m_days, &QSpinBox::valueChanged, this, &PeriodDialog::updateEnd);
    connect(m_begin, &QDateEdit::dateChanged, this, &PeriodDialog::updateEnd);
    connect(m_ok, &QPushButton::clicked, this, &PeriodDialog::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // F2 clicks OK, so it passes through confirm's check just as the button does.
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    f2->setContext(Qt::WindowShortcut);
    connect(f2, &QShortcut::activated, m_ok, &QPushButton::click);
}

PeriodDialog::~PeriodDialog() = default;

bool PeriodDialog::choosePeriod(QDate& start, QDate& end) {
    m_begin->setDate(start);
    m_end->setDate(end);
    // When the box is still ticked from an earlier run, the caller's end is replaced at once by
    // start plus days.
    updateEnd();
    if (exec() != QDialog::Accepted)
        return false;
    start = m_begin->date();
    end = m_end->date();
    return true;
}

// The times are dropped, and the chosen days come back at the start of the day in local time.
bool PeriodDialog::choosePeriod(QDateTime& start, QDateTime& end) {
    QDate first = start.date();
    QDate last = end.date();
    if (!choosePeriod(first, last))
        return false;
    start = first.startOfDay();
    end = last.startOfDay();
    return true;
}

void PeriodDialog::confirm() {
    // Equal dates pass; only an end strictly before the start is refused, and the dialog then
    // stays open for a correction.
    if (m_end->date() < m_begin->date()) {
        Prompts::instance().information(QStringLiteral("Дата начала должна быть меньше даты конца!"),
                                        QStringLiteral("Velotrix"));
        return;
    }
    accept();
}

// Ticking disables the end edit and counts the end from the start; unticking makes the end
// editable again and leaves it at the last counted value.
void PeriodDialog::justAddChanged() {
    const bool add = m_justAdd->isChecked();
    m_days->setEnabled(add);
    m_end->setEnabled(!add);
    updateEnd();
}

// While the number of days counts, the end follows the start.
void PeriodDialog::updateEnd() {
    if (m_days->isEnabled())
        m_end->setDate(m_begin->date().addDays(m_days->value()));
}
