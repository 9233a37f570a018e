#include "editors/ui/QuestionDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QuestionDialog::QuestionDialog(const QString& question, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmQuestion"));
    setWindowTitle(QStringLiteral("Вопрос"));
    m_question = new QLabel(question, this);
    m_question->setObjectName(QStringLiteral("Question"));
    m_question->setAlignment(Qt::AlignCenter);
    m_question->setWordWrap(true);
    m_yes = new QPushButton(QStringLiteral("Да"), this);
    m_yes->setObjectName(QStringLiteral("btnOK"));
    m_yes->setDefault(true);
    m_no = new QPushButton(QStringLiteral("Нет"), this);
    m_no->setObjectName(QStringLiteral("btnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_yes);
    buttons->addWidget(m_no);
    buttons->addStretch(1);
    auto* root = new QVBoxLayout(this);
    root->addWidget(m_question, 1);
    root->addLayout(buttons);
    setMinimumWidth(300);

    connect(m_yes, &QPushButton::clicked, this, [this] { done(Yes); });
    connect(m_no, &QPushButton::clicked, this, [this] { done(No); });
}

QuestionDialog::~QuestionDialog() = default;

QString QuestionDialog::question() const {
    return m_question->text();
}

QuestionDialog::Answer QuestionDialog::ask(const QString& question, QWidget* parent) {
    QuestionDialog dialog(question, parent);
    return Answer(dialog.exec());
}

void QuestionDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_no->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
