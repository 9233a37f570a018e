#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "Вопрос": a yes-or-no question. "Да" (the default button) ends with Yes, "Нет" and Esc with No; closing
// the window otherwise ends with neither.
class QuestionDialog : public QDialog {
    Q_OBJECT
public:
    enum Answer { Closed = QDialog::Rejected, Yes = QDialog::Accepted, No = 2 };

    explicit QuestionDialog(const QString& question, QWidget* parent = nullptr);
    ~QuestionDialog() override;

    QString question() const;

    // Runs the dialog modally over parent.
    static Answer ask(const QString& question, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_question = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
};
