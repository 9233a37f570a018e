/*
 * Implements the order journal: stored orders of a chosen period shown above the lines of the
 * current order. Its commands load an order into the basket, delete orders, export to a workbook,
 * copy a line's number, check confirmations over FTP and send the outbox queue. The lines grid
 * follows the orders grid through currentRowChanged, and refreshList re-reads the list while
 * keeping the current order by its ID. A confirmation check runs in an FtpJob that opens its own
 * connection to the database file and hands back a shared ConfirmationCheck; m_check stays set
 * until checkEnded, so at most one check runs at a time. Grid layouts and the window placement are
 * read from and written to the home's settings file.
 */
#include "orders/ui/OrderJournalWindow.h"

#include "catalogue/AppConfig.h"
#include "catalogue/Catalogue.h"
#include "catalogue/FtpProxy.h"
#include "catalogue/StandardError.h"
#include "catalogue/ui/ShellServices.h"
#include "excel/ui/WorkbookExport.h"
#include "orders/ConfirmationCheck.h"
#include "orders/FtpJob.h"
#include "orders/OrderRows.h"
#include "orders/OrderStore.h"
#include "orders/OrderTransfer.h"
#include "orders/OutboxRun.h"
#include "orders/ui/BasketWindow.h"
#include "orders/ui/FitIntoArea.h"
#include "orders/ui/PeriodDialog.h"
#include "orders/ui/StoredOrderView.h"
#include "platform/db/Query.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Prompts.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/text/RussianFormat.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DisplayFormat.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/Placement.h"
#include "platform/ui/QueryRowsModel.h"
#include "platform/ui/WaitCursor.h"
#include "platform/xlsx/Workbook.h"
#include "update/UpdateFiles.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// One section holds both grids' layouts and the window placement.
const QString kSection = QStringLiteral("TF_StatOrder");
const QString kId = QStringLiteral("ID");
const QColor kUnconfirmed(0xFF, 0xFF, 0x00);
const QColor kConfirmationFailed(0xFF, 0xC8, 0xC8);
const QColor kQueued(0xCC, 0xE0, 0xFF);

// A line of an invoice whose confirmed quantity differs from what was ordered. Lines of drafts and sent
// orders have nothing confirmed yet and keep the grid's colours.
RowStyle lineStyle(const GridRow& row, bool invoice) {
    RowStyle style;
    // Confirmed and ordered quantities are compared as doubles. A null RealQty reads as 0, so an
    // invoice line with no confirmed quantity is highlighted unless it ordered 0.
    if (invoice &&
        row.value(QStringLiteral("RealQty")).toDouble() != row.value(QStringLiteral("QTY")).toDouble()) {
        style.background = kUnconfirmed;
        style.foreground = Qt::black;
    }
    return style;
}

// An order waiting in the outbox has its own colour; a sent order whose confirmation could not be applied
// shows its reason over the row.
RowStyle orderStyle(const GridRow& row) {
    RowStyle style;
    // The queued test comes first and returns, so a queued order never gets the
    // confirmation-failure colour or tooltip, even when CONF_ERROR is set.
    if (row.value(QStringLiteral("STATUS")).toInt() == int(OrderStatus::Queued)) {
        style.background = kQueued;
        style.foreground = Qt::black;
        return style;
    }
    const QString reason = row.value(QStringLiteral("CONF_ERROR")).toString();
    if (!reason.isEmpty()) {
        style.background = kConfirmationFailed;
        style.foreground = Qt::black;
        style.toolTip =
            kConfirmationFailedStatusText + QStringLiteral(" (файл остался на сервере): ") + reason;
    }
    return style;
}

QList<GridColumn> orderColumns() {
    return {
        {.field = QStringLiteral("ID"),
         .caption = QStringLiteral("№"),
         .width = 50,
         .alignment = Qt::AlignRight | Qt::AlignVCenter},
        {.field = QStringLiteral("DATA"), .caption = QStringLiteral("Дата"), .width = 80},
        {.field = QStringLiteral("SUM_VAL"),
         .caption = QStringLiteral("Сумма заказа"),
         .width = 100,
         .format = kFormatMoney},
        {.field = QStringLiteral("stat"), .caption = QStringLiteral("Статус"), .width = 150},
        {.field = QStringLiteral("NUM"), .caption = QStringLiteral("№ счета"), .width = 100},
        {.field = QStringLiteral("SUM_CONF"),
         .caption = QStringLiteral("Сумма счета"),
         .width = 100,
         .format = kFormatMoney},
    };
}

QList<GridColumn> lineColumns() {
    QList<GridColumn> columns = storedLineColumns({.numberCaption = QStringLiteral("№"),
                                                   .quantityCaption = QStringLiteral("Кол-во"),
                                                   .quantityWidth = 60,
                                                   .descrWidth = 200,
                                                   .infoWidth = 120});
    // The confirmed quantity and price follow the shared stored-line columns; lineStyle compares
    // RealQty with QTY.
    columns += QList<GridColumn>{
        {.field = QStringLiteral("RealQty"),
         .caption = QStringLiteral("Факт. кол-во"),
         .width = 80,
         .format = kFormatInteger},
        {.field = QStringLiteral("RealPrice"),
         .caption = QStringLiteral("Факт. цена"),
         .width = 80,
         .format = kFormatMoney},
    };
    return columns;
}

} // namespace

// Does nothing unless the shell's journal window exists and is an OrderJournalWindow, so callers
// may use it whether or not the journal is open.
void refreshOrderJournal(ShellServices& shell) {
    if (auto* journal = qobject_cast<OrderJournalWindow*>(shell.orderJournalWindow()))
        journal->refreshList();
}

OrderJournalWindow::OrderJournalWindow(ShellServices& shell, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_catalogue(shell.catalogue()) {
    setObjectName(QStringLiteral("TF_StatOrder"));
    setWindowTitle(QStringLiteral("Статистика заказов"));
    buildLayout();
    // Layouts are restored right after buildLayout has created the grids and before the first
    // read, each keyed by its grid's object name.
    IniStore store(settingsFilePath(m_catalogue.homeFolder()));
    m_ordersGrid->restoreLayout(store, kSection, QStringLiteral("BasketView_new"));
    m_linesGrid->restoreLayout(store, kSection, QStringLiteral("dxDBGrid1"));
    try {
        // The period ends today at the earliest, so that an order sent while the window is open is listed.
        const QDate today = QDate::currentDate();
        const OrderPeriod period = storedOrderPeriod(m_catalogue.connection);
        // When both ends of the stored period equal this fixed date, the store is treated as
        // having no orders and the period starts today.
        const bool none = period.first == QDate(1899, 12, 30) && period.last == QDate(1899, 12, 30);
        m_first = none ? today : period.first;
        // A stored last date earlier than today is raised to today, and a later one is kept.
        m_last = std::max(period.last, today);
        refreshList();
    } catch (const std::exception& e) {
        showStandardError(e);
    }
    // The window is at least 900 pixels wide, otherwise as wide as the wider grid's columns plus
    // 12. For example, columns summing to 1000 give 1012.
    resize(std::max({900, m_ordersGrid->columnsWidth() + 12, m_linesGrid->columnsWidth() + 12}), 520);
    // An unannounced check of all sent orders. With FTP unconfigured it returns without a message,
    // and it shows no busy cursor or completion message; failed outcomes are still reported.
    startCheck({}, false);
}

OrderJournalWindow::~OrderJournalWindow() = default;

QAction* OrderJournalWindow::addCommand(const QString& name, const QString& text,
                                        void (OrderJournalWindow::*handler)()) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    // This context keeps each command's shortcut to this window and its children, so Delete or
    // Ctrl+C pressed in another window does not reach the journal.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, handler);
    addAction(a);
    return a;
}

void OrderJournalWindow::buildLayout() {
    const Commands commands = buildCommands();
    QToolBar* toolBar = buildToolBar(commands);
    buildPopups(commands);
    buildOrdersGrid();
    buildLinesGrid();
    // Both grids get the same context-menu wiring. The grid is focused before its menu opens
    // because exportFocused picks the grid to export by whether the lines view has focus.
    for (auto [grid, menu] : {std::pair{m_ordersGrid, m_ordersMenu}, std::pair{m_linesGrid, m_linesMenu}}) {
        grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid->view(), &QWidget::customContextMenuRequested, this, [grid, menu](const QPoint& pos) {
            grid->setFocus();
            menu->popup(grid->view()->viewport()->mapToGlobal(pos));
        });
    }

    QSplitter* splitter = entriesOverLines(m_ordersGrid, m_linesGrid, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->addWidget(toolBar);
    root->addWidget(splitter, 1);
    root->addLayout(buildButtons());
}

OrderJournalWindow::Commands OrderJournalWindow::buildCommands() {
    QAction* open = addCommand(QStringLiteral("Act_OpenDraft"), QStringLiteral("Открыть"),
                               &OrderJournalWindow::openCurrent);
    open->setToolTip(QStringLiteral("В корзину..."));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* del =
        addCommand(QStringLiteral("Act_Del"), QStringLiteral("Удалить"), &OrderJournalWindow::deleteSelected);
    del->setShortcut(QKeySequence::Delete);
    QAction* date =
        addCommand(QStringLiteral("Act_Date"), QStringLiteral("Дата"), &OrderJournalWindow::choosePeriod);
    date->setShortcut(QKeySequence(Qt::Key_F3));
    QAction* exportAction = addCommand(QStringLiteral("Act_ExpToExcel"), QStringLiteral("Экспорт в Excel"),
                                       &OrderJournalWindow::exportFocused);
    // The check and queue actions are kept as members, so startCheck, checkEnded, sendQueue and
    // queueRunEnded can disable and re-enable them.
    m_checkCurrent = addCommand(QStringLiteral("Act_CheckStatus"), QStringLiteral("Проверить статус заказа"),
                                &OrderJournalWindow::checkCurrent);
    m_checkAll = addCommand(QStringLiteral("Act_CheckStatusAll"),
                            QStringLiteral("Проверить статус всех заказов"), &OrderJournalWindow::checkAll);
    QAction* copy = addCommand(QStringLiteral("Act_CopyToBuf"), QStringLiteral("Копировать номер"),
                               &OrderJournalWindow::copyNumber);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    m_sendQueue = addCommand(QStringLiteral("Act_SendQueue"), QStringLiteral("Отправить очередь"),
                             &OrderJournalWindow::sendQueue);
    // The outbox runner is created before any toolbar button can call sendQueue; its finished
    // signal leads to queueRunEnded.
    m_outbox = new OutboxRun(this);
    connect(m_outbox, &OutboxRun::finished, this, &OrderJournalWindow::queueRunEnded);
    // This order must match the structured bindings in buildToolBar and buildPopups.
    return {open, del, date, exportAction, copy};
}

QToolBar* OrderJournalWindow::buildToolBar(const Commands& commands) {
    auto [open, del, date, exportAction, copy] = commands;
    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBar->addAction(open);
    toolBar->addAction(del);
    toolBar->addSeparator();
    toolBar->addAction(date);
    toolBar->addSeparator();
    toolBar->addAction(exportAction);
    toolBar->addSeparator();
    toolBar->addAction(m_sendQueue);
    // The toolbar button gets a tooltip of its own, which replaces the action's tooltip on the
    // button only.
    if (QWidget* button = toolBar->widgetForAction(open))
        button->setToolTip(QStringLiteral("Загрузить в корзину..."));
    return toolBar;
}

void OrderJournalWindow::buildPopups(const Commands& commands) {
    auto [open, del, date, exportAction, copy] = commands;
    m_ordersMenu = new QMenu(this);
    m_ordersMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_ordersMenu->addActions({open, del, date, exportAction});
    m_ordersMenu->addSeparator();
    // Status checks appear only in the orders menu; sending the queue appears only on the toolbar.
    m_ordersMenu->addActions({m_checkCurrent, m_checkAll});
    m_linesMenu = new QMenu(this);
    m_linesMenu->setObjectName(QStringLiteral("PopupMenu2"));
    m_linesMenu->addActions({exportAction, copy});
}

void OrderJournalWindow::buildOrdersGrid() {
    m_orders = new QueryRowsModel(this);
    m_orders->setObjectName(QStringLiteral("Q_H"));
    m_ordersGrid = new DataGrid(this);
    m_ordersGrid->setObjectName(QStringLiteral("BasketView_new"));
    m_ordersGrid->setColumns(orderColumns());
    setUpStoredOrderGrid(m_ordersGrid, m_orders);
    m_ordersGrid->setStretchColumn(QStringLiteral("stat"));
    m_ordersGrid->setRowStyleRule([](const GridRow& row, bool) { return orderStyle(row); });
    // Extended row selection lets deleteSelected act on several orders at once.
    m_ordersGrid->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_ordersGrid->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(m_ordersGrid, &DataGrid::currentRowChanged, this, &OrderJournalWindow::openLines);
    connect(m_ordersGrid, &DataGrid::rowActivated, this, &OrderJournalWindow::openCurrent);
}

void OrderJournalWindow::buildLinesGrid() {
    m_lines = new QueryRowsModel(this);
    m_lines->setObjectName(QStringLiteral("Q_L"));
    m_linesGrid = new DataGrid(this);
    m_linesGrid->setObjectName(QStringLiteral("dxDBGrid1"));
    m_linesGrid->setColumns(lineColumns());
    setUpStoredOrderGrid(m_linesGrid, m_lines);
    m_linesGrid->setStretchColumn(QStringLiteral("DESCR"));
    // The rule reads the current order's status each time it is evaluated, so lines are
    // highlighted only while the current order is an invoice. The captured this is valid because
    // the grid is a child of this window.
    m_linesGrid->setRowStyleRule([this](const GridRow& row, bool) {
        return lineStyle(row, currentStatus() == int(OrderStatus::Invoice));
    });
}

QHBoxLayout* OrderJournalWindow::buildButtons() {
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    // When the journal sits in an MDI frame, the frame is closed so that the whole subwindow
    // leaves the area; otherwise the widget itself is closed.
    auto close = [this] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            this->close();
    };
    connect(ok, &QPushButton::clicked, this, close);
    auto* esc = new QAction(this);
    esc->setShortcut(QKeySequence(Qt::Key_Escape));
    esc->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QAction::triggered, this, close);
    addAction(esc);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    return buttons;
}

void OrderJournalWindow::setPeriod(const QDate& first, const QDate& last) {
    m_first = first;
    m_last = last;
    refreshList();
}

void OrderJournalWindow::refreshList() {
    // The current order's ID is taken before the reread so that the cursor can return to the same
    // order afterwards.
    const QVariant current = m_ordersGrid->currentRowValue(kId);
    try {
        showOrderRows(m_orders, readOrdersOfPeriod(m_catalogue.connection, m_first, m_last));
    } catch (const std::exception& e) {
        // After a failed read the model is cleared, so the grids show no stale rows.
        m_orders->clear();
        showStandardError(e);
    }
    const int row = current.isNull() ? -1 : m_orders->locate(kId, current);
    // A missing ID, or a negative result from locate when the order is gone, puts the cursor on
    // row 0. openLines is then called either way.
    m_ordersGrid->setCurrentRow(row >= 0 ? row : 0);
    openLines();
}

void OrderJournalWindow::openLines() {
    showOrderLines(m_catalogue.connection, m_ordersGrid->currentRowValue(kId), m_lines);
}

int OrderJournalWindow::currentStatus() const {
    const QVariant status = m_ordersGrid->currentRowValue(QStringLiteral("STATUS"));
    // Returns -1 when no order is current. Status 0 is treated as a draft by openCurrent and
    // linesExportPath.
    return status.isNull() ? -1 : status.toInt();
}

void OrderJournalWindow::choosePeriod() {
    PeriodDialog dialog(this);
    QDate first = m_first, last = m_last;
    // The dialog edits copies of the dates; the period changes and the list is reread only when it
    // returns true.
    if (dialog.choosePeriod(first, last))
        setPeriod(first, last);
}

void OrderJournalWindow::openCurrent() {
    const QVariant id = m_ordersGrid->currentRowValue(kId);
    if (id.isNull())
        return;
    const int key = id.toInt();
    // Status 0 marks a draft. Drafts are loaded for editing and then deleted, while any other
    // order opens read-only.
    const bool draft = currentStatus() == 0;
    Basket& basket = m_shell.basket();
    try {
        // Any order opened here replaces the basket, but the user is asked to save a non-empty
        // basket only when a draft is being opened.
        if (!basket.isEmpty() && draft) {
            const QString question = QStringLiteral("Текущая корзина будет удалена.") +
                                     QString(39, QLatin1Char(' ')) +
                                     QStringLiteral("\r\tСохранить её в черновики?");
            if (Prompts::instance().question(question) == Prompts::Answer::Yes) {
                // The basket window's own saveDraft is preferred. If that window can be neither
                // found nor shown, the basket is saved straight to the store and the status bar
                // reports the result.
                auto* window = qobject_cast<BasketWindow*>(m_shell.basketWindow());
                if (!window)
                    window = qobject_cast<BasketWindow*>(m_shell.showBasketWindow());
                if (window)
                    window->saveDraft();
                else
                    m_shell.showStatusMessage(draftSavedText(
                        saveOrder(m_catalogue.connection, orderLinesOf(basket), OrderStatus::Draft)));
            }
        }
        // When the basket window cannot be given up, the message asks the user to wait for the
        // send to finish, and nothing is loaded.
        if (!closeBasketWindowForEntry(m_shell, true)) {
            Prompts::instance().information(QStringLiteral("Дождитесь окончания отправки заказа."));
            return;
        }
        // The basket is emptied before loadOrderIntoBasket fills it with the stored order's lines.
        basket.clear();
        loadOrderIntoBasket(m_catalogue.connection, key, basket);
        // Only a draft is deleted once it is loaded; other orders stay in the journal.
        if (draft)
            deleteOrders(m_catalogue.connection, {key});
    } catch (const std::exception& e) {
        showStandardError(e);
        return;
    }
    // Drafts open editable. Other orders open read-only with their key and date.
    if (auto* window = qobject_cast<BasketWindow*>(m_shell.showBasketWindow())) {
        if (draft)
            window->setEditable();
        else
            window->setReadOnly(key, storedDate(m_ordersGrid->currentRowValue(QStringLiteral("DATA"))));
        window->refreshGrid();
    }
    // Only deleting a draft changes the list, so only then is the list reread.
    if (draft)
        refreshList();
}

void OrderJournalWindow::deleteSelected() {
    std::vector<int> keys;
    std::vector<int> queued;
    // Selected rows are split into queued orders, which must be withdrawn from the outbox, and all
    // others, which are deleted directly.
    for (const QModelIndex& index : m_ordersGrid->view()->selectionModel()->selectedRows()) {
        const int key = m_ordersGrid->value(index.row(), kId).toInt();
        if (m_ordersGrid->value(index.row(), QStringLiteral("STATUS")).toInt() == int(OrderStatus::Queued))
            queued.push_back(key);
        else
            keys.push_back(key);
    }
    if (keys.empty() && queued.empty())
        return;
    try {
        // Queued orders are withdrawn only after a yes. Answering no leaves them queued, but the
        // other selected orders are still deleted.
        if (!queued.empty() &&
            Prompts::instance().question(
                QStringLiteral("Удалить из очереди на отправку заказов: %1? Они не будут отправлены.")
                    .arg(queued.size())) == Prompts::Answer::Yes) {
            const OrderSender sender = orderSenderOf(m_catalogue, false);
            for (int key : queued) {
                // A withdrawal that returns false is reported for that order, and the loop goes on
                // with the rest.
                if (!withdrawQueuedOrder(m_catalogue.connection, sender, key))
                    Prompts::instance().error(
                        QStringLiteral("Заказ №%1 сейчас отправляется и не удалён.").arg(key));
            }
        }
        if (!keys.empty())
            deleteOrders(m_catalogue.connection, keys);
    } catch (const std::exception& e) {
        showStandardError(e);
    }
    // After success or an exception, the selection is cleared and the list reread, so rows that
    // were already removed disappear.
    m_ordersGrid->view()->clearSelection();
    refreshList();
}

void OrderJournalWindow::copyNumber() {
    // Copies the NUM field of the current line, not of the order; nothing is copied when no line
    // is current.
    const QVariant num = m_linesGrid->currentRowValue(QStringLiteral("NUM"));
    if (!num.isNull())
        QApplication::clipboard()->setText(num.toString());
}

QString OrderJournalWindow::ordersExportPath() const {
    return QDir(QFileInfo(m_catalogue.homeFolder()).absoluteFilePath())
        .filePath(QStringLiteral("Статистика заказов.xlsx"));
}

QString OrderJournalWindow::linesExportPath() const {
    const QString date = m_ordersGrid->currentRowValue(QStringLiteral("DATA")).toString();
    // The file name is Черновик_ for status 0 or Заказ_ for any other status, followed by the
    // order's DATA value as text and .xlsx, in the home folder.
    return QDir(QFileInfo(m_catalogue.homeFolder()).absoluteFilePath())
        .filePath((currentStatus() == 0 ? QStringLiteral("Черновик_") : QStringLiteral("Заказ_")) + date +
                  QStringLiteral(".xlsx"));
}

void OrderJournalWindow::exportFocused() {
    // Lines are exported only while the lines view has focus. Any other focus exports the orders
    // list.
    if (m_linesGrid->view()->hasFocus())
        exportLines();
    else
        exportOrders();
}

void OrderJournalWindow::exportOrders() {
    // The stat column is left out of the orders workbook.
    exportGrid(m_ordersGrid, m_orders, ordersExportPath(), QStringLiteral("stat"));
}

void OrderJournalWindow::exportLines() {
    // With no current order there are no lines to export.
    if (m_ordersGrid->currentRow() < 0)
        return;
    exportGrid(m_linesGrid, m_lines, linesExportPath(), {});
}

void OrderJournalWindow::exportGrid(DataGrid* grid, QueryRowsModel* model, const QString& path,
                                    const QString& hiddenField) {
    QList<ExportField> fields = exportFields(*grid);
    // Only the named field is removed; an empty hiddenField removes nothing.
    fields.removeIf([&](const ExportField& f) { return !hiddenField.isEmpty() && f.field == hiddenField; });
    exportWorkbook(path, [&](xlsx::Workbook& book) { writeModelRows(fields, *model, book); });
}

bool OrderJournalWindow::isChecking() const {
    // Until its end has been handled here, not only until its thread stops.
    return m_check != nullptr;
}

void OrderJournalWindow::checkCurrent() {
    const QVariant id = m_ordersGrid->currentRowValue(kId);
    if (id.isNull())
        return;
    startCheck({id.toInt()}, true);
}

void OrderJournalWindow::checkAll() {
    startCheck({}, true);
}

void OrderJournalWindow::startCheck(std::vector<int> keys, bool announce) {
    // A check that is running, or that has ended but has not yet been handled by checkEnded, makes
    // this call do nothing. So the startup check and a user's request never overlap.
    if (isChecking())
        return;
    const ftp::Endpoint endpoint = catalogueFtpEndpoint(m_catalogue);
    // A missing FTP host is reported only for a check the user asked for.
    if (endpoint.host.isEmpty()) {
        if (announce)
            Prompts::instance().error(ftpNotConfiguredText(m_catalogue.homeFolder()),
                                      QString::fromUtf16(kApplicationTitle));
        return;
    }
    // The result is shared by the job's lambda and m_checkResult. The worker writes into it, and
    // checkEnded reads it after the job has finished.
    auto result = std::make_shared<ConfirmationCheck>();
    m_checkResult = result;
    // The worker captures only plain values and opens its own connection to the same database
    // file, instead of using the catalogue's connection.
    const QString dbPath = m_catalogue.connection.path();
    const QString stem = m_catalogue.customerFileStem;
    const QString folder = updateFolder(m_catalogue.homeFolder());
    m_check = std::make_unique<FtpJob>(endpoint, [=, keys = std::move(keys)](ftp::FtpSession& session) {
        db::Connection conn;
        conn.open(dbPath);
        *result = checkConfirmations(session, conn, stem, keys.empty() ? sentOrderKeys(conn) : keys, folder);
    });
    // The lambda carries announce through to checkEnded.
    connect(m_check.get(), &FtpJob::finished, this, [this, announce] { checkEnded(announce); });
    m_checkCurrent->setEnabled(false);
    m_checkAll->setEnabled(false);
    if (announce)
        setCursor(Qt::BusyCursor);
    m_check->start();
}

void OrderJournalWindow::checkEnded(bool announce) {
    // The job's failure is read before the job is released. deleteLater is used because this runs
    // from the job's own finished signal.
    const QString failure = m_check ? m_check->failure() : QString();
    if (m_check)
        m_check.release()->deleteLater();
    // Moving out leaves m_checkResult empty for the next check. Together with the released
    // m_check, this makes isChecking false before the list is reread.
    const std::shared_ptr<ConfirmationCheck> result = std::move(m_checkResult);
    unsetCursor();
    m_checkCurrent->setEnabled(true);
    m_checkAll->setEnabled(true);
    refreshList();
    // Every failed outcome is reported, whether the check was announced or not.
    for (const ConfirmationOutcome& outcome : result->outcomes) {
        if (outcome.state == ConfirmationOutcome::State::Failed)
            Prompts::instance().error(
                QStringLiteral("Подтверждение заказа №%1 не принято, файл %2 оставлен на "
                               "сервере: ")
                        .arg(outcome.key)
                        .arg(outcome.fileName) +
                    outcome.error,
                kConfirmationErrorCaption);
    }
    // A failure of the job itself takes precedence over the check's own failure. A check failure
    // marked quiet is shown only for a check the user asked for.
    if (!failure.isEmpty())
        Prompts::instance().error(failure, QString::fromUtf16(kApplicationTitle));
    else if (!result->failure.isEmpty() && (!result->quietFailure || announce))
        Prompts::instance().error(QStringLiteral("Ошибка проверки подтверждений: ") + result->failure,
                                  QString::fromUtf16(kApplicationTitle));
    if (announce)
        Prompts::instance().information(QStringLiteral("Проверка завершенна."));
    // Emitted last, after every message has been shown.
    Q_EMIT checkFinished();
}

bool OrderJournalWindow::isSendingQueue() const {
    return m_outbox->isRunning();
}

void OrderJournalWindow::sendQueue() {
    try {
        // The queue is read first, so an empty queue is reported even when FTP is unconfigured.
        if (queuedOrderKeys(m_catalogue.connection).empty()) {
            Prompts::instance().information(QStringLiteral("Нет заказов в очереди на отправку."));
            return;
        }
        if (catalogueFtpEndpoint(m_catalogue).host.isEmpty()) {
            Prompts::instance().error(ftpNotConfiguredText(m_catalogue.homeFolder()),
                                      QString::fromUtf16(kApplicationTitle));
            return;
        }
        // If the outbox does not start, the button stays enabled and no busy cursor is set.
        if (!m_outbox->start(m_catalogue))
            return;
    } catch (const std::exception& e) {
        showStandardError(e);
        return;
    }
    // Both are undone in queueRunEnded once the outbox finishes.
    m_sendQueue->setEnabled(false);
    setCursor(Qt::BusyCursor);
}

void OrderJournalWindow::queueRunEnded() {
    unsetCursor();
    m_sendQueue->setEnabled(true);
    refreshList();
    const QueueRun run = m_outbox->result();
    if (!run.failure.isEmpty())
        Prompts::instance().error((run.failedKey
                                       ? QStringLiteral("Заказ №%1 не отправлен: ").arg(run.failedKey)
                                       : QStringLiteral("Заказы не отправлены: ")) +
                                      run.failure,
                                  QString::fromUtf16(kApplicationTitle));
    else
        Prompts::instance().information(
            QStringLiteral("Отправлено заказов из очереди: %1").arg(run.sent.size()));
    Q_EMIT queueSent();
}

void OrderJournalWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Placement is restored on the first show only, so hiding and showing the window again keeps
    // its current position.
    if (m_placed)
        return;
    m_placed = true;
    IniStore store(settingsFilePath(m_catalogue.homeFolder()));
    restorePlacement(this, store, kSection);
    // Pulls the MDI frame back inside the area if the restored or cascaded position hangs outside
    // it.
    fitIntoArea(this);
}

void OrderJournalWindow::closeEvent(QCloseEvent* event) {
    IniStore store(settingsFilePath(m_catalogue.homeFolder()));
    // Layouts are saved under the same keys the constructor restores them from. The file is synced
    // before the close proceeds.
    m_ordersGrid->saveLayout(store, kSection, QStringLiteral("BasketView_new"));
    m_linesGrid->saveLayout(store, kSection, QStringLiteral("dxDBGrid1"));
    savePlacement(this, store, kSection);
    store.sync();
    QWidget::closeEvent(event);
}
