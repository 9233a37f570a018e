#pragma once

#include "update/PriceHistory.h"

#include <QDialog>
#include <vector>

class Catalogue;
class DataGrid;
class QComboBox;
class QPushButton;
class QueryRowsModel;

// "Изменения цен": the price changes of one update (the newest first chosen) with number, producer,
// description, old and new price and percent; sorted by a header click, exported to "Изменения цен.xlsx"
// in the home folder. Run modally by the main window. User-interface thread; reads throw db::Error.
class PriceChangesWindow : public QDialog {
    Q_OBJECT
public:
    PriceChangesWindow(Catalogue& catalogue, QWidget* parent = nullptr);
    ~PriceChangesWindow() override;

    QComboBox* updateChooser() const { return m_chooser; }
    DataGrid* grid() const { return m_grid; }
    QPushButton* exportButton() const { return m_export; }
    QString exportPath() const;
    // The workbook of the rows as shown, then opened with the desktop. Failures are shown, never thrown.
    void exportChanges();

private:
    void listUpdates();
    void showUpdate(int chooserIndex);
    void showRows();
    void onSortRequested(int column, Qt::SortOrder order);

    Catalogue& m_catalogue;
    std::vector<PriceUpdate> m_updates;
    std::vector<PriceChange> m_changes;
    QComboBox* m_chooser = nullptr;
    QueryRowsModel* m_model = nullptr;
    DataGrid* m_grid = nullptr;
    QPushButton* m_export = nullptr;
};
