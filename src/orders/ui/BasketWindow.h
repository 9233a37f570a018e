#pragma once

#include "orders/Basket.h"
#include "orders/OrderSending.h"
#include "orders/OrderStore.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class DataGrid;
class FtpJob;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QToolBar;
class QueryRowsModel;
class ShellServices;
class Catalogue;

// "Корзина": the shell's basket as a grid with prices and sums. Edits quantities and notes, deletes lines,
// undoes the last change, mails and exports the basket, adds pasted lines, saves it as a draft and sends
// it as an order. Shows a stored order read-only for the order journal. An MDI child that deletes itself
// when closed. User-interface thread only; the upload of an order runs on a worker.
class BasketWindow : public QWidget {
    Q_OBJECT
public:
    explicit BasketWindow(ShellServices& shell, QWidget* parent = nullptr);
    ~BasketWindow() override;

    // Reloads the grid from the basket.
    void refreshGrid();

    // A stored order shown read-only, captioned "Заказ №N от DATE".
    void setReadOnly(int key, const QDate& date);
    void setReadOnly();
    // The user's basket again, captioned "Корзина".
    void setEditable();
    bool isReadOnly() const { return m_readOnly; }
    // While an order is being uploaded nothing may change the basket.
    bool isSending() const;

    // Whether the window stores its position when it closes (the close query turns this off).
    void setPlacementStored(bool stored) { m_placementStored = stored; }

    // "Изменить": the quantity and note of the current line through the quantity dialog.
    void editCurrent();
    // "Удалить": the selected lines, or the current one when none is selected.
    void deleteSelected();
    // "Удалить всё".
    void deleteAll();
    // "Назад": the basket as it was before the last change.
    void undo();
    // "Отправить заказ почтой".
    void mailBasket();
    // "Экспорт прайса в Excel": the grid into Корзина.xlsx in the home folder, then opened.
    void exportBasket();
    QString exportPath() const;
    // "Вставить из буфера": lines of "number;quantity[;producer]" from the clipboard.
    void pasteFromClipboard();
    // Adds the lines of a bulk-entry text; problems are listed and the rest added only when accepted.
    void pasteText(const QString& text);
    // The order journal button.
    void openJournal();

    // "Сохранить в черновики": stores the basket as a draft, empties it and closes the window. Nothing
    // for an empty basket. Throws db::Error, or std::runtime_error while an order is being sent (the
    // basket is then kept).
    void saveDraft();
    // "Заказать товар": stores the order into the outbox, writes its file and starts its upload; once it
    // has succeeded the order is sent (status 1), its lines leave the basket and an empty window closes.
    // An unreachable server asks whether the order stays queued; any other failure before the rename
    // is shown and withdraws the order (basket and file stay); one after it keeps the order queued.
    void sendOrder();
    // The key of the order last sent or being sent; 0 before.
    int orderId() const { return m_orderId; }

    DataGrid* grid() const { return m_grid; }
    QueryRowsModel* rowsModel() const { return m_rows; }

Q_SIGNALS:
    // An upload ended; stored is true when the order was stored.
    void sendFinished(bool stored);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    // The parts buildLayout puts together, top to bottom.
    void buildCommands();
    void buildPopup();
    void buildGrid();
    QHBoxLayout* buildButtons();
    QStatusBar* buildStatusBar();
    QAction* addCommand(const QString& name, const QString& text, void (BasketWindow::*handler)());
    void applyCommandStates();
    void takeSnapshot();
    void changed();
    void sortRows(int column, Qt::SortOrder order);
    int currentItemId() const;
    void selectItem(int id);
    void showPopup(const QPoint& pos);
    void uploadEnded();
    // After a failed upload: whether the order stays stored (queued); else it is withdrawn.
    bool keepOrAbandonFailedOrder(const QString& failure);
    void closeWindow();

    ShellServices& m_shell;
    Catalogue& m_catalogue;
    Basket& m_basket;
    Basket m_undo;
    bool m_readOnly = false;
    bool m_placementStored = true;
    bool m_placed = false;
    int m_orderId = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    std::unique_ptr<FtpJob> m_upload;
    PreparedOrder m_sending; // while its upload runs
    std::shared_ptr<OrderDelivery> m_delivery;

    QueryRowsModel* m_rows = nullptr;
    DataGrid* m_grid = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_popup = nullptr;
    QAction* m_edit = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_deleteAll = nullptr;
    QAction* m_back = nullptr;
    QAction* m_mail = nullptr;
    QAction* m_export = nullptr;
    QAction* m_paste = nullptr;
    QAction* m_journal = nullptr;
    QList<QAction*> m_separators;
    QAction* m_menuEdit = nullptr;
    QAction* m_menuDelete = nullptr;
    QAction* m_menuDeleteAll = nullptr;
    QAction* m_menuBack = nullptr;
    QAction* m_menuMail = nullptr;
    QAction* m_menuExport = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_saveDraft = nullptr;
    QPushButton* m_send = nullptr;
    QLabel* m_itemsPanel = nullptr;
    QLabel* m_partsPanel = nullptr;
    QLabel* m_sendPanel = nullptr;
};
