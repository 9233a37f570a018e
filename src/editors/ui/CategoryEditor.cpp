/*
 * Shows the category tree beside the descriptions filed under the current category, and edits both
 * through the functions of CategoryWrites. Changing the current tree node relists the descriptions
 * with the filter template and sort order. Dragging list rows onto a tree node refiles them there.
 * The toolbar and context-menu actions create, rename and delete categories, writing to the
 * database first and then mirroring the change in the tree nodes rather than rebuilding the tree.
 * Each write is followed by changed(), and on close the catalogue's trees are refreshed only if
 * one happened.
 */
#include "editors/ui/CategoryEditor.h"

#include "editors/CategoryWrites.h"
#include "editors/ui/QuestionDialog.h"
#include "editors/ui/TextInputDialog.h"

#include "catalogue/Catalogue.h"
#include "catalogue/ui/ShellServices.h"
#include "platform/desktop/Prompts.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/EscapeCloses.h"
#include "platform/ui/Placement.h"

#include <QAction>
#include <QCloseEvent>
#include <QDrag>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

// The same section is read on first show and written on every close.
const QString kSettingsSection = QStringLiteral("TfrmEditCat");
// How far the mouse moves with the button held before descriptions are dragged.
constexpr int kDragDistance = 20;

} // namespace

// ---- CategoryDropTree

const QString CategoryDropTree::kMimeType = QStringLiteral("application/x-velotrix-descriptions");

// Only drags carrying the editor's own format are accepted; the payload is empty, since the drop
// reads which rows move from the list itself.
void CategoryDropTree::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(kMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CategoryDropTree::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(kMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CategoryDropTree::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasFormat(kMimeType)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The node under the drop point, or null when the drop lands on empty space; dropOnto ignores
    // a null target.
    Q_EMIT descriptionsDropped(itemAt(event->position().toPoint()));
}

// ---- CategoryEditor

CategoryEditor::CategoryEditor(ShellServices& shell, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_catalogue(shell.catalogue()) {
    setObjectName(QStringLiteral("TfrmEditCat"));
    setWindowTitle(QStringLiteral("Редактор категорий"));
    buildLayout();
    m_catalogue.refreshTrees();
    // Updates are held off while the whole tree is built, so it is drawn once instead of per node.
    m_tree->setUpdatesEnabled(false);
    fillTree(m_catalogue.editorCategoryTree, nullptr);
    m_tree->setUpdatesEnabled(true);
    if (QTreeWidgetItem* top = m_tree->topLevelItem(0))
        top->setExpanded(true);
    updateCommands();
    addEscapeCloses(this);
    resize(640, 480);
}

CategoryEditor::~CategoryEditor() = default;

void CategoryEditor::buildLayout() {
    buildTree();
    buildList();
    buildToolBar();
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_list);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_toolBar);
    layout->addWidget(splitter, 1);
    layout->addWidget(buildStatusBar());
}

void CategoryEditor::buildTree() {
    m_tree = new CategoryDropTree;
    m_tree->setObjectName(QStringLiteral("MenuTree"));
    m_tree->setHeaderHidden(true);
    // Names change only through the rename action, never by editing a node in place.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setDragDropMode(QAbstractItemView::DropOnly);
    m_tree->setAcceptDrops(true);
    // Drops are delivered to the viewport, so it must accept them as well as the tree.
    m_tree->viewport()->setAcceptDrops(true);
    m_tree->setDropIndicatorShown(true);
    // The actions added in buildToolBar also appear in the tree's right-click menu.
    m_tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
        listDescriptions();
        updateCommands();
    });
    connect(m_tree, &CategoryDropTree::descriptionsDropped, this, &CategoryEditor::dropOnto);
}

void CategoryEditor::buildList() {
    m_rows = new QStandardItemModel(this);
    m_rows->setHorizontalHeaderLabels({QStringLiteral("Описания")});
    m_list = new QTableView;
    m_list->setObjectName(QStringLiteral("rxdg"));
    m_list->setModel(m_rows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Pressing on a selected row keeps the selection, so that several rows can be dragged.
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    // The filter starts drags itself in eventFilter, once the mouse has moved far enough.
    m_list->viewport()->installEventFilter(this);
}

void CategoryEditor::buildToolBar() {
    m_toolBar = new QToolBar;
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto action = [this](const char* name, const QString& text, const QString& hint, auto slot) {
        QAction* a = m_toolBar->addAction(text, this, slot);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        return a;
    };
    m_filter =
        action("tbbFilter", QStringLiteral("Фильтр"), QStringLiteral("Фильтр"), [this] { askFilter(); });
    m_toolBar->addSeparator();
    m_ascending = action("tbbAZ", QStringLiteral("А-Я"), QStringLiteral("Сортировка по возрастанию"),
                         [this] { setSortOrder(QStringLiteral("asc")); });
    // Starts disabled, the state setSortOrder gives it under ascending order; readDescriptionList
    // reads any order other than desc as ascending.
    m_ascending->setEnabled(false);
    m_descending = action("tbbZA", QStringLiteral("Я-А"), QStringLiteral("Сортировка по убыванию"),
                          [this] { setSortOrder(QStringLiteral("desc")); });
    m_toolBar->addSeparator();
    m_newSibling = action("tbbNewCategory", QStringLiteral("Новая"), QStringLiteral("Новая категория"),
                          [this] { newCategory(false); });
    m_newChild =
        action("tbbNewSubcategory", QStringLiteral("Новая подкатегория"),
               QStringLiteral("Новая подкатегория выбранной категории"), [this] { newCategory(true); });
    m_rename = action("tbbRename", QStringLiteral("Переименовать"), QStringLiteral("Переименовать категорию"),
                      [this] { renameSelected(); });
    m_delete = action("tbbDelete", QStringLiteral("Удалить"), QStringLiteral("Удалить категорию"),
                      [this] { deleteSelected(); });
    // New category is not among the commands updateCommands disables, so a top-level category can
    // be added with nothing selected.
    m_tree->addActions({m_newSibling, m_newChild, m_rename, m_delete});
}

QStatusBar* CategoryEditor::buildStatusBar() {
    auto* status = new QStatusBar;
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    const int widths[2] = {199, 50};
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel;
        m_panels[i]->setMinimumWidth(widths[i]);
        // Panel 0 holds the category name; panel 1, which takes the spare width, holds the
        // description count.
        status->addWidget(m_panels[i], i == 1 ? 1 : 0);
    }
    return status;
}

void CategoryEditor::fillTree(const TreeNodes& nodes, QTreeWidgetItem* parent) {
    for (const TreeNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, node.caption);
        // Every node keeps its category id under kIdRole, which the other methods read back.
        item->setData(0, kIdRole, node.id);
        fillTree(node.children, item);
    }
}

QString CategoryEditor::statusText(int panel) const {
    // Any panel index other than 0 or 1 yields an empty string.
    return panel >= 0 && panel < 2 ? m_panels[panel]->text() : QString();
}

QStringList CategoryEditor::descriptions() const {
    QStringList out;
    for (int r = 0; r < m_rows->rowCount(); ++r)
        out << m_rows->item(r, 0)->text();
    return out;
}

int CategoryEditor::selectedCategory() const {
    const QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->data(0, kIdRole).toInt() : 0;
}

void CategoryEditor::updateCommands() {
    const bool selected = m_tree->currentItem() != nullptr;
    m_newChild->setEnabled(selected);
    m_rename->setEnabled(selected);
    m_delete->setEnabled(selected);
}

void CategoryEditor::changed() {
    m_changed = true;
    // m_changed makes closeEvent refresh the catalogue's trees.
    m_catalogue.listsDirty = true;
}

// ---- descriptions

void CategoryEditor::listDescriptions() {
    // Each listing clears the filter template unless the caller set m_resetTemplate to false just
    // before, and then re-arms it: after askFilter sets "abc" the next listing keeps "abc", but
    // choosing another category afterwards clears it.
    if (m_resetTemplate)
        m_template.clear();
    else
        m_resetTemplate = true;
    QTreeWidgetItem* node = m_tree->currentItem();
    m_rows->setRowCount(0);
    // With no current node the list stays empty and both panels are cleared.
    if (!node) {
        m_panels[0]->clear();
        m_panels[1]->clear();
        return;
    }
    const std::vector<DescriptionEntry> entries =
        readDescriptionList(m_catalogue.connection, node->data(0, kIdRole).toInt(), m_template, m_sortOrder);
    m_rows->setRowCount(int(entries.size()));
    for (int row = 0; row < int(entries.size()); ++row) {
        auto* item = new QStandardItem(entries[size_t(row)].text);
        item->setData(entries[size_t(row)].id, kIdRole);
        item->setEditable(false);
        m_rows->setItem(row, 0, item);
    }
    if (m_rows->rowCount() > 0)
        m_list->setCurrentIndex(m_rows->index(0, 0));
    m_panels[0]->setText(node->text(0));
    m_panels[1]->setText(QStringLiteral("Описаний: %1").arg(m_rows->rowCount()));
}

void CategoryEditor::askFilter() {
    QString text = m_template;
    if (!TextInputDialog::ask(QStringLiteral("Ввод шаблона"), text, this))
        return;
    m_template = text;
    m_resetTemplate = false;
    // Without a current node the template waits with m_resetTemplate still false, so the next
    // category chosen is listed with it.
    if (m_tree->currentItem())
        listDescriptions();
}

void CategoryEditor::setSortOrder(const QString& order) {
    m_sortOrder = order;
    // The button of the order in force is disabled and the other enabled.
    m_ascending->setEnabled(order != QLatin1String("asc"));
    m_descending->setEnabled(order == QLatin1String("asc"));
    if (m_tree->currentItem()) {
        // The filter is kept across a change of order.
        m_resetTemplate = false;
        listDescriptions();
    }
}

// The current row first, then the selected rows from the last selected to the first.
std::vector<int> CategoryEditor::rowsToMove() const {
    std::vector<int> ids;
    const QModelIndex current = m_list->currentIndex();
    // The current row comes first; when it is also selected, its id appears again further on.
    if (current.isValid())
        ids.push_back(m_rows->item(current.row(), 0)->data(kIdRole).toInt());
    QModelIndexList selected = m_list->selectionModel()->selectedRows();
    // Selected rows are taken from the highest row number down: rows 2, 5 and 3 give 5, 3, 2.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() > b.row(); });
    for (const QModelIndex& index : selected)
        ids.push_back(m_rows->item(index.row(), 0)->data(kIdRole).toInt());
    return ids;
}

void CategoryEditor::dropOnto(QTreeWidgetItem* target) {
    // Marks the editor changed before the checks, so a drop that moves nothing still counts as a
    // change.
    changed();
    if (m_rows->rowCount() == 0 || !target)
        return;
    moveDescriptions(m_catalogue.connection, rowsToMove(), target->data(0, kIdRole).toInt());
    m_tree->setFocus();
    m_resetTemplate = false;
    // Relists the current category with its filter, so rows refiled elsewhere drop out of the
    // list.
    listDescriptions();
}

bool CategoryEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The press itself still reaches the view, which selects rows as usual.
            m_pressPos = static_cast<QMouseEvent*>(event)->position().toPoint();
        } else if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (!(move->buttons() & Qt::LeftButton))
                return false;
            // Short moves are swallowed so the view does not drag out a selection: from a press at
            // (10,10), a move to (22,15) gives 12+5=17 and is held back, while (25,16) gives 21
            // and starts the drag.
            if ((move->position().toPoint() - m_pressPos).manhattanLength() < kDragDistance)
                return true;
            if (m_rows->rowCount() > 0) {
                auto* drag = new QDrag(m_list);
                auto* mime = new QMimeData;
                mime->setData(CategoryDropTree::kMimeType, QByteArray());
                drag->setMimeData(mime);
                // exec returns once the drag ends; the refiling happens in dropOnto, called from
                // the tree's drop handler.
                drag->exec(Qt::MoveAction);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- categories

bool CategoryEditor::askName(const QString& title, QString& name) {
    if (!TextInputDialog::ask(title, name, this))
        return false;
    // Only a name made entirely of spaces is refused; a name that passes is stored untrimmed.
    if (name.trimmed().isEmpty()) {
        Prompts::instance().warning(QStringLiteral("Название категории не может быть пустым."),
                                    QStringLiteral("Редактор категорий"));
        return false;
    }
    // The length is checked on the untrimmed text, so 101 characters are refused even if some are
    // spaces.
    if (name.size() > kMaxCategoryName) {
        Prompts::instance().warning(
            QStringLiteral("Название категории не может быть длиннее %1 символов.").arg(kMaxCategoryName),
            QStringLiteral("Редактор категорий"));
        return false;
    }
    return true;
}

void CategoryEditor::newCategory(bool asChild) {
    QTreeWidgetItem* selected = m_tree->currentItem();
    if (asChild && !selected)
        return;
    // A new sibling goes under the current node's parent; a top-level node or no selection puts it
    // under the root.
    QTreeWidgetItem* parentNode = asChild ? selected : (selected ? selected->parent() : nullptr);
    // The tree shows what lies under the root category 1.
    const int parentId = parentNode ? parentNode->data(0, kIdRole).toInt() : 1;
    QString name;
    if (!askName(asChild ? QStringLiteral("Новая подкатегория") : QStringLiteral("Новая категория"), name))
        return;
    // The database is written before any node is made, so a thrown db::Error leaves the tree
    // unchanged.
    const int id = createCategory(m_catalogue.connection, parentId, name);
    changed();
    // Appended last among its siblings, matching the ORD createCategory gives it.
    auto* item = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(m_tree);
    item->setText(0, name);
    item->setData(0, kIdRole, id);
    if (parentNode)
        parentNode->setExpanded(true);
    // Making it current lists its descriptions through currentItemChanged.
    m_tree->setCurrentItem(item);
}

void CategoryEditor::renameSelected() {
    QTreeWidgetItem* selected = m_tree->currentItem();
    if (!selected)
        return;
    QString name = selected->text(0);
    if (!askName(QStringLiteral("Название категории"), name))
        return;
    renameCategory(m_catalogue.connection, selected->data(0, kIdRole).toInt(), name);
    changed();
    selected->setText(0, name);
    // The renamed node is the current one, whose name panel 0 shows.
    m_panels[0]->setText(name);
}

void CategoryEditor::deleteSelected() {
    QTreeWidgetItem* selected = m_tree->currentItem();
    if (!selected)
        return;
    const int id = selected->data(0, kIdRole).toInt();
    QTreeWidgetItem* parentNode = selected->parent();
    const CategoryContents contents = categoryContents(m_catalogue.connection, id);
    if (!contents.isEmpty()) {
        // The tree shows what lies under the root category 1, which has no node of its own.
        const int parentId = parentNode ? parentNode->data(0, kIdRole).toInt() : 1;
        // The root has no node, so its name is read from the database.
        const QString parentName =
            parentNode ? parentNode->text(0) : categoryName(m_catalogue.connection, parentId);
        if (QuestionDialog::ask(
                QStringLiteral("В категории «%1» подкатегорий — %2, описаний — %3, деталей — %4. "
                               "Перенести их в категорию «%5» и удалить категорию «%1»?")
                    .arg(selected->text(0))
                    .arg(contents.subcategories)
                    .arg(contents.descriptions)
                    .arg(contents.items)
                    .arg(parentName),
                this) != QuestionDialog::Yes)
            return;
        deleteCategoryMovingContents(m_catalogue.connection, id, parentId);
        changed();
        // Mirrors the database move: the child nodes are appended after the new parent's existing
        // children, in their own order, as the ORD shift places them.
        while (selected->childCount() > 0) {
            QTreeWidgetItem* child = selected->takeChild(0);
            if (parentNode)
                parentNode->addChild(child);
            else
                m_tree->addTopLevelItem(child);
        }
    } else {
        if (QuestionDialog::ask(QStringLiteral("Удалить категорию «%1»?").arg(selected->text(0)), this) !=
            QuestionDialog::Yes)
            return;
        // Contents are counted again inside the write; if some appeared since, nothing is deleted
        // and the tree is left as it is.
        if (!deleteEmptyCategory(m_catalogue.connection, id))
            return;
        changed();
    }
    // Takes the node out of the tree and deletes it when gone leaves scope.
    const std::unique_ptr<QTreeWidgetItem> gone(
        parentNode ? parentNode->takeChild(parentNode->indexOfChild(selected))
                   : m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(selected)));
}

// ---- placement

void CategoryEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Placement is restored on the first show only, so later shows keep the window where it is.
    if (!m_placed) {
        m_placed = true;
        IniStore store(settingsFilePath(m_catalogue.homeFolder()));
        restorePlacement(this, store, kSettingsSection);
    }
}

void CategoryEditor::closeEvent(QCloseEvent* event) {
    IniStore store(settingsFilePath(m_catalogue.homeFolder()));
    savePlacement(this, store, kSettingsSection);
    // Written to the file now rather than left for later.
    store.sync();
    // The catalogue's trees are reloaded only when something was written.
    if (m_changed)
        m_catalogue.refreshTrees();
    QWidget::closeEvent(event);
}
