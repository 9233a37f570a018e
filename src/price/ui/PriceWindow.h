#pragma once

#include "catalogue/Item.h"
#include "catalogue/ui/RestorableView.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class DataGrid;
enum class BasketSource;
struct ExportField;
class HotSpotSplitter;
class LazySqlModel;
class QAction;
class Worker;
class QCheckBox;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QueryRowsModel;
class ShellServices;
class Catalogue;
class PriceFilterDialog;
class PriceFindDialog;
class PriceChangeMarks;

// The price list window, an MDI child of the main window; several may be open at once. Shows the price
// list beside the category tree (tree mode) or as one flat list (list mode), with the remains and direct
// analogs of the current row and the basket below. In list mode without a filter it shows the data
// module's shared price list (rows on demand); otherwise its own item list.
// User-interface thread only. The shell and its data module must outlive the window.
class PriceWindow : public QWidget, public RestorableView {
    Q_OBJECT
public:
    explicit PriceWindow(ShellServices& shell, QWidget* parent = nullptr);
    ~PriceWindow() override;

    bool treeMode() const { return m_treeMode; }
    bool filterOn() const { return m_filterOn; }
    // The item of the current row (or the analog last put into the basket); null when there is none.
    const Item* currentItem() const { return m_currentItem.get(); }

    void showTreeMode();
    void showListMode();
    // Clipboard capture, the filter dialog, then applyFilter on OK.
    void editFilter();
    void cancelFilter();
    void addCurrentToBasket();
    // The find dialog, then the first row of the whole price list that matches.
    void find();
    // The next found row; nothing while no find is open.
    void findNext();
    bool findQueryOpen() const { return m_findOpen; }
    // The price list (tree mode: whole or the category) to "Прайс.xlsx", then opened.
    void exportPriceList();
    // Workbook columns of the whole price list: the grid's layout, the category shown, prices and the
    // discount group wider.
    QList<ExportField> wholeListFields() const;
    void addAnalogToBasket();
    // A search window on the number of grid's current row.
    void openCrossView(DataGrid* grid);
    // "Наличие с заменами" for grid's current row (the price grid or the analog grid).
    void showAnalogStock(DataGrid* grid);
    // "Просмотр корзины".
    void showBasketWindow();

    // The filter after the dialog's OK: the clause of PriceFilterDialog::clause() with its bound values.
    void applyFilter(const QString& clause, const QVariantMap& params);

    void refreshBasketCount();
    // Skipped while the basket panel is collapsed.
    void refreshBasketPanel();
    // Reads the three splitters from the settings file and applies them.
    void applySplitterSettings();
    // Grid layouts, splitters, placement and the clipboard check box, as closing saves them.
    void saveSettings();

    // The mode, the tree node and the current row (by item, else by number); no filter.
    QVariantMap viewState() const override;
    void restoreViewState(const QVariantMap& state) override;

    // Statements of the window's own queries as they stand (the item list with its parameters, the category
    // tree).
    QString itemListSql() const { return m_itemSql; }
    QVariantMap itemListParams() const { return m_itemParams; }
    QString categoryTreeSql() const { return m_treeSql; }

    DataGrid* priceGrid() const { return m_priceGrid; }
    DataGrid* remainsGrid() const { return m_remainsGrid; }
    DataGrid* analogGrid() const { return m_analogGrid; }
    DataGrid* basketPanel() const { return m_basketPanel; }
    QTreeWidget* categoryTree() const { return m_tree; }
    // 1..3 as the settings file numbers them.
    HotSpotSplitter* splitter(int index) const;
    QStatusBar* statusBar() const { return m_statusBar; }
    QLabel* basketCountLabel() const { return m_basketCount; }
    QLabel* filterPanel() const { return m_filterPanel; }
    QCheckBox* clipboardCapture() const { return m_clipboardCapture; }
    QMenu* pricePopup() const { return m_pricePopup; }
    QMenu* treePopup() const { return m_treePopup; }
    QMenu* analogPopup() const { return m_analogPopup; }
    // The "Видимые поля" submenu, rebuilt each time the price popup opens.
    QMenu* visibleFieldsMenu() const { return m_visibleFields; }
    PriceFilterDialog* filterDialog() const { return m_filter; }
    PriceFindDialog* findDialog() const { return m_find; }
    // The command of that name ("Act_Filtr"), nullptr when there is none.
    QAction* command(const QString& name) const;

    // The settings file section and keys of the four grid layouts.
    static QString layoutSection();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createCommands();
    void createToolBarCommands();
    void createGridCommands();
    void createKeyOnlyCommands();
    void createLayout();
    void createToolBar();
    void createTreePane();
    void createPanes();
    void createGrids();
    void createMenus();
    void createStatusBar();
    void updateLastUpdatePanel();
    QString longestDiscountGroupName() const;
    QAction* addCommand(const char* name, const QString& text, const QString& hint = {},
                        const QKeySequence& shortcut = {});

    void openCategoryTree();
    void loadCategoryItems();
    void onTreeCurrentChanged();
    bool locateCategory(const QVariant& id);
    void showPriceList();
    void countPriceList();
    void openFilteredList();
    void onPriceRowChanged();
    void putCurrentIntoBasket(BasketSource source);
    void captureClipboard(PriceFilterDialog* dialog);
    void reportFindEnd();
    void closeFindQuery();
    void goToFound();
    void copyNumber(DataGrid* grid);
    void showRemains(DataGrid* grid);
    void exportCategory(const QString& path);
    void rebuildCurrentItem();
    void closeSideGrids();
    void onSortRequested(int column, Qt::SortOrder order);
    void onWindowActivated();
    void updateFilterPanel();
    void updateClock();
    void fitIntoMdiArea();
    bool cascadedByMainWindow(QMdiSubWindow* sub) const;
    void showDbError(const std::exception& e);

    ShellServices& m_shell;
    Catalogue& m_catalogue;

    bool m_treeMode = true;
    bool m_filterOn = false;
    std::unique_ptr<Item> m_currentItem;
    // Prices the newest update changed, marked in the price column.
    std::unique_ptr<PriceChangeMarks> m_priceMarks;
    QString m_filterClause;
    QVariantMap m_filterParams;
    QString m_itemSql;
    QVariantMap m_itemParams;
    QString m_treeSql;
    QVariantMap m_treeParams;
    QHash<int, QTreeWidgetItem*> m_treeNodes;
    // The find query: (price row id, category id) of every match, and the position in them.
    std::vector<std::pair<int, int>> m_findRows;
    int m_findPos = -1;
    bool m_findOpen = false;
    bool m_shownOnce = false;
    bool m_activationHooked = false;

    // Models: the item list in tree mode, the item list over the flat list with a filter, the shared price
    // list, and the side grids' own.
    QueryRowsModel* m_categoryModel = nullptr;
    LazySqlModel* m_filterModel = nullptr;
    std::shared_ptr<LazySqlModel> m_priceList;
    Worker* m_priceListCounter = nullptr; // the list mode footer's total, counted off the interface thread
    QueryRowsModel* m_remainsModel = nullptr;
    QueryRowsModel* m_analogModel = nullptr;
    QueryRowsModel* m_basketModel = nullptr;

    PriceFilterDialog* m_filter = nullptr;
    PriceFindDialog* m_find = nullptr;

    QToolBar* m_toolBar = nullptr;
    QLabel* m_basketCaption = nullptr;
    QLabel* m_basketCount = nullptr;
    QCheckBox* m_clipboardCapture = nullptr;
    HotSpotSplitter* m_split1 = nullptr;
    HotSpotSplitter* m_split2 = nullptr;
    HotSpotSplitter* m_split3 = nullptr;
    QSplitter* m_treeSplitter = nullptr;
    QWidget* m_treePane = nullptr;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_treeFooter = nullptr;
    DataGrid* m_priceGrid = nullptr;
    DataGrid* m_remainsGrid = nullptr;
    DataGrid* m_analogGrid = nullptr;
    DataGrid* m_basketPanel = nullptr;
    QMenu* m_pricePopup = nullptr;
    QMenu* m_visibleFields = nullptr;
    QMenu* m_treePopup = nullptr;
    QMenu* m_analogPopup = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_statusPanels[6] = {};
    QLabel* m_filterPanel = nullptr;
    QTimer* m_clock = nullptr;
    QHash<QString, QAction*> m_commands;
};
