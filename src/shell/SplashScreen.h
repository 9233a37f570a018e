#pragma once

#include <QDialog>

class QLabel;
class QTimer;
class Catalogue;

// The splash window: shown modally once at start while the data module's lists and trees load, with the
// step under way in stepLabel. Loading starts once the splash has been painted; it closes itself with
// Accepted when loading ends.
class SplashScreen : public QDialog {
    Q_OBJECT
public:
    explicit SplashScreen(Catalogue& catalogue, QWidget* parent = nullptr);

    QLabel* stepLabel;
    QTimer* stepTimer;

Q_SIGNALS:
    // The progress text of a step, emitted as the step starts.
    void stepStarted(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadLists();
    void setStep(const QString& text);

    Catalogue& m_catalogue;
    bool m_painted = false;
};
