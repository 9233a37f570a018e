/*
 * Runs the search by number and shows the direct and conditional analogs of the chosen hit.
 * search, reached by Enter, openWithNumber or a restored state, records the text in history and
 * opens the item list. With separators ignored and a text long enough for the number key,
 * onNumberTyped also starts a typing timer, and searchAsTyped opens the list without recording
 * history. openItems hands the lazy model the statement and, when the number order in memory can
 * answer, the ids of the hits in order. refresh builds the current item from its row, opens its
 * analogs and fills the three status panels; m_searching keeps row changes during a reopen from
 * refreshing.
 */
#include "search/ui/NumberSearchWindow.h"

#include "crossref/ui/AnalogListPanel.h"
#include "platform/ui/EscapeCloses.h"

#include "search/SearchHistory.h"
#include "crossref/AnalogList.h"
#include "search/SearchStatements.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Item.h"
#include "catalogue/WindowPlacement.h"
#include "catalogue/ui/ShellServices.h"
#include "orders/QuantityInput.h"
#include "orders/ui/PutIntoBasket.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/LazySqlModel.h"
#include "platform/ui/Placement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>

namespace {

// Section under which restoreSettings and saveSettings keep this window's placement.
const QString kSettingsSection = QStringLiteral("TfrmSearch");

bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

NumberSearchWindow::NumberSearchWindow(ShellServices& shell, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_catalogue(shell.catalogue()) {
    setObjectName(QStringLiteral("TfrmSearch"));
    QString caption = QString::fromUtf16(kCaption);
    // A tag of 0 means no number, and the caption stays plain.
    if (const int tag = m_shell.nextWindowNumber(); tag != 0) {
        setProperty(kWindowNumberProperty, tag);
        caption += QStringLiteral(" [%1]").arg(tag);
    }
    setWindowTitle(caption);
    buildLayout();
    // The result is dropped; reading the order here lets the first key search sort by it instead
    // of by the statement.
    m_catalogue.numberOrder->current(m_catalogue.connection); // read ahead of the first search

    addEscapeCloses(this);
}

NumberSearchWindow::~NumberSearchWindow() = default;

// Index is 1-based: 1 to 3 map to m_popups[0] to m_popups[2], and anything else gives nullptr.
QMenu* NumberSearchWindow::popupMenu(int index) const {
    return index >= 1 && index <= 3 ? m_popups[index - 1] : nullptr;
}

QString NumberSearchWindow::statusText(int panel) const {
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

DataGrid* NumberSearchWindow::directGrid() const {
    return m_analogs->directGrid();
}

DataGrid* NumberSearchWindow::conditionalGrid() const {
    return m_analogs->conditionalGrid();
}

bool NumberSearchWindow::directOpen() const {
    return m_analogs->isOpen(directGrid());
}

bool NumberSearchWindow::conditionalOpen() const {
    return m_analogs->isOpen(conditionalGrid());
}

// The items grid keeps its own open flag; any other grid asks the analog panel.
bool NumberSearchWindow::gridOpen(const DataGrid* grid) const {
    return grid == m_itemGrid ? m_itemsOpen : m_analogs->isOpen(grid);
}

bool NumberSearchWindow::gridHasRows(const DataGrid* grid) const {
    return gridOpen(grid) && grid->rowCount() > 0;
}

// ---- operations

void NumberSearchWindow::openWithNumber(const QString& number) {
    // Outside an MDI subwindow sub is null: the number and caption still change, but nothing
    // moves.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // This window's own place is only where the area happened to put it, so it does not count.
    const NumberedWindowPlacement placement = newNumberedWindow(otherWindows(), objectName());
    setProperty(kWindowNumberProperty, placement.number);
    if (placement.pos && sub)
        sub->move(*placement.pos);
    setWindowTitle(QString::fromUtf16(kCaption) + QStringLiteral(" [%1]").arg(placement.number));

    // Makes only this search exact; search clears the flag, so later searches find containing
    // numbers again.
    m_exactNext = true;
    m_numberEdit->setText(number);
    search();
    m_itemGrid->view()->setFocus();
    // Refreshing after the search shows the analogs of the first hit right away.
    refresh();
    update();
}

void NumberSearchWindow::search() {
    // Stopping the timer keeps a pending as-typed search from reopening the list after this one.
    m_typingTimer->stop();
    m_historyList->hide();
    const QString text = m_numberEdit->text();
    addToHistory(m_history, text);
    clearStatus();
    closeAnalogs();
    // A text under two characters is still added to history, but the previous item list stays as
    // it was; only the status and analogs are cleared.
    if (text.size() < 2)
        return;
    const bool exact = m_exactNext;
    m_exactNext = false;
    openItems(text, exact);
}

QVariantMap NumberSearchWindow::viewState() const {
    QVariantMap state;
    state.insert(QStringLiteral("number"), m_numberEdit->text());
    state.insert(QStringLiteral("history"), m_history);
    state.insert(QStringLiteral("searched"), m_itemsOpen);
    // The current item's id is stored only when a search was open, so a restore knows which row to
    // select.
    if (m_itemsOpen && m_currentItem)
        state.insert(QStringLiteral("item"), m_currentItem->id);
    return state;
}

void NumberSearchWindow::restoreViewState(const QVariantMap& state) {
    m_history = state.value(QStringLiteral("history")).toStringList();
    {
        // Blocking the edit's signals keeps the restored text from opening the history list or
        // starting the typing timer.
        const QSignalBlocker quiet(m_numberEdit);
        m_numberEdit->setText(state.value(QStringLiteral("number")).toString());
    }
    // A state saved without a search restores only the text and history.
    if (!state.value(QStringLiteral("searched")).toBool())
        return;
    search();
    const QVariant item = state.value(QStringLiteral("item"));
    const auto goToItem = [this, item] {
        // When the stored item is not among the hits, the current row is left alone; refreshWith
        // then uses row 0 if no row is current.
        const int row = item.isNull() ? -1 : m_itemsModel->rowOfKey(item.toLongLong());
        if (row >= 0)
            m_itemGrid->setCurrentRow(row);
        refresh();
    };
    // The keys may still be loading; the single-shot connection selects the row once, when they
    // arrive.
    if (m_itemsModel->isLoading())
        connect(m_itemsModel, &LazySqlModel::keysLoaded, this, goToItem, Qt::SingleShotConnection);
    else
        goToItem();
}

void NumberSearchWindow::searchAsTyped() {
    m_typingTimer->stop();
    const QString text = m_numberEdit->text();
    // Only key searches run as typed: they are never exact and add nothing to history.
    if (!m_ignoreSeparators->isChecked() || !usesNumberKey(text))
        return;
    clearStatus();
    closeAnalogs();
    openItems(text, false);
}

void NumberSearchWindow::openItems(const QString& text, bool exact) {
    // The rows being replaced must not refresh the analogs.
    const QScopedValueRollback<bool> searching(m_searching, true);
    m_itemsModel->clear();
    m_itemsOpen = false;
    // byKey matches the branch numberSearchSelect takes for a key search: not exact, separators
    // ignored and a key long enough for the index.
    const bool byKey = !exact && m_ignoreSeparators->isChecked() && usesNumberKey(text);
    const LazySelect select = numberSearchSelect(text, exact, m_ignoreSeparators->isChecked());
    // The order in memory sorts a broad key search's hits without reading them; until it is read (or
    // after the catalogue changed) the statement does the same.
    std::optional<std::vector<qint64>> hits;
    if (byKey) {
        // current() may give nothing, and orderedKeyHits gives nothing for a hit newer than the
        // order; in both cases the model is given only the statement, which does the sorting.
        if (const auto order = m_catalogue.numberOrder->current(m_catalogue.connection))
            hits = orderedKeyHits(m_catalogue.connection, *order, text);
    }
    if (hits)
        m_itemsModel->setSelect(select, std::move(*hits));
    else
        m_itemsModel->setSelect(select);
    m_itemsOpen = true;
}

void NumberSearchWindow::refresh() {
    refreshWith(m_analogs->shown());
}

void NumberSearchWindow::refreshWith(AnalogsShown shown) {
    if (!gridHasRows(m_itemGrid))
        return;
    // With no current row the first hit stands in; for example, right after a search row 0
    // supplies the item and status.
    const int row = m_itemGrid->currentRow() < 0 ? 0 : m_itemGrid->currentRow();
    const auto field = [this, row](const char* name) {
        return m_itemGrid->value(row, QString::fromLatin1(name));
    };
    // The item is built from the grid row's id, num, name and descr, with an empty last field.
    m_currentItem = std::make_unique<Item>(field("id").toInt(), field("num").toString(),
                                           field("name").toString(), field("descr").toString(), QString());

    const AnalogSets sets = readAnalogSets(m_catalogue.connection, m_currentItem->id);
    m_analogs->open(m_catalogue.connection, sets.direct, sets.conditional, shown);
    m_panels[0]->setText(field("name").toString());
    m_panels[1]->setText(field("num").toString());
    // The count is the size of the analog sets' closure.
    m_panels[2]->setText(QStringLiteral("Найдено замен: %1").arg(sets.closure.size()));
}

void NumberSearchWindow::setShowAnalogs(bool direct, bool conditional) {
    // Stores the choice in the analog panel, unlike the one-off choice passed to refreshWith from
    // onItemKey.
    m_analogs->setShown({direct, conditional});
    refresh();
}

void NumberSearchWindow::addCurrentToBasket() {
    addToBasket();
}

void NumberSearchWindow::addToBasket() {
    putIntoBasket(m_shell, m_catalogue, m_currentItem.get(), BasketSource::Search, this);
    update();
}

void NumberSearchWindow::closeAnalogs() {
    m_analogs->close();
}

void NumberSearchWindow::clearStatus() {
    for (QLabel* panel : m_panels)
        panel->clear();
}

// ---- handlers

void NumberSearchWindow::onNumberEdited(const QString& text) {
    // The matching history entries appear in a list placed just under the edit, in this window's
    // coordinates; an empty match hides the list.
    const QStringList matches = matchHistory(m_history, text);
    m_historyList->clear();
    m_historyList->addItems(matches);
    if (matches.isEmpty()) {
        m_historyList->hide();
        return;
    }
    const QPoint under = m_numberEdit->mapTo(this, QPoint(0, m_numberEdit->height()));
    m_historyList->move(under);
    m_historyList->raise();
    m_historyList->show();
}

void NumberSearchWindow::onNumberTyped(const QString& text) {
    // Calling start on a running QTimer restarts it, so each keystroke pushes the as-typed search
    // back.
    if (m_ignoreSeparators->isChecked() && usesNumberKey(text))
        m_typingTimer->start();
    else
        m_typingTimer->stop();
}

void NumberSearchWindow::onNumberKey(int key) {
    if (key == Qt::Key_Down) {
        if (m_historyList->isVisible()) {
            m_historyList->setFocus();
            m_historyList->setCurrentRow(0);
        } else {
            m_itemGrid->view()->setFocus();
            refresh();
        }
    } else if (isEnter(key)) {
        // Selecting the whole text lets the next typing replace the searched number.
        m_numberEdit->selectAll();
        search();
    }
}

void NumberSearchWindow::chooseFromHistory() {
    if (QListWidgetItem* item = m_historyList->currentItem())
        m_numberEdit->setText(item->text());
    m_historyList->hide();
    m_numberEdit->setFocus();
}

void NumberSearchWindow::onItemRowChanged() {
    // Skipped while a reopen is replacing the rows and while focus is on the edit or the search
    // button, so only moving through the hits refreshes the analogs.
    if (m_searching || m_numberEdit->hasFocus() || m_searchButton->hasFocus())
        return;
    refresh();
}

bool NumberSearchWindow::onItemKey(QKeyEvent* event) {
    // Returning false lets the view handle the key, here and for every key not matched below.
    if (!gridHasRows(m_itemGrid))
        return false;
    // K, L and the semicolon key by their place on the keyboard, whatever the layout.
    const QString letter = event->text().toUpper();
    const int key = event->key();
    // Shows one kind of analog for this refresh only; the panel's stored choice stays as it was.
    const auto once = [this](bool direct, bool conditional) { refreshWith({direct, conditional}); };
    if (key == Qt::Key_K || letter == QStringLiteral("Л")) {
        refresh();
        return true;
    }
    if (key == Qt::Key_L || letter == QStringLiteral("Д")) {
        once(true, false);
        return true;
    }
    if (key == Qt::Key_Semicolon || event->nativeVirtualKey() == 186 || letter == QStringLiteral("Ж")) {
        once(false, true);
        return true;
    }
    return false;
}

void NumberSearchWindow::onAnalogClicked(DataGrid* grid) {
    // The chosen analog becomes the current item, so the basket command then adds the analog; the
    // analogs are not refreshed.
    if (auto analog = m_analogs->currentItem(grid, true))
        m_currentItem = std::move(analog);
}

void NumberSearchWindow::copyNumber(DataGrid* grid) {
    // Copies only from an open grid with a current row.
    if (gridOpen(grid) && grid->currentRow() >= 0)
        QApplication::clipboard()->setText(grid->currentRowValue(QStringLiteral("num")).toString());
}

bool NumberSearchWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == m_numberEdit) {
        if (type == QEvent::FocusIn) {
            // Focus on the edit drops the current item, so a basket command from there passes no
            // item.
            m_currentItem.reset();
        } else if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Down || isEnter(key)) {
                onNumberKey(key);
                return true;
            }
        }
    } else if (watched == m_historyList) {
        if (type == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event)->key())) {
            chooseFromHistory();
            return true;
        }
    } else if (type == QEvent::FocusIn) {
        m_historyList->hide();
    } else if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_itemGrid->view())
            return onItemKey(key);
        // A key other than Enter on an analog grid makes that grid's row the current item; the key
        // is not consumed, so the view still handles it.
        if (watched == directGrid()->view() && !isEnter(key->key()))
            onAnalogClicked(directGrid());
        else if (watched == conditionalGrid()->view() && !isEnter(key->key()))
            onAnalogClicked(conditionalGrid());
    }
    return QWidget::eventFilter(watched, event);
}

// ---- placement

void NumberSearchWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The placement is restored on the first show only, not on every later show.
    if (!m_placed) {
        m_placed = true;
        restoreSettings();
    }
}

void NumberSearchWindow::closeEvent(QCloseEvent* event) {
    saveSettings();
    QWidget::closeEvent(event);
}

// The stored position (never the size or state), except for a window just cascaded from the others of its
// class.
void NumberSearchWindow::restoreSettings() {
    IniStore store(settingsFilePath(m_catalogue.homeFolder()));
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || !sub->mdiArea()) {
        restorePlacement(this, store, kSettingsSection, true);
        return;
    }
    // The position the area gave is kept and put back after the stored placement when the window
    // would be cascaded from others of its class, unless it is maximized.
    const QPoint pos = sub->pos();
    restorePlacement(this, store, kSettingsSection, true);
    if (newNumberedWindow(otherWindows(), objectName()).pos && !sub->isMaximized())
        sub->move(pos);
}

QList<ChildWindow> NumberSearchWindow::otherWindows() const {
    // Stays empty outside an MDI area; it lists every other subwindow that has a widget, with its
    // class name, position and number.
    QList<ChildWindow> out;
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || !sub->mdiArea())
        return out;
    for (QMdiSubWindow* other : sub->mdiArea()->subWindowList()) {
        if (QWidget* w = other->widget(); w && other != sub)
            out << ChildWindow{w->objectName(), other->pos(), w->property(kWindowNumberProperty).toInt()};
    }
    return out;
}

void NumberSearchWindow::saveSettings() {
    IniStore store(settingsFilePath(m_catalogue.homeFolder()));
    savePlacement(this, store, kSettingsSection, true);
    // sync writes the placement out at once rather than leaving it to the store.
    store.sync();
}
