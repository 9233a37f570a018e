/*
 * Builds the question dialog: a centred, wrapping label above Yes, No and an optional Cancel
 * button. Each button ends the modal loop through done() with its own Answer code, and ask()
 * builds the dialog, runs it and converts the result.
 */
#include "editors/ui/QuestionDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QuestionDialog::QuestionDialog(const QString& question, QWidget* parent, const Buttons& buttons)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmQuestion"));
    setWindowTitle(QStringLiteral("Вопрос"));
    m_question = new QLabel(question, this);
    m_question->setObjectName(QStringLiteral("Question"));
    m_question->setAlignment(Qt::AlignCenter);
    m_question->setWordWrap(true);
    m_yes = new QPushButton(buttons.yes, this);
    m_yes->setObjectName(QStringLiteral("btnOK"));
    m_yes->setDefault(true);
    m_no = new QPushButton(buttons.no, this);
    m_no->setObjectName(QStringLiteral("btnCancel"));
    // The third button exists only when its text is not empty; m_cancel stays null otherwise, and
    // keyPressEvent tests for that.
    if (!buttons.cancel.isEmpty()) {
        m_cancel = new QPushButton(buttons.cancel, this);
        m_cancel->setObjectName(QStringLiteral("btnAbort"));
        connect(m_cancel, &QPushButton::clicked, this, [this] { done(Cancel); });
    }

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_yes);
    row->addWidget(m_no);
    if (m_cancel)
        row->addWidget(m_cancel);
    row->addStretch(1);
    auto* root = new QVBoxLayout(this);
    root->addWidget(m_question, 1);
    root->addLayout(row);
    setMinimumWidth(300);

    connect(m_yes, &QPushButton::clicked, this, [this] { done(Yes); });
    connect(m_no, &QPushButton::clicked, this, [this] { done(No); });
}

QuestionDialog::~QuestionDialog() = default;

QString QuestionDialog::question() const {
    return m_question->text();
}

QuestionDialog::Answer QuestionDialog::ask(const QString& question, QWidget* parent, const Buttons& buttons) {
    QuestionDialog dialog(question, parent, buttons);
    // exec returns the code given to done(). A close by any other path rejects the dialog, which
    // gives Closed.
    return Answer(dialog.exec());
}

void QuestionDialog::keyPressEvent(QKeyEvent* event) {
    // Esc with no modifiers clicks Cancel, or No when there is no Cancel button. Other keys, Enter
    // on the default Yes button among them, go to QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        (m_cancel ? m_cancel : m_no)->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
