#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The texts of a question's buttons.
struct QuestionButtons {
    QString yes = QStringLiteral("Да");
    QString no = QStringLiteral("Нет");
    QString cancel; // empty: no third button
};

// "Вопрос": a yes-or-no question. "Да" (the default button) ends with Yes, "Нет" with No; closing the window
// otherwise ends with neither. Given a third button ("btnAbort"), the question can also be called off: that
// button and Esc end with Cancel; without one Esc ends with No.
class QuestionDialog : public QDialog {
    Q_OBJECT
public:
    enum Answer { Closed = QDialog::Rejected, Yes = QDialog::Accepted, No = 2, Cancel = 3 };

    using Buttons = QuestionButtons;

    explicit QuestionDialog(const QString& question, QWidget* parent = nullptr, const Buttons& buttons = {});
    ~QuestionDialog() override;

    QString question() const;

    // Runs the dialog modally over parent.
    static Answer ask(const QString& question, QWidget* parent, const Buttons& buttons = {});

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_question = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
    QPushButton* m_cancel = nullptr;
};
