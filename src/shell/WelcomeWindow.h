#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// The first start of a new user, shown instead of error boxes when the home has no catalogue: creates an
// empty or the demo catalogue in the home, or takes a folder that already holds one (and remembers it);
// says where the data lives. Accepted once the chosen home has a catalogue.
class WelcomeWindow : public QDialog {
    Q_OBJECT
public:
    // cliProgram is velotrix-cli, which builds the demo catalogue.
    WelcomeWindow(const QString& home, const QString& cliProgram, QWidget* parent = nullptr);

    // The home to start on: the one given, or the folder chosen.
    QString home() const { return m_home; }
    // Whether the demo catalogue was made: its distributor is to be started.
    bool demoChosen() const { return m_demo; }

    void createEmptyCatalogue();
    void createDemoCatalogue();
    // Takes folder as the home when it holds a catalogue (DB/DataBase.db, or a delivered DB/DataBase.mdb).
    void useFolder(const QString& folder);

private:
    void chooseFolder();
    bool prepareDbFolder();

    QString m_home;
    QString m_cliProgram;
    bool m_demo = false;
};
