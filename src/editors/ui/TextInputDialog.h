#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// One line of text asked for under a title (caption and label both show it). F2 anywhere is OK, Esc
// cancels. The caller owns the dialog, runs it and reads text() after OK.
class TextInputDialog : public QDialog {
    Q_OBJECT
public:
    TextInputDialog(const QString& title, const QString& initialText, QWidget* parent = nullptr);
    ~TextInputDialog() override;

    QString text() const;
    QLineEdit* edit() const { return m_info; }

    // Runs the dialog modally; on OK writes the entered text into text and returns true.
    static bool ask(const QString& title, QString& text, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QLineEdit* m_info = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
