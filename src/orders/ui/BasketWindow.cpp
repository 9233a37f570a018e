/*
 * Shows the basket as a grid and lets the user edit, delete, undo, mail, export, paste, save a
 * draft or send it. Each change to the basket calls takeSnapshot first and changed() after.
 * changed() rebuilds every row from the basket, reads prices again and resets the command states.
 * Sorting is done here on the model's copied rows, not by the view. The undo copy holds one step.
 * In read-only mode the window shows an order and empties the basket on close, and it refuses to
 * close while an upload is pending.
 */
#include "orders/ui/BasketWindow.h"

#include "catalogue/Catalogue.h"
#include "catalogue/StandardError.h"
#include "catalogue/ui/ShellServices.h"
#include "orders/FtpJob.h"
#include "orders/QuantityInput.h"
#include "orders/ui/FitIntoArea.h"
#include "orders/ui/QuantityDialog.h"
#include "platform/db/Collation.h"
#include "platform/desktop/Prompts.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/text/RussianFormat.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DisplayFormat.h"
#include "platform/ui/Placement.h"
#include "platform/ui/QueryRowsModel.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSize>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kPlacementSection = QStringLiteral("TfrmBasketBrowse");
const QString kLayoutKey = QStringLiteral("Layout");
constexpr QSize kDefaultSize(1000, 440);
constexpr int kSideMargins = 12;

// The field order of every row: refreshGrid builds its values in this order, and sortRows copies
// exactly this many cells.
const QStringList kFields = {
    QStringLiteral("RecId"),   QStringLiteral("NUM"),       QStringLiteral("Producer"),
    QStringLiteral("QTY"),     QStringLiteral("DESCR"),     QStringLiteral("Price"),
    QStringLiteral("SumRozn"), QStringLiteral("RealPrice"), QStringLiteral("SumOtp"),
    QStringLiteral("Info"),    QStringLiteral("ID")};

// A price that could not be read becomes null, so its cell shows nothing.
QVariant money(bool found, double value) {
    return found ? QVariant(value) : QVariant();
}

QList<GridColumn> basketColumns() {
    const auto moneyFormat = kFormatMoney;
    // RecId is hidden. NUM is summarised as a line count, and QTY and both sums are summarised as
    // totals.
    return {
        {.name = QStringLiteral("BasketView_newRecId"), .field = QStringLiteral("RecId"), .visible = false},
        {.name = QStringLiteral("BasketView_newNUM"),
         .field = QStringLiteral("NUM"),
         .caption = QStringLiteral("Номер"),
         .width = 120,
         .summary = GridSummary::lineCount,
         .summaryFormat = kFormatInteger},
        {.name = QStringLiteral("BasketView_newProducer"),
         .field = QStringLiteral("Producer"),
         .caption = QStringLiteral("Производитель"),
         .width = 110},
        {.name = QStringLiteral("BasketView_newQTY"),
         .field = QStringLiteral("QTY"),
         .caption = QStringLiteral("К-во"),
         .width = 60,
         .format = kFormatInteger,
         .summary = GridSummary::Sum},
        {.name = QStringLiteral("BasketView_newDESCR"),
         .field = QStringLiteral("DESCR"),
         .caption = QStringLiteral("Описание"),
         .width = 260},
        {.name = QStringLiteral("BasketView_newPrice"),
         .field = QStringLiteral("Price"),
         .caption = QStringLiteral("Цена розн"),
         .width = 80,
         .format = moneyFormat},
        {.name = QStringLiteral("BasketView_newSumRozn"),
         .field = QStringLiteral("SumRozn"),
         .caption = QStringLiteral("Сумма розн"),
         .width = 90,
         .format = moneyFormat,
         .summary = GridSummary::Sum},
        {.name = QStringLiteral("BasketView_newRealPrice"),
         .field = QStringLiteral("RealPrice"),
         .caption = QStringLiteral("Цена скид"),
         .width = 80,
         .format = moneyFormat},
        {.name = QStringLiteral("BasketView_newSumOtp"),
         .field = QStringLiteral("SumOtp"),
         .caption = QStringLiteral("Сумма скид"),
         .width = 90,
         .format = moneyFormat,
         .summary = GridSummary::Sum},
        {.name = QStringLiteral("BasketView_newInfo"),
         .field = QStringLiteral("Info"),
         .caption = QStringLiteral("Примечание"),
         .width = 120},
    };
}

} // namespace

BasketWindow::BasketWindow(ShellServices& shell, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_catalogue(shell.catalogue()), m_basket(shell.basket()) {
    setObjectName(QStringLiteral("TfrmBasketBrowse"));
    setWindowTitle(QStringLiteral("Корзина"));
    buildLayout();
    IniStore user(userStoreFilePath());
    // The grid layout comes from the user store, under basketGridUserSection, before the first
    // fill.
    m_grid->restoreLayout(user, basketGridUserSection(), kLayoutKey);
    // The undo copy starts as the basket was when the window opened.
    for (const auto& [id, line] : m_basket)
        m_undo.addLine(line);
    refreshGrid();
    // At least 1000 wide, and wider when the columns plus 12 pixels of margin need it; e.g.
    // columns of 1100 give 1112.
    resize(std::max(kDefaultSize.width(), m_grid->columnsWidth() + kSideMargins), kDefaultSize.height());
}

BasketWindow::~BasketWindow() = default;

// Each command is a QAction owned by the window and wired to a member handler; the tool bar and
// the popup menu share it.
QAction* BasketWindow::addCommand(const QString& name, const QString& text, void (BasketWindow::*handler)()) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
}

void BasketWindow::buildLayout() {
    // Commands must come first, because buildPopup copies their texts and buildGrid's activation
    // calls editCurrent.
    buildCommands();
    buildPopup();
    buildGrid();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 0);
    root->addWidget(m_toolBar);
    root->addWidget(m_grid, 1);
    root->addLayout(buildButtons());
    root->addWidget(buildStatusBar());
}

void BasketWindow::buildCommands() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_edit = addCommand(QStringLiteral("tbbEdit"), QStringLiteral("Изменить"), &BasketWindow::editCurrent);
    m_delete =
        addCommand(QStringLiteral("Act_Del"), QStringLiteral("Удалить"), &BasketWindow::deleteSelected);
    // Delete works anywhere inside the window because the action is also added to the window
    // itself.
    m_delete->setShortcut(QKeySequence::Delete);
    m_delete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_delete);
    m_deleteAll =
        addCommand(QStringLiteral("tbbDeleteAll"), QStringLiteral("Удалить всё"), &BasketWindow::deleteAll);
    m_back = addCommand(QStringLiteral("tbbBack"), QStringLiteral("Назад"), &BasketWindow::undo);
    // Undo starts off; only changed() turns it on.
    m_back->setEnabled(false);
    m_mail = addCommand(QStringLiteral("ToolButton2"), QStringLiteral("Отправить заказ почтой"),
                        &BasketWindow::mailBasket);
    m_export = addCommand(QStringLiteral("ToolButton3"), QStringLiteral("Экспорт прайса в Excel"),
                          &BasketWindow::exportBasket);
    m_paste = addCommand(QStringLiteral("tbbPaste"), QStringLiteral("Вставить из буфера"),
                         &BasketWindow::pasteFromClipboard);
    m_journal = addCommand(QStringLiteral("btn2"), QStringLiteral("Заказы"), &BasketWindow::openJournal);
    m_journal->setToolTip(QStringLiteral("Статистика заказов"));
    m_toolBar->addAction(m_edit);
    // These two separators are hidden in read-only mode together with the edit commands.
    m_separators << m_toolBar->addSeparator();
    m_toolBar->addAction(m_delete);
    m_toolBar->addAction(m_deleteAll);
    m_separators << m_toolBar->addSeparator();
    m_toolBar->addAction(m_back);
    m_toolBar->addAction(m_paste);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_mail);
    m_toolBar->addAction(m_export);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_journal);
}

void BasketWindow::buildPopup() {
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    // Each menu item forwards to its command, and applyCommandStates shows it only while that
    // command is enabled.
    auto menuItem = [this](const char* name, QAction* command) {
        QAction* a = m_popup->addAction(command->text());
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, command, &QAction::trigger);
        return a;
    };
    m_menuEdit = menuItem("N1", m_edit);
    m_menuDelete = menuItem("N2", m_delete);
    m_menuDeleteAll = menuItem("N3", m_deleteAll);
    m_menuBack = menuItem("N5", m_back);
    m_menuMail = menuItem("N4", m_mail);
    m_menuExport = menuItem("Excel1", m_export);
}

void BasketWindow::buildGrid() {
    m_rows = new QueryRowsModel(this);
    m_rows->setObjectName(QStringLiteral("dxMemData1"));
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("BasketView_new"));
    m_grid->setColumns(basketColumns());
    m_grid->setModel(m_rows);
    m_grid->setStretchColumn(QStringLiteral("DESCR"));
    m_grid->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this, &BasketWindow::showPopup);
    // Sorting goes through sortRows so that it survives refreshGrid, which sorts again by the
    // stored column.
    connect(m_grid, &DataGrid::sortRequested, this, &BasketWindow::sortRows);
    connect(m_grid, &DataGrid::rowActivated, this, [this] {
        // Activation edits only where the edit command itself would be allowed.
        if (!m_readOnly && !isSending())
            editCurrent();
    });
}

QHBoxLayout* BasketWindow::buildButtons() {
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    connect(m_ok, &QPushButton::clicked, this, &BasketWindow::closeWindow);
    auto* okKey = new QAction(this);
    // F2 and Escape both close the window, as the OK button does.
    okKey->setShortcuts({QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_Escape)});
    okKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(okKey, &QAction::triggered, this, &BasketWindow::closeWindow);
    addAction(okKey);
    m_saveDraft = new QPushButton(QStringLiteral("Сохранить в черновики"), this);
    m_saveDraft->setObjectName(QStringLiteral("BitBtn2"));
    connect(m_saveDraft, &QPushButton::clicked, this, [this] {
        try {
            saveDraft();
        } catch (const std::exception& e) {
            showStandardError(e);
        }
    });
    m_send = new QPushButton(QStringLiteral("Заказать товар"), this);
    m_send->setObjectName(QStringLiteral("BitBtn1"));
    m_send->setToolTip(QStringLiteral("Заказать товар он-лайн"));
    connect(m_send, &QPushButton::clicked, this, &BasketWindow::sendOrder);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_saveDraft);
    buttons->addWidget(m_send);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    return buttons;
}

QStatusBar* BasketWindow::buildStatusBar() {
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    m_itemsPanel = new QLabel(status);
    m_itemsPanel->setObjectName(QStringLiteral("itemsPanel"));
    m_partsPanel = new QLabel(status);
    m_partsPanel->setObjectName(QStringLiteral("partsPanel"));
    m_sendPanel = new QLabel(status);
    m_sendPanel->setObjectName(QStringLiteral("sendPanel"));
    status->addWidget(m_itemsPanel);
    status->addWidget(m_partsPanel);
    status->addWidget(m_sendPanel, 1);
    return status;
}

void BasketWindow::refreshGrid() {
    // The current line is remembered by item ID rather than by row, so it stays current after the
    // rows are rebuilt and sorted.
    const int current = currentItemId();
    std::vector<QueryRowsModel::Row> rows;
    rows.reserve(m_basket.size());
    qint64 parts = 0;
    int recId = 0;
    for (const auto& [id, line] : m_basket) {
        // Lines without an item get no row and add nothing to the parts count.
        if (!line.item)
            continue;
        bool found = false;
        double price = 0, realPrice = 0;
        try {
            // Each refresh does one price lookup per line.
            if (const std::optional<ItemPrices> prices = readPriceRow(m_catalogue.connection, id)) {
                found = true;
                price = prices->price;
                realPrice = prices->realPrice;
            }
        } catch (const std::exception&) {
            // A line whose prices cannot be read shows none.
            found = false;
        }
        // RecId numbers the rows 1, 2, ... in basket order. E.g. qty 3 at price 12.5 shows a sum
        // of 37.5, or null when the price row is missing.
        rows.push_back({++recId, line.item->num, line.item->name, line.qty, line.item->descr,
                        money(found, price), money(found, line.qty * price), money(found, realPrice),
                        money(found, line.qty * realPrice), line.item->info, id});
        parts += line.qty;
    }
    m_rows->setRows(kFields, std::move(rows));
    // A sort chosen earlier is applied again to the fresh rows.
    if (m_sortColumn >= 0)
        sortRows(m_sortColumn, m_sortOrder);
    m_itemsPanel->setText(QStringLiteral("Всего наименований: ") + QString::number(m_basket.lineCount()));
    m_partsPanel->setText(QStringLiteral("Всего деталей: ") + QString::number(parts));
    selectItem(current);
    applyCommandStates();
}

void BasketWindow::sortRows(int column, Qt::SortOrder order) {
    if (column < 0 || column >= m_grid->columnCount())
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    // The column's field is looked up in the model, since the grid column index need not match the
    // field index.
    const QString field = m_grid->column(column).field;
    const int index = m_rows->resultFieldIndex(field);
    std::vector<QueryRowsModel::Row> rows;
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        QueryRowsModel::Row row;
        for (int f = 0; f < kFields.size(); ++f)
            row.push_back(m_rows->cell(r, f));
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const QueryRowsModel::Row& a, const QueryRowsModel::Row& b) {
                         const QVariant& x = a[index];
                         const QVariant& y = b[index];
                         int c = 0;
                         // Null sorts before any value in ascending order: x null and y not null
                         // gives 0 - 1 = -1, and two nulls are equal.
                         if (x.isNull() || y.isNull())
                             c = int(!x.isNull()) - int(!y.isNull());
                         else if (x.typeId() == QMetaType::QString)
                             c = db::compareText(x.toString(), y.toString());
                         else
                             c = x.toDouble() < y.toDouble() ? -1 : (x.toDouble() > y.toDouble() ? 1 : 0);
                         // Descending order flips the test rather than the comparison, and
                         // stable_sort keeps equal rows in their previous order either way.
                         return order == Qt::AscendingOrder ? c < 0 : c > 0;
                     });
    // Taken before setRows replaces the rows, so the same item is current after sorting.
    const int current = currentItemId();
    m_rows->setRows(kFields, std::move(rows));
    m_grid->setSortIndicator(column, order);
    selectItem(current);
}

int BasketWindow::currentItemId() const {
    const QVariant id = m_grid->currentRowValue(QStringLiteral("ID"));
    return id.isNull() ? -1 : id.toInt();
}

void BasketWindow::selectItem(int id) {
    // A missing or negative ID falls back to the first row; an empty grid gets no current row.
    const int row = id < 0 ? -1 : m_rows->locate(QStringLiteral("ID"), id);
    if (row >= 0)
        m_grid->setCurrentRow(row);
    else if (m_rows->rowCount() > 0)
        m_grid->setCurrentRow(0);
}

bool BasketWindow::isSending() const {
    // Until its end has been handled here, not only until its thread stops.
    return m_upload != nullptr;
}

void BasketWindow::applyCommandStates() {
    const bool rows = m_rows->rowCount() > 0;
    const bool editable = !m_readOnly && !isSending();
    m_mail->setEnabled(rows);
    m_export->setEnabled(rows);
    m_edit->setEnabled(rows && editable);
    m_delete->setEnabled(rows && editable);
    m_deleteAll->setEnabled(rows && editable);
    // This line only ever turns undo off; changed() turns it back on after an edit.
    m_back->setEnabled(m_back->isEnabled() && editable);
    m_paste->setEnabled(editable);
    m_saveDraft->setEnabled(rows && editable);
    m_send->setEnabled(rows && editable);
    // Menu items mirror their commands and are shown exactly while those commands are enabled.
    m_menuEdit->setVisible(m_edit->isEnabled());
    m_menuDelete->setVisible(m_delete->isEnabled());
    m_menuDeleteAll->setVisible(m_deleteAll->isEnabled());
    m_menuBack->setVisible(m_back->isEnabled());
    m_menuMail->setVisible(m_mail->isEnabled());
    m_menuExport->setVisible(m_export->isEnabled());
}

void BasketWindow::showPopup(const QPoint& pos) {
    m_popup->popup(m_grid->view()->viewport()->mapToGlobal(pos));
}

void BasketWindow::takeSnapshot() {
    // Undo has one level: each change replaces the copy with the basket as it was just before.
    m_undo.clear();
    for (const auto& [id, line] : m_basket)
        m_undo.addLine(line);
}

void BasketWindow::changed() {
    refreshGrid();
    m_back->setEnabled(!m_readOnly);
    applyCommandStates();
}

void BasketWindow::editCurrent() {
    if (m_readOnly || isSending())
        return;
    const int id = currentItemId();
    // The snapshot is taken before the checks, so even a cancelled edit replaces the previous undo
    // copy.
    takeSnapshot();
    if (m_basket.isEmpty() || id < 0 || !m_basket.count(id)) {
        Prompts::instance().information(QStringLiteral("Артикул не выбран"));
        refreshGrid();
        return;
    }
    // A copy, because the basket line can change or disappear while the dialog is open.
    const Item selected = *m_basket.at(id).item;
    try {
        QuantityDialog dialog(m_shell, m_catalogue, &selected, this);
        dialog.setNumber(selected.num);
        dialog.setValue(m_basket.at(id).qty);
        dialog.setRemains(
            readRemains(m_catalogue.connection, id, BasketSource::PriceRow, m_catalogue.customerCode).text);
        // Cancel and bad input both return before changed(), so the grid and the undo state stay
        // as they were.
        if (dialog.exec() != QDialog::Accepted)
            return;
        const std::optional<int> qty = dialog.quantity();
        if (!qty) {
            Prompts::instance().error(kBadInput);
            return;
        }
        // If the line left the basket in the meantime, nothing is written.
        if (!m_basket.count(id))
            return;
        // The note is set before the quantity; a quantity of 0 removes the line, note included.
        m_basket.setInfo(&selected, dialog.info());
        if (*qty == 0)
            m_basket.remove(id);
        else
            m_basket.updateQuantity(&selected, *qty);
    } catch (const std::exception& e) {
        showStandardError(e);
    }
    // Also reached after an error box, so the grid shows whatever the basket now holds.
    changed();
    selectItem(id);
}

void BasketWindow::deleteSelected() {
    if (m_readOnly || isSending() || m_rows->rowCount() == 0)
        return;
    takeSnapshot();
    QList<int> ids;
    // Every selected row is deleted. With no selection only the current row is deleted, and with
    // neither nothing is.
    for (const QModelIndex& index : m_grid->view()->selectionModel()->selectedRows())
        ids << m_grid->value(index.row(), QStringLiteral("ID")).toInt();
    if (ids.isEmpty() && currentItemId() >= 0)
        ids << currentItemId();
    for (int id : ids)
        m_basket.remove(id);
    changed();
}

void BasketWindow::deleteAll() {
    if (m_readOnly || isSending())
        return;
    takeSnapshot();
    m_basket.clear();
    changed();
}

void BasketWindow::undo() {
    if (m_readOnly || isSending())
        return;
    // The basket becomes exactly the copy. Undo then turns off, so a second press does nothing
    // until the next change.
    m_basket.clear();
    for (const auto& [id, line] : m_undo)
        m_basket.addLine(line);
    refreshGrid();
    m_back->setEnabled(false);
    applyCommandStates();
}

void BasketWindow::setReadOnly() {
    m_readOnly = true;
    // This hides the menu items for edit, delete-all and undo; applyCommandStates hides the other
    // ones that read-only mode disables.
    for (QAction* a : {m_menuEdit, m_menuDeleteAll, m_menuBack})
        a->setVisible(false);
    m_saveDraft->hide();
    m_send->hide();
    for (QAction* s : m_separators)
        s->setVisible(false);
    applyCommandStates();
}

void BasketWindow::setReadOnly(int key, const QDate& date) {
    setReadOnly();
    // E.g. key 57 gives "Заказ №57 от " followed by the formatted date.
    setWindowTitle(QStringLiteral("Заказ №%1 от %2").arg(key).arg(formatDate(date)));
}

void BasketWindow::setEditable() {
    m_readOnly = false;
    // Restores the basket's own title; applyCommandStates brings the commands and menu items back.
    setWindowTitle(QStringLiteral("Корзина"));
    m_saveDraft->show();
    m_send->show();
    for (QAction* s : m_separators)
        s->setVisible(true);
    applyCommandStates();
}

void BasketWindow::openJournal() {
    m_shell.showOrderJournal();
}

void BasketWindow::closeWindow() {
    // Inside an MDI area the sub-window frame is closed, not only this widget.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void BasketWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The placement is restored once, on the first show, and then kept inside the visible area by
    // fitIntoArea.
    if (m_placed)
        return;
    m_placed = true;
    IniStore store(settingsFilePath(m_catalogue.homeFolder()));
    restorePlacement(this, store, kPlacementSection);
    fitIntoArea(this);
}

void BasketWindow::closeEvent(QCloseEvent* event) {
    // The close is refused while an upload is pending, even after its thread has stopped.
    if (isSending()) {
        Prompts::instance().information(QStringLiteral("Дождитесь окончания отправки заказа."));
        event->ignore();
        return;
    }
    IniStore user(userStoreFilePath());
    // The grid layout is always saved; the placement is saved only when m_placementStored is set.
    m_grid->saveLayout(user, basketGridUserSection(), kLayoutKey);
    user.sync();
    if (m_placementStored) {
        IniStore store(settingsFilePath(m_catalogue.homeFolder()));
        savePlacement(this, store, kPlacementSection);
        store.sync();
    }
    if (m_readOnly)
        m_basket.clear();
    QWidget::closeEvent(event);
}
