/*
 * Runs the cross-reference editor. Two number filters feed lazily read item lists: the left one
 * picks the item to edit, the right one offers candidates. m_edit holds the edited item's analogs
 * and removals in memory until apply writes them. Widget signals and key filters lead into
 * loadCurrentItem, addCandidate, markSelected, takeBackSelected, apply and cancelChanges, and each
 * of these refills the two string grids from m_edit. Before another item is loaded, or the window
 * closes, unapplied changes must be applied or dropped. Closing then saves the window placement
 * and asks the catalogue to refresh its trees.
 */
#include "editors/ui/CrossReferenceEditor.h"

#include "editors/ui/QuestionDialog.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Item.h"
#include "catalogue/ui/ShellServices.h"
#include "catalogue/StandardError.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/EscapeCloses.h"
#include "platform/ui/LazySqlModel.h"
#include "platform/ui/Placement.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The section of the settings file that holds this window's placement; it is read in showEvent and
// written in closeEvent.
const QString kSettingsSection = QStringLiteral("TfrmEditCrossData");

// Runs a handler; a failure ends it with the standard error box (rows written before it stay).
template <typename F> void guarded(F&& f) {
    // Only std::exception is caught here; any other exception passes on to the caller.
    try {
        f();
    } catch (const std::exception& e) {
        showStandardError(e);
    }
}

// The field names "num" and "name" are the ones read back through DataGrid::value in
// loadCurrentItem and addCandidate; the "id" they also read is not among these columns.
QList<GridColumn> itemColumns() {
    return {GridColumn{.field = QStringLiteral("num"),
                       .caption = QStringLiteral("Номер"),
                       .width = 120,
                       .widthSample = partNumberWidthSample()},
            GridColumn{.field = QStringLiteral("name"),
                       .caption = QStringLiteral("Производитель"),
                       .width = 130,
                       .background = QColor(192, 220, 192)}};
}

// Both item lists are built here and differ only in object name and model; header sorting and the
// footer are off.
DataGrid* makeItemGrid(const QString& name, LazySqlModel* model) {
    auto* grid = new DataGrid;
    grid->setObjectName(name);
    grid->setColumns(itemColumns());
    grid->setHeaderSorting(false);
    grid->setFooterVisible(false);
    grid->setModel(model);
    return grid;
}

// Starts with one blank row of three columns. The hidden third column holds the id that selectedId
// reads back, and fillGrid never shrinks the grid below this one row. The grid is read-only and
// selects one whole row at a time.
QTableWidget* makeStringGrid(const QString& name) {
    auto* grid = new QTableWidget(1, 3);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("Номер"), QStringLiteral("Производитель"), QStringLiteral("id")});
    grid->setColumnHidden(2, true);
    grid->setColumnWidth(0, 120);
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid->verticalHeader()->hide();
    // Each row is the font height plus 6 pixels.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

// Puts a caption label above content; only the content takes the spare height.
QWidget* titled(const QString& title, QWidget* content) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(new QLabel(title));
    layout->addWidget(content, 1);
    return box;
}

// A "Номер" label followed by the filter edit, which takes the spare width.
QWidget* numberRow(QLineEdit* edit) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Номер"));
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit, 1);
    return row;
}

// Accepts both the main Return key and the keypad Enter key.
bool isEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

CrossReferenceEditor::CrossReferenceEditor(ShellServices& shell, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_catalogue(shell.catalogue()) {
    setObjectName(QStringLiteral("TfrmEditCrossData"));
    setWindowTitle(QStringLiteral("Редактор кроссировок"));
    buildLayout();
    // Both lists start with the whole catalogue, read on demand.
    openList(m_itemsModel, QString());
    m_itemsOpen = true;
    openList(m_candidatesModel, QString());
    m_candidatesOpen = true;
    // The size below only applies until showEvent first restores the saved placement.
    addEscapeCloses(this);
    resize(760, 560);
}

CrossReferenceEditor::~CrossReferenceEditor() = default;

// The widgets must exist before columnsLayout and the button row place them. connectWidgets runs
// last because it connects to every widget and to both models.
void CrossReferenceEditor::buildLayout() {
    buildLists();
    buildButtons();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 2);
    layout->addLayout(columnsLayout(), 1);
    layout->addLayout(buttons);
    layout->addWidget(buildStatusBar());
    connectWidgets();
}

// Both models are children of the editor. The event filters send Down in the number edits and
// Enter in the string grids to eventFilter.
void CrossReferenceEditor::buildLists() {
    m_itemsModel = new LazySqlModel(m_catalogue.connection, this);
    m_candidatesModel = new LazySqlModel(m_catalogue.connection, this);

    m_num = new QLineEdit;
    m_num->setObjectName(QStringLiteral("Num"));
    m_num->installEventFilter(this);
    m_num2 = new QLineEdit;
    m_num2->setObjectName(QStringLiteral("Num2"));
    m_num2->installEventFilter(this);
    m_items = makeItemGrid(QStringLiteral("Items"), m_itemsModel);
    m_items2 = makeItemGrid(QStringLiteral("Items2"), m_candidatesModel);
    m_analogGrid = makeStringGrid(QStringLiteral("sg"));
    m_removalGrid = makeStringGrid(QStringLiteral("dsg"));
    m_analogGrid->installEventFilter(this);
    m_removalGrid->installEventFilter(this);
}

void CrossReferenceEditor::buildButtons() {
    // Builds a push button with a standard icon, an object name and a tooltip; Apply and Cancel
    // below are built without icons.
    const auto button = [this](const char* name, const QString& text, const QString& hint,
                               QStyle::StandardPixmap icon) {
        auto* b = new QPushButton(style()->standardIcon(icon), text);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        return b;
    };
    m_add = button("Button2", QStringLiteral("Добавить"), QStringLiteral("Добавить деталь справа в замены"),
                   QStyle::SP_ArrowLeft);
    m_takeBack = button("Button5", QStringLiteral("Вернуть"),
                        QStringLiteral("Вернуть замену из списка на удаление"), QStyle::SP_ArrowLeft);
    m_mark = button("Button1", QStringLiteral("Удалить"), QStringLiteral("Пометить замену на удаление"),
                    QStyle::SP_ArrowRight);
    m_mark->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    m_apply = new QPushButton(QStringLiteral("Применить"));
    m_apply->setObjectName(QStringLiteral("Button3"));
    m_cancel = new QPushButton(QStringLiteral("Отмена"));
    m_cancel->setObjectName(QStringLiteral("Button4"));
}

// Three grid columns: left holds the item number, the item list and the analogs; right holds the
// candidate number, the candidates and the removals; the middle buttons span the two list rows.
// The side columns stretch equally, and the list row gets 3 parts of spare height to the grid
// row's 2.
QGridLayout* CrossReferenceEditor::columnsLayout() {
    auto* middle = new QVBoxLayout;
    middle->addSpacing(48);
    middle->addWidget(m_add);
    middle->addStretch(1);
    middle->addWidget(m_takeBack);
    middle->addWidget(m_mark);
    middle->addStretch(1);

    auto* columns = new QGridLayout;
    columns->addWidget(numberRow(m_num), 0, 0);
    columns->addWidget(numberRow(m_num2), 0, 2);
    columns->addWidget(titled(QStringLiteral("Детали:"), m_items), 1, 0);
    columns->addWidget(titled(QStringLiteral("Детали:"), m_items2), 1, 2);
    columns->addWidget(titled(QStringLiteral("Безусловные замены:"), m_analogGrid), 2, 0);
    columns->addWidget(titled(QStringLiteral("На удаление:"), m_removalGrid), 2, 2);
    columns->addLayout(middle, 1, 1, 2, 1);
    columns->setColumnStretch(0, 1);
    columns->setColumnStretch(2, 1);
    columns->setRowStretch(1, 3);
    columns->setRowStretch(2, 2);
    return columns;
}

// Panel 0 (at least 150 pixels) shows the loaded item's name. Panel 1 (at least 50, taking the
// spare width) shows its number, which settleChanges also puts into its question.
QStatusBar* CrossReferenceEditor::buildStatusBar() {
    auto* status = new QStatusBar;
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    const int widths[2] = {150, 50};
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel;
        m_panels[i]->setMinimumWidth(widths[i]);
        status->addWidget(m_panels[i], i == 1 ? 1 : 0);
    }
    return status;
}

void CrossReferenceEditor::connectWidgets() {
    connect(m_num, &QLineEdit::textChanged, this, &CrossReferenceEditor::onNumberChanged);
    connect(m_num2, &QLineEdit::textChanged, this, &CrossReferenceEditor::onCandidateNumberChanged);
    // A mouse click on the left list loads the clicked row's item.
    connect(m_items->view(), &QAbstractItemView::clicked, this,
            [this] { guarded([this] { loadCurrentItem(); }); });
    // Moving through the list with the keyboard chooses too.
    connect(m_items, &DataGrid::currentRowChanged, this, [this](int row) {
        // While a mouse button is down the row change comes from a click, and the clicked
        // connection already handles that.
        if (row >= 0 && m_items->view()->hasFocus() && QGuiApplication::mouseButtons() == Qt::NoButton)
            guarded([this] { loadCurrentItem(); });
    });
    // A header click reloads the current item, but only when the list is open and the number edit
    // does not have focus.
    connect(m_items->view()->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] {
        if (m_itemsOpen && !m_num->hasFocus())
            guarded([this] { loadCurrentItem(); });
    });
    // When a filter of 2 or more characters turns out to match nothing, the edited item is cleared
    // to 0, so add, mark and take-back all do nothing.
    connect(m_itemsModel, &LazySqlModel::keysLoaded, this, [this] {
        if (m_itemsOpen && m_itemsModel->rowCount() == 0 && m_num->text().size() >= 2)
            m_edit.setCurrentId(0);
    });
    // Activating a candidate adds it; a double-click in the analogs marks that row, and one in the
    // removals takes it back.
    connect(m_items2, &DataGrid::rowActivated, this, [this] { addCandidate(); });
    connect(m_analogGrid, &QTableWidget::cellDoubleClicked, this, [this] { markSelected(); });
    connect(m_removalGrid, &QTableWidget::cellDoubleClicked, this, [this] { takeBackSelected(); });
    connect(m_add, &QPushButton::clicked, this, &CrossReferenceEditor::addCandidate);
    connect(m_mark, &QPushButton::clicked, this, &CrossReferenceEditor::markSelected);
    connect(m_takeBack, &QPushButton::clicked, this, &CrossReferenceEditor::takeBackSelected);
    // Apply and Cancel run guarded, so a failure shows the error box and leaves the editor open.
    connect(m_apply, &QPushButton::clicked, this, [this] { guarded([this] { apply(); }); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { guarded([this] { cancelChanges(); }); });
}

QString CrossReferenceEditor::statusText(int panel) const {
    // A panel number outside 0–1 gives an empty string.
    return panel >= 0 && panel < 2 ? m_panels[panel]->text() : QString();
}

bool CrossReferenceEditor::isLoading() const {
    return m_itemsModel->isLoading() || m_candidatesModel->isLoading();
}

bool CrossReferenceEditor::itemsHaveRows() const {
    // False both when the left list holds no select and when it holds one with no rows.
    return m_itemsOpen && m_items->rowCount() > 0;
}

// Copies the select built for text field by field into a LazySelect and hands it to the model; an
// empty text gives the whole-catalogue list the constructor opens.
void CrossReferenceEditor::openList(LazySqlModel* model, const QString& text) {
    const ItemListSelect s = itemsByNumberSelect(text);
    LazySelect select;
    select.columns = s.columns;
    select.from = s.from;
    select.key = s.key;
    select.keyField = s.keyField;
    select.where = s.where;
    select.orderBy = s.orderBy;
    select.params = s.params;
    model->setSelect(select);
}

// ---- filters

void CrossReferenceEditor::onNumberChanged(const QString& text) {
    // These steps come before the length check, so every edit of the filter runs them, including
    // one that leaves fewer than 2 characters.
    m_edit.clearLists();
    refillGrids();
    // Unlike the candidate filter, a short text here leaves the left list's previous select and
    // m_itemsOpen as they were.
    if (text.size() < 2)
        return;
    guarded([&] {
        openList(m_itemsModel, text);
        m_itemsOpen = true;
        // This covers a model that has already finished with zero rows; when the keys arrive
        // later, the keysLoaded connection makes the same check.
        if (!m_itemsModel->isLoading() && m_itemsModel->rowCount() == 0)
            m_edit.setCurrentId(0);
    });
}

void CrossReferenceEditor::onCandidateNumberChanged(const QString& text) {
    // The candidate list is emptied and marked closed on every change, and addCandidate does
    // nothing while it is closed; only a text of 2 or more characters reopens it.
    m_candidatesModel->clear();
    m_candidatesOpen = false;
    if (text.size() < 2)
        return;
    guarded([&] {
        openList(m_candidatesModel, text);
        m_candidatesOpen = true;
    });
}

// ---- editing

void CrossReferenceEditor::loadCurrentItem() {
    if (!itemsHaveRows())
        return;
    // With no current row, the first row is used.
    const int row = m_items->currentRow() < 0 ? 0 : m_items->currentRow();
    const int id = m_items->value(row, QStringLiteral("id")).toInt();
    if (id == 0)
        return; // the row is not read yet
    if (m_edit.isModified()) {
        // The unapplied additions and removals are the user's work: another item is loaded only when the
        // user has said what becomes of them.
        if (id == m_edit.currentId())
            return;
        if (!settleChanges()) {
            // When the move is called off, the left list's selection goes back to the row of the
            // loaded item, if that row still exists, so the list matches the grids.
            if (m_loadedRow >= 0 && m_loadedRow < m_items->rowCount())
                m_items->setCurrentRow(m_loadedRow);
            return;
        }
    }
    // This point is also reached for the item already loaded when nothing is modified, and apply
    // and cancelChanges rely on that to reread it.
    m_edit.load(m_catalogue.connection, id);
    m_loadedRow = row;
    refillGrids();
    m_panels[0]->setText(m_items->value(row, QStringLiteral("name")).toString());
    m_panels[1]->setText(m_items->value(row, QStringLiteral("num")).toString());
}

void CrossReferenceEditor::addCandidate() {
    // Needs an edited item, an open candidate list with rows, and a current candidate row.
    if (m_edit.currentId() == 0 || !m_candidatesOpen || m_items2->rowCount() == 0 ||
        m_items2->currentRow() < 0)
        return;
    const int row = m_items2->currentRow();
    // Only id, number and name come from the row; the other two fields are left empty.
    const Item candidate(m_items2->value(row, QStringLiteral("id")).toInt(),
                         m_items2->value(row, QStringLiteral("num")).toString(),
                         m_items2->value(row, QStringLiteral("name")).toString(), QString(), QString());
    if (candidate.id == 0)
        return;
    // The id of the left list's current row, or 0 when there is none, is passed along with the
    // candidate.
    const int selected = itemsHaveRows() && m_items->currentRow() >= 0
                             ? m_items->value(m_items->currentRow(), QStringLiteral("id")).toInt()
                             : 0;
    m_edit.add(candidate, selected);
    // Only the analog grid changes, so only it is refilled.
    fillGrid(m_analogGrid, m_edit.analogs());
}

void CrossReferenceEditor::markSelected() {
    if (m_edit.currentId() == 0 || m_edit.analogs().empty())
        return;
    // selectedId gives 0 for the blank row, and that 0 is passed on as is.
    m_edit.markForRemoval(selectedId(m_analogGrid));
    refillGrids();
}

void CrossReferenceEditor::takeBackSelected() {
    if (m_edit.currentId() == 0 || m_edit.removals().empty())
        return;
    m_edit.takeBack(selectedId(m_removalGrid));
    refillGrids();
}

bool CrossReferenceEditor::settleChanges() {
    // Yes applies the changes; No drops them by clearing the modified flag, and the caller loads
    // over them; Cancel or closing the dialog returns false, and the caller keeps the current
    // item.
    const QString question =
        QStringLiteral("Изменения замен детали %1 не применены. Применить их?").arg(m_panels[1]->text());
    switch (QuestionDialog::ask(
        question, this,
        {QStringLiteral("Применить"), QStringLiteral("Не применять"), QStringLiteral("Отмена")})) {
    case QuestionDialog::Yes:
        // The flag is set before writing, so an apply that fails partway still leaves the trees
        // marked for rebuild; its exception reaches the caller's guard.
        m_catalogue.listsDirty = true;
        m_edit.apply(m_catalogue.connection);
        return true;
    case QuestionDialog::No:
        m_edit.setModified(false);
        return true;
    case QuestionDialog::Cancel:
    case QuestionDialog::Closed:
        break;
    }
    return false;
}

void CrossReferenceEditor::apply() {
    m_catalogue.listsDirty = true;
    m_edit.apply(m_catalogue.connection);
    // After writing, the item is reread from the catalogue unless the number edit has focus.
    if (!m_num->hasFocus())
        loadCurrentItem();
}

void CrossReferenceEditor::cancelChanges() {
    // Clearing the modified flag lets loadCurrentItem reread the item without asking.
    if (m_edit.currentId() != 0 && !m_num->hasFocus()) {
        m_edit.setModified(false);
        loadCurrentItem();
    }
}

void CrossReferenceEditor::refillGrids() {
    fillGrid(m_analogGrid, m_edit.analogs());
    fillGrid(m_removalGrid, m_edit.removals());
}

void CrossReferenceEditor::fillGrid(QTableWidget* grid, const std::vector<Item>& list) {
    // clearContents keeps the row count, so the count is set again. An empty list leaves one blank
    // row, whose missing id cell makes selectedId return 0; for example, 3 items give 3 rows and
    // none gives 1.
    grid->clearContents();
    grid->setRowCount(std::max<int>(1, int(list.size())));
    for (int row = 0; row < int(list.size()); ++row) {
        const Item& item = list[size_t(row)];
        grid->setItem(row, 0, new QTableWidgetItem(item.num));
        grid->setItem(row, 1, new QTableWidgetItem(item.name));
        grid->setItem(row, 2, new QTableWidgetItem(QString::number(item.id)));
    }
}

// The id of the top selected row; 0 for none or the blank row.
int CrossReferenceEditor::selectedId(const QTableWidget* grid) {
    const QList<QTableWidgetItem*> selected = grid->selectedItems();
    // Starts from the current row. When there is a selection, the smallest selected row wins: rows
    // 4 and 2 selected give 2.
    int row = grid->currentRow();
    if (!selected.isEmpty()) {
        row = selected.first()->row();
        for (const QTableWidgetItem* item : selected)
            row = std::min(row, item->row());
    }
    const QTableWidgetItem* id = row >= 0 ? grid->item(row, 2) : nullptr;
    // An id cell with text that is not a number also gives 0.
    return id ? id->text().toInt() : 0;
}

// ---- events

bool CrossReferenceEditor::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are handled here; everything else goes to the base filter.
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Down in a number edit moves focus into its list; on the left it also loads the current item.
    // Returning true uses up the key.
    if (watched == m_num && key->key() == Qt::Key_Down) {
        m_items->view()->setFocus();
        guarded([this] { loadCurrentItem(); });
        return true;
    }
    if (watched == m_num2 && key->key() == Qt::Key_Down) {
        m_items2->view()->setFocus();
        return true;
    }
    // Enter in the analogs marks the selected row; Enter in the removals takes it back.
    if (watched == m_analogGrid && isEnter(key)) {
        markSelected();
        return true;
    }
    if (watched == m_removalGrid && isEnter(key)) {
        takeBackSelected();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CrossReferenceEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The saved placement is restored only on the first show; later shows keep the window where it
    // is.
    if (!m_placed) {
        m_placed = true;
        IniStore store(settingsFilePath(m_catalogue.homeFolder()));
        restorePlacement(this, store, kSettingsSection);
    }
}

void CrossReferenceEditor::closeEvent(QCloseEvent* event) {
    // The dialog offers Да, Нет and Отмена. Yes applies the changes, and a failed apply keeps the
    // window open. No drops the changes. Cancel or closing the dialog keeps the window open.
    if (m_edit.isModified()) {
        QuestionButtons buttons;
        buttons.cancel = QStringLiteral("Отмена");
        switch (QuestionDialog::ask(QStringLiteral("Сохранить изменения ?"), this, buttons)) {
        case QuestionDialog::Yes: {
            // apply also rereads the current item, and that reread is inside the guard as well.
            bool applied = false;
            guarded([&] {
                apply();
                applied = true;
            });
            if (!applied) {
                event->ignore(); // the changes are still only here
                return;
            }
            break;
        }
        case QuestionDialog::No:
            m_edit.setModified(false);
            break;
        case QuestionDialog::Cancel:
        case QuestionDialog::Closed:
            event->ignore();
            return;
        }
    }
    // Placement is written and flushed at once, before the tree refresh, which may fail.
    IniStore store(settingsFilePath(m_catalogue.homeFolder()));
    savePlacement(this, store, kSettingsSection);
    store.sync();
    // The catalogue rebuilds its trees when an apply asked for it.
    guarded([this] { m_catalogue.refreshTrees(); });
    QWidget::closeEvent(event);
}
