#pragma once

#include "catalogue/CategoryTree.h"
#include "catalogue/Item.h"

#include <QSize>
#include <QWidget>
#include <memory>

class AnalogListPanel;
class DataGrid;
struct GridColumn;
class QLabel;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QueryRowsModel;
class ShellServices;
class Catalogue;

// What the searches by category and by producer share: the items of the chosen branch, the direct and
// conditional analogs of the chosen item, the basket commands and the display mode. The first lists are
// the subclasses'. Lives on the user-interface thread.
class TreeSearchWindow : public QWidget {
    Q_OBJECT
public:
    ~TreeSearchWindow() override;

    // The analogs of the current Items row.
    void refresh();
    void addCurrentToBasket();
    void setShowAnalogs(bool direct, bool conditional);

    DataGrid* itemGrid() const { return m_itemGrid; }
    DataGrid* directGrid() const;
    DataGrid* conditionalGrid() const;
    QMenu* popupMenu() const { return m_popup; }
    const Item* currentItem() const { return m_currentItem.get(); }
    QString statusText(int panel) const;

protected:
    TreeSearchWindow(ShellServices& shell, const QString& windowClass, const QString& caption);

    // The producer an item of Items belongs to, as the refresh names it.
    virtual QString currentProducer() const = 0;
    // Lays out the subclass's lists left of the items and analogs.
    void buildLayout(QWidget* lists);
    // The role of a tree node's producer name.
    static constexpr int kNameRole = Qt::UserRole + 1;
    // Shows nodes in tree: each node's category id under Qt::UserRole, its producer name under kNameRole.
    static void fillTreeWidget(QTreeWidget* tree, const TreeNodes& nodes);
    // A read-only tree without a header, and a grid of search rows without sorting or incremental search.
    static QTreeWidget* makeTree(const QString& name, const QString& hint);
    static DataGrid* makeGrid(const QString& name, const QList<GridColumn>& columns, QueryRowsModel* model);
    // content with the title above it.
    static QWidget* titled(const QString& title, QWidget* content);
    // Return or Enter.
    static bool isEnter(int key);
    void openItems(const QString& sql, const QVariantMap& params);
    void closeItems();
    void closeAnalogs();
    void clearStatus();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    ShellServices& m_shell;
    Catalogue& m_catalogue;
    DataGrid* m_itemGrid = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_popup = nullptr;

public:
    // Wide enough for every column of the grids at its given width: what a new window gets.
    QSize sizeHint() const override { return m_defaultSize; }

private:
    void onAnalogClicked(DataGrid* grid);
    bool gridHasRows(const DataGrid* grid) const;

    QueryRowsModel* m_itemsModel = nullptr;
    AnalogListPanel* m_analogs = nullptr;
    bool m_itemsOpen = false;
    QLabel* m_panels[3] = {};
    std::unique_ptr<Item> m_currentItem;
    bool m_placed = false;
    QSize m_defaultSize;
};
