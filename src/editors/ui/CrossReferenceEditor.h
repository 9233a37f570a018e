#pragma once

#include "editors/CrossReferenceEdit.h"

#include <QWidget>

class Catalogue;
class DataGrid;
class LazySqlModel;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;
class ShellServices;

// The editor of one item's direct cross-references ("TfrmEditCrossData"): the item is chosen on the left,
// candidates on the right; analogs are added and marked for removal in memory and written by "Применить".
// Both item lists read their rows on demand, so that the editor opens at once on a large catalogue. An MDI
// child, one at a time; user-interface thread only.
class CrossReferenceEditor : public QWidget {
    Q_OBJECT
public:
    explicit CrossReferenceEditor(ShellServices& shell, QWidget* parent = nullptr);
    ~CrossReferenceEditor() override;

    QLineEdit* numberEdit() const { return m_num; }
    QLineEdit* candidateNumberEdit() const { return m_num2; }
    DataGrid* itemGrid() const { return m_items; }
    DataGrid* candidateGrid() const { return m_items2; }
    QTableWidget* analogGrid() const { return m_analogGrid; }
    QTableWidget* removalGrid() const { return m_removalGrid; }
    const CrossReferenceEdit& edit() const { return m_edit; }
    QString statusText(int panel) const;
    // Whether either item list is still reading its keys.
    bool isLoading() const;

    // Makes the current row of the left list the edited item; with unapplied changes of another item, asks
    // first (Применить / Не применять / Отмена).
    void loadCurrentItem();
    // The current row of the right list as a new analog.
    void addCandidate();
    // The selected analog to the removals.
    void markSelected();
    // The selected removal back to the analogs.
    void takeBackSelected();
    void apply();
    void cancelChanges();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    // The parts buildLayout puts together.
    void buildLists();
    void buildButtons();
    QGridLayout* columnsLayout();
    QStatusBar* buildStatusBar();
    void connectWidgets();
    void onNumberChanged(const QString& text);
    void onCandidateNumberChanged(const QString& text);
    void openList(LazySqlModel* model, const QString& text);
    void refillGrids();
    static void fillGrid(QTableWidget* grid, const std::vector<Item>& list);
    static int selectedId(const QTableWidget* grid);
    bool itemsHaveRows() const;
    // Asks what becomes of the unapplied changes before another item is loaded: applied or dropped (true),
    // or the move called off (false).
    bool settleChanges();

    ShellServices& m_shell;
    Catalogue& m_catalogue;
    CrossReferenceEdit m_edit;

    QLineEdit* m_num = nullptr;
    QLineEdit* m_num2 = nullptr;
    DataGrid* m_items = nullptr;
    DataGrid* m_items2 = nullptr;
    LazySqlModel* m_itemsModel = nullptr;
    LazySqlModel* m_candidatesModel = nullptr;
    bool m_itemsOpen = false;
    bool m_candidatesOpen = false;
    int m_loadedRow = -1; // the row of the edited item in the left list
    QTableWidget* m_analogGrid = nullptr;
    QTableWidget* m_removalGrid = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_mark = nullptr;
    QPushButton* m_takeBack = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_panels[2] = {};
    bool m_placed = false;
};
