/*
 * A modal list of a source's table names, sorted with a Russian, case-insensitive collator. OK and
 * a double click both go through acceptSelection, and Cancel rejects. choose builds the dialog,
 * runs it and returns the picked name, or empty text when it is rejected.
 */
#include "import/ui/TableSelectDialog.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TableSelectDialog::TableSelectDialog(const QStringList& tables, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmTableSelect"));
    setWindowTitle(QStringLiteral("Выбрать таблицу"));
    // Kept above the other windows while it is open.
    setWindowFlag(Qt::WindowStaysOnTopHint);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("TableList"));
    QStringList sorted = tables;
    // Case-insensitive, so "abc" sorts before "ABD" rather than after it.
    QCollator collator(QLocale(QLocale::Russian));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(sorted.begin(), sorted.end(), collator);
    m_list->addItems(sorted);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &TableSelectDialog::acceptSelection);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TableSelectDialog::acceptSelection);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TableSelectDialog::acceptSelection() {
    // The current item counts only when it is also selected; otherwise the first row is taken. An
    // empty list leaves m_chosen null, so the empty text is returned.
    if (QListWidgetItem* item = m_list->currentItem(); item && item->isSelected())
        m_chosen = item->text();
    else if (m_list->count() > 0)
        m_chosen = m_list->item(0)->text();
    accept();
}

QString TableSelectDialog::choose(const QStringList& tables, QWidget* parent) {
    TableSelectDialog dialog(tables, parent);
    // A rejected dialog returns the empty text, whatever was chosen before.
    return dialog.exec() == QDialog::Accepted ? dialog.chosenTable() : QString();
}
