#pragma once

#include <QDate>
#include <QWidget>
#include <memory>
#include <vector>

class DataGrid;
class FtpJob;
class QAction;
class QHBoxLayout;
class QMenu;
class QToolBar;
class OutboxRun;
class QueryRowsModel;
class ShellServices;
class Catalogue;
struct ConfirmationCheck;

// "Статистика заказов": the drafts, sent orders and invoices of a period with the lines of the current
// one. Opens a draft into the basket or shows an order read-only in the basket window, deletes entries,
// exports either grid, and checks the distributor's server for confirmations of sent orders (at opening
// and on command) on a worker with its own connection. An MDI child that deletes itself when closed.
class OrderJournalWindow : public QWidget {
    Q_OBJECT
public:
    explicit OrderJournalWindow(ShellServices& shell, QWidget* parent = nullptr);
    ~OrderJournalWindow() override;

    // Re-reads the entries of the period, keeping the current entry when it is still listed.
    void refreshList();
    QDate periodStart() const { return m_first; }
    QDate periodEnd() const { return m_last; }
    void setPeriod(const QDate& first, const QDate& last);

    // "Дата": the period through the period dialog.
    void choosePeriod();
    // "Открыть": the current entry into the basket (a draft then leaves the journal).
    void openCurrent();
    // "Удалить": the selected entries with their lines; queued orders only after a question, and not
    // while they are being sent.
    void deleteSelected();
    // "Отправить очередь": sends the outbox on a worker; the list refreshes when it ends.
    void sendQueue();
    bool isSendingQueue() const;
    // "Экспорт в Excel" for the grid that has the focus; exportOrders and exportLines for each grid.
    void exportFocused();
    void exportOrders();
    void exportLines();
    QString ordersExportPath() const;
    QString linesExportPath() const;
    // "Копировать номер": the current line's number onto the clipboard.
    void copyNumber();
    // "Проверить статус заказа" / "Проверить статус всех заказов". Run on a worker; the list refreshes
    // and "Проверка завершенна." is shown when the check ends.
    void checkCurrent();
    void checkAll();
    bool isChecking() const;

    DataGrid* ordersGrid() const { return m_ordersGrid; }
    DataGrid* linesGrid() const { return m_linesGrid; }

Q_SIGNALS:
    // A confirmation check ended and the list was refreshed.
    void checkFinished();
    // A run of the outbox ended and the list was refreshed.
    void queueSent();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The journal's commands that its tool bar and menus share (besides the members).
    struct Commands {
        QAction* open;
        QAction* del;
        QAction* date;
        QAction* exportAction;
        QAction* copy;
    };
    void buildLayout();
    // The parts buildLayout puts together.
    Commands buildCommands();
    QToolBar* buildToolBar(const Commands& commands);
    void buildPopups(const Commands& commands);
    void buildOrdersGrid();
    void buildLinesGrid();
    QHBoxLayout* buildButtons();
    void openLines();
    // Starts a check of the keys (all sent orders when empty); announce shows the closing message.
    void startCheck(std::vector<int> keys, bool announce);
    void checkEnded(bool announce);
    void queueRunEnded();
    QAction* addCommand(const QString& name, const QString& text, void (OrderJournalWindow::*handler)());
    void exportGrid(DataGrid* grid, QueryRowsModel* model, const QString& path, const QString& hiddenField);
    int currentStatus() const;

    ShellServices& m_shell;
    Catalogue& m_catalogue;
    QDate m_first;
    QDate m_last;
    bool m_placed = false;
    std::unique_ptr<FtpJob> m_check;
    std::shared_ptr<ConfirmationCheck> m_checkResult;
    OutboxRun* m_outbox = nullptr;

    QueryRowsModel* m_orders = nullptr;
    QueryRowsModel* m_lines = nullptr;
    DataGrid* m_ordersGrid = nullptr;
    DataGrid* m_linesGrid = nullptr;
    QMenu* m_ordersMenu = nullptr;
    QMenu* m_linesMenu = nullptr;
    QAction* m_checkCurrent = nullptr;
    QAction* m_checkAll = nullptr;
    QAction* m_sendQueue = nullptr;
};

// Re-reads the open journal's list (an order was sent, queued or confirmed); nothing when none is open.
void refreshOrderJournal(ShellServices& shell);
