#pragma once

#include "catalogue/CategoryTree.h"
#include "catalogue/Item.h"

#include <QWidget>
#include <memory>

class DataGrid;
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
    DataGrid* directGrid() const { return m_directGrid; }
    DataGrid* conditionalGrid() const { return m_conditionalGrid; }
    QMenu* popupMenu() const { return m_popup; }
    const Item* currentItem() const { return m_currentItem.get(); }
    QString statusText(int panel) const;

protected:
    TreeSearchWindow(ShellServices& shell, const QString& windowClass, const QString& caption);

    // The producer an item of Items belongs to, as the refresh names it.
    virtual QString currentProducer() const = 0;
    // Lays out the subclass's lists left of the items and analogs.
    void buildLayout(QWidget* lists);
    // Shows nodes in tree: each node's category id under Qt::UserRole, its producer name under UserRole + 1.
    static void fillTreeWidget(QTreeWidget* tree, const TreeNodes& nodes);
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
    DataGrid* m_directGrid = nullptr;
    DataGrid* m_conditionalGrid = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_popup = nullptr;

private:
    void onAnalogClicked(DataGrid* grid);
    bool gridHasRows(const DataGrid* grid) const;

    QueryRowsModel* m_itemsModel = nullptr;
    QueryRowsModel* m_directModel = nullptr;
    QueryRowsModel* m_conditionalModel = nullptr;
    bool m_itemsOpen = false;
    bool m_directOpen = false;
    bool m_conditionalOpen = false;
    QLabel* m_panels[3] = {};
    QList<QAction*> m_showActions;
    std::unique_ptr<Item> m_currentItem;
    bool m_showDirect = true;
    bool m_showConditional = true;
    bool m_placed = false;
};

// Category, then producer, then item.
class CategorySearchWindow : public TreeSearchWindow {
    Q_OBJECT
public:
    explicit CategorySearchWindow(ShellServices& shell, QWidget* parent = nullptr);

    QTreeWidget* categoryTreeWidget() const { return m_categoryTree; }
    DataGrid* producers() const { return m_producers; }
    // The producer step on the current Producers row.
    void producerStep();

protected:
    QString currentProducer() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void categoryStep();

    QTreeWidget* m_categoryTree = nullptr;
    DataGrid* m_producers = nullptr;
    QueryRowsModel* m_producersModel = nullptr;
    bool m_producersOpen = false;
};

// Producer, then category, then item.
class ProducerSearchWindow : public TreeSearchWindow {
    Q_OBJECT
public:
    explicit ProducerSearchWindow(ShellServices& shell, QWidget* parent = nullptr);

    QTreeWidget* producerTreeWidget() const { return m_producerTree; }
    QTreeWidget* categoryTreeWidget() const { return m_categoryTree; }
    QString producer() const { return m_producer; }

protected:
    QString currentProducer() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void producerStep();
    void categoryStep();

    QTreeWidget* m_producerTree = nullptr;
    QTreeWidget* m_categoryTree = nullptr;
    QString m_producer;
};
