#pragma once

#include <QDialog>

class QListWidget;

// Chooses one table of a source file from a sorted list. OK or a double click returns the selected
// name, or the first one when none is selected; Cancel returns the empty text.
class TableSelectDialog : public QDialog {
    Q_OBJECT
public:
    TableSelectDialog(const QStringList& tables, QWidget* parent = nullptr);

    QString chosenTable() const { return m_chosen; }

    // Runs the dialog modally; the chosen name or the empty text.
    static QString choose(const QStringList& tables, QWidget* parent);

private:
    void acceptSelection();

    QListWidget* m_list;
    QString m_chosen;
};
