#pragma once

#include <QDialog>

class DataGrid;
class QueryRowsModel;
class ShellServices;

// "Черновики": the saved drafts and the lines of the current one. Opening a draft puts its lines into the
// basket (an open basket window is emptied and closed first) and deletes the draft; the dialog then
// closes with Accepted. The caller owns the dialog and runs it modally.
class DraftChooser : public QDialog {
    Q_OBJECT
public:
    // Reads the drafts; a failure is shown and leaves the list empty.
    explicit DraftChooser(ShellServices& shell, QWidget* parent = nullptr);
    ~DraftChooser() override;

    // Opens the current draft; nothing when there is none.
    void openCurrent();

    DataGrid* draftsGrid() const { return m_draftsGrid; }
    DataGrid* linesGrid() const { return m_linesGrid; }

private:
    void openLines();

    ShellServices& m_shell;
    QueryRowsModel* m_drafts = nullptr;
    QueryRowsModel* m_lines = nullptr;
    DataGrid* m_draftsGrid = nullptr;
    DataGrid* m_linesGrid = nullptr;
};
