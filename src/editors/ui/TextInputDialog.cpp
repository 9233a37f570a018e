/*
 * Builds the one-line input dialog: the title shows as both caption and label above the edit. OK
 * accepts and Cancel rejects the dialog, F2 clicks OK, and ask() passes the text in and, after OK,
 * back out.
 */
#include "editors/ui/TextInputDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

TextInputDialog::TextInputDialog(const QString& title, const QString& initialText, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmInputStr"));
    setWindowTitle(title);
    m_label = new QLabel(title, this);
    m_label->setObjectName(QStringLiteral("text"));
    m_info = new QLineEdit(initialText, this);
    m_info->setObjectName(QStringLiteral("info"));
    m_label->setBuddy(m_info);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* root = new QVBoxLayout(this);
    root->addWidget(m_label);
    root->addWidget(m_info);
    root->addLayout(buttons);
    setMinimumWidth(320);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The window context makes F2 work wherever focus is inside this dialog.
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    f2->setContext(Qt::WindowShortcut);
    connect(f2, &QShortcut::activated, m_ok, &QPushButton::click);
}

TextInputDialog::~TextInputDialog() = default;

QString TextInputDialog::text() const {
    return m_info->text();
}

bool TextInputDialog::ask(const QString& title, QString& text, QWidget* parent) {
    TextInputDialog dialog(title, text, parent);
    // On cancel or close, text keeps the value the caller passed in.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.text();
    return true;
}

void TextInputDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus goes to the edit on every show, so typing starts there.
    m_info->setFocus();
}
