#pragma once

#include "catalogue/Item.h"
#include "catalogue/WindowPlacement.h"
#include "catalogue/ui/RestorableView.h"

#include <QSize>
#include <QStringList>
#include <QWidget>
#include <memory>

class AnalogListPanel;
class DataGrid;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolBar;
class LazySqlModel;
class ShellServices;
class Catalogue;
struct AnalogsShown;

// The search by part number: the items whose number matches the typed text and the direct and
// conditional analogs of the chosen one. An MDI child ("TfrmSearch"); each window keeps its own history
// and state. Lives on the user-interface thread.
class NumberSearchWindow : public QWidget, public RestorableView {
    Q_OBJECT
public:
    explicit NumberSearchWindow(ShellServices& shell, QWidget* parent = nullptr);
    ~NumberSearchWindow() override;

    // Numbers and cascades the window among the open search windows, then searches number exactly and
    // shows the analogs of the first match. Call after the window became an MDI child.
    void openWithNumber(const QString& number);

    void search();
    // The search run while the user types: the same rows as search() but no history entry, and only for a
    // text whose key is long enough while separators are ignored.
    void searchAsTyped();
    // The analogs of the current Items row.
    void refresh();
    void addCurrentToBasket();
    // Which analog lists open after a refresh ("Безусловные", "Условные", "Все").
    void setShowAnalogs(bool direct, bool conditional);

    // The typed number, the history and, after a search, the chosen item: searched again on restore.
    QVariantMap viewState() const override;
    void restoreViewState(const QVariantMap& state) override;

    QLineEdit* numberEdit() const { return m_numberEdit; }
    QPushButton* searchButton() const { return m_searchButton; }
    // "Без учёта разделителей": case, separators and look-alike letters do not matter.
    QCheckBox* ignoreSeparatorsBox() const { return m_ignoreSeparators; }
    // Starts the search as typed once the user pauses.
    QTimer* typingTimer() const { return m_typingTimer; }
    QListWidget* historyList() const { return m_historyList; }
    DataGrid* itemGrid() const { return m_itemGrid; }
    DataGrid* directGrid() const;
    DataGrid* conditionalGrid() const;
    QToolBar* toolBar() const { return m_toolBar; }
    QMenu* popupMenu(int index) const; // 1..3
    const QStringList& history() const { return m_history; }
    const Item* currentItem() const { return m_currentItem.get(); }
    QString statusText(int panel) const;
    bool itemsOpen() const { return m_itemsOpen; }
    bool directOpen() const;
    bool conditionalOpen() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public:
    // Wide enough for every column of the grids at its given width: what a new window gets.
    QSize sizeHint() const override { return m_defaultSize; }

private:
    static constexpr char16_t kCaption[] = u"Поиск";

    // NumberSearchWindowLayout.cpp: the widgets, built and wired in this order.
    void buildLayout();
    void buildSearchRow();
    void buildGrids();
    void buildToolBar();
    void buildStatusBar();
    void arrangeWidgets();
    void buildHistoryList();
    void connectGrids();
    void buildPopups();
    QMenu* buildPopup(const QString& name, const QStringList& itemNames, DataGrid* grid);
    void refreshWith(AnalogsShown shown);
    void onNumberEdited(const QString& text);
    void onNumberTyped(const QString& text);
    void openItems(const QString& text, bool exact);
    void onNumberKey(int key);
    void chooseFromHistory();
    void onItemRowChanged();
    bool onItemKey(QKeyEvent* event);
    void onAnalogClicked(DataGrid* grid);
    bool gridOpen(const DataGrid* grid) const;
    bool gridHasRows(const DataGrid* grid) const;
    void copyNumber(DataGrid* grid);
    void closeAnalogs();
    void clearStatus();
    void addToBasket();
    void restoreSettings();
    // The other MDI children of this window's area as the placement rules see them.
    QList<ChildWindow> otherWindows() const;
    void saveSettings();

    ShellServices& m_shell;
    Catalogue& m_catalogue;

    QLineEdit* m_numberEdit = nullptr;
    QPushButton* m_searchButton = nullptr;
    QCheckBox* m_ignoreSeparators = nullptr;
    QTimer* m_typingTimer = nullptr;
    QListWidget* m_historyList = nullptr;
    DataGrid* m_itemGrid = nullptr;
    AnalogListPanel* m_analogs = nullptr;
    QToolBar* m_toolBar = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_panels[3] = {};
    QMenu* m_popups[3] = {};

    LazySqlModel* m_itemsModel = nullptr;
    bool m_itemsOpen = false;

    std::unique_ptr<Item> m_currentItem;
    bool m_exactNext = false;
    bool m_searching = false;
    bool m_placed = false;
    QStringList m_history;
    QSize m_defaultSize;
};
