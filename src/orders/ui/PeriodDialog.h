#pragma once

#include <QDate>
#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QPushButton;
class QSpinBox;

// "Неровный период": a first and a last day picked by the user, the last one either chosen or counted
// from the first. The caller owns the dialog and runs it with choosePeriod. User-interface thread only.
class PeriodDialog : public QDialog {
    Q_OBJECT
public:
    explicit PeriodDialog(QWidget* parent = nullptr);
    ~PeriodDialog() override;

    // Shows start and end and runs the dialog modally. On OK writes the chosen days back and returns
    // true; otherwise leaves both unchanged and returns false.
    bool choosePeriod(QDate& start, QDate& end);
    // The same with date-times: the times are ignored, and the chosen days come back at midnight.
    bool choosePeriod(QDateTime& start, QDateTime& end);

    // OK: accepts unless the end lies before the start, which is refused with a message.
    void confirm();

private:
    void justAddChanged();
    void updateEnd();

    QDateEdit* m_begin = nullptr;
    QDateEdit* m_end = nullptr;
    QCheckBox* m_justAdd = nullptr;
    QSpinBox* m_days = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
