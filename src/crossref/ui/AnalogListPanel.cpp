/*
 * Shows one item's direct and conditional analogs in two grids, each fed by its own query model.
 * The constructor builds both grids alike and stacks them, either plainly or in a named splitter.
 * open clears and refills the models and records which lists are open, and the row readers check
 * those flags first. Menu entries only report a choice through showChosen, and setShown stores it
 * and rechecks them.
 */
#include "crossref/ui/AnalogListPanel.h"

#include "crossref/AnalogList.h"
#include "platform/ui/QueryRowsModel.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Indexed like the menu entries: 0 is direct only, 1 is conditional only, 2 is both.
const AnalogsShown kShowChoices[3] = {{true, false}, {false, true}, {true, true}};

// Neither flag set falls to index 1, the conditional-only entry.
int choiceIndex(AnalogsShown shown) {
    return shown.direct && shown.conditional ? 2 : (shown.direct ? 0 : 1);
}

} // namespace

AnalogListPanel::AnalogListPanel(const Options& options, QWidget* parent) : QWidget(parent) {
    m_directModel = new QueryRowsModel(this);
    m_conditionalModel = new QueryRowsModel(this);
    m_directGrid = makeGrid(QStringLiteral("Exchange"), m_directModel, options);
    m_conditionalGrid = makeGrid(QStringLiteral("Exchange2"), m_conditionalModel, options);

    const std::pair<QString, DataGrid*> lists[2] = {{QStringLiteral("Безусловные замены:"), m_directGrid},
                                                    {QStringLiteral("Условные замены:"), m_conditionalGrid}};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a splitter name, the captions and grids stack in the plain layout, and each grid
    // takes the stretch.
    if (options.splitterName.isEmpty()) {
        for (const auto& [caption, grid] : lists) {
            layout->addWidget(new QLabel(caption, this));
            layout->addWidget(grid, 1);
        }
        return;
    }
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(options.splitterName);
    splitter->setChildrenCollapsible(false);
    for (const auto& [caption, grid] : lists) {
        auto* pane = new QWidget(splitter);
        auto* box = new QVBoxLayout(pane);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(new QLabel(caption, pane));
        box->addWidget(grid, 1);
        splitter->addWidget(pane);
    }
    layout->addWidget(splitter);
}

AnalogListPanel::~AnalogListPanel() = default;

DataGrid* AnalogListPanel::makeGrid(const QString& name, QueryRowsModel* model, const Options& options) {
    auto* grid = new DataGrid(this);
    grid->setObjectName(name);
    grid->setColumns(options.columns);
    grid->setHeaderSorting(false);
    // Incremental search is only ever switched off here; when the option is on, the grid is left
    // as it sets itself.
    if (!options.incrementalSearch)
        grid->setIncrementalSearch(false);
    if (options.rowStyle)
        grid->setRowStyleRule(options.rowStyle);
    grid->setModel(model);
    return grid;
}

void AnalogListPanel::open(db::Connection& conn, const IdSet& direct, const IdSet& conditional,
                           AnalogsShown shown) {
    // Both models are cleared first, so a skipped or throwing open leaves no stale rows and both
    // flags false. An item without direct analogs shows neither list, whatever conditional holds.
    close();
    if (direct.empty())
        return;
    if (shown.direct) {
        m_directModel->open(conn, analogListSql(direct));
        m_directOpen = true;
    }
    if (!conditional.empty() && shown.conditional) {
        m_conditionalModel->open(conn, analogListSql(conditional));
        m_conditionalOpen = true;
    }
}

void AnalogListPanel::close() {
    m_directModel->clear();
    m_conditionalModel->clear();
    m_directOpen = false;
    m_conditionalOpen = false;
}

// Any grid other than the two owned ones counts as closed.
bool AnalogListPanel::isOpen(const DataGrid* grid) const {
    return grid == m_directGrid ? m_directOpen : grid == m_conditionalGrid && m_conditionalOpen;
}

bool AnalogListPanel::hasRows(const DataGrid* grid) const {
    return isOpen(grid) && grid->rowCount() > 0;
}

std::unique_ptr<Item> AnalogListPanel::itemAt(const DataGrid* grid, int row, bool withDescription) const {
    if (!hasRows(grid) || row < 0 || row >= grid->rowCount())
        return nullptr;
    const auto text = [&](const char* field) { return grid->value(row, QLatin1String(field)).toString(); };
    return std::make_unique<Item>(grid->value(row, QStringLiteral("id")).toInt(), text("num"), text("name2"),
                                  withDescription ? text("descr") : QString(), QString());
}

std::unique_ptr<Item> AnalogListPanel::currentItem(const DataGrid* grid, bool withDescription) const {
    // With no current row (-1), row 0 is read, which itemAt rejects when the list is empty.
    return itemAt(grid, grid->currentRow() < 0 ? 0 : grid->currentRow(), withDescription);
}

void AnalogListPanel::setShown(AnalogsShown shown) {
    m_shown = shown;
    const int chosen = choiceIndex(shown);
    // m_showActions holds three entries per added menu, so i % 3 matches the entry of every menu.
    // For example, with two menus and both lists shown, entries 2 and 5 are checked.
    for (int i = 0; i < m_showActions.size(); ++i)
        m_showActions.at(i)->setChecked(i % 3 == chosen);
}

void AnalogListPanel::addShowMenu(QMenu* menu, const QStringList& names) {
    QMenu* show = menu->addMenu(QStringLiteral("Показывать замены"));
    // QStringList::value returns an empty string past the end, so a short names list leaves the
    // later objects unnamed.
    if (!names.value(0).isEmpty())
        show->setObjectName(names.value(0));
    const QString texts[3] = {QStringLiteral("Безусловные"), QStringLiteral("Условные"),
                              QStringLiteral("Все")};
    for (int i = 0; i < 3; ++i) {
        QAction* a = show->addAction(texts[i]);
        if (!names.value(1 + i).isEmpty())
            a->setObjectName(names.value(1 + i));
        a->setCheckable(true);
        a->setChecked(i == choiceIndex(m_shown));
        const AnalogsShown choice = kShowChoices[i];
        // Choosing an entry only emits showChosen; m_shown and the other entries' checks change
        // only when the owner calls setShown.
        connect(a, &QAction::triggered, this, [this, choice] { Q_EMIT showChosen(choice); });
        m_showActions << a;
    }
}
