#pragma once

#include <QDialog>

class QLabel;
class QTimer;
class TF_DM;

// The splash window: shown modally once at start while the data module's lists and trees load, with the
// step under way in lbl1. Closes itself with Accepted when loading ends.
class TF_Hello : public QDialog {
    Q_OBJECT
public:
    explicit TF_Hello(TF_DM& dm, QWidget* parent = nullptr);

    QLabel* lbl1;
    QTimer* Timer1;

Q_SIGNALS:
    // The progress text of a step, emitted as the step starts.
    void stepStarted(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Timer1Timer();
    void setStep(const QString& text);

    TF_DM& m_dm;
};
