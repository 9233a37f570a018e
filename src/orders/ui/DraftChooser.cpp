/*
 * Builds the drafts dialog: a grid of saved drafts above a grid of the current draft's lines, kept
 * in step through currentRowChanged. OK, row activation in either grid, F2 and Ctrl+O all lead to
 * openCurrent, which moves the current draft into the basket, deletes it from the store and
 * accepts. Cancel rejects. The constructor reads the drafts once and selects the first row, so the
 * lines grid is filled before the dialog is shown.
 */
#include "orders/ui/DraftChooser.h"

#include "catalogue/Catalogue.h"
#include "catalogue/ui/ShellServices.h"
#include "catalogue/StandardError.h"
#include "orders/OrderRows.h"
#include "orders/OrderStore.h"
#include "orders/ui/StoredOrderView.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DisplayFormat.h"
#include "platform/ui/QueryRowsModel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

DraftChooser::DraftChooser(ShellServices& shell, QWidget* parent) : QDialog(parent), m_shell(shell) {
    setObjectName(QStringLiteral("TF_ChDraft"));
    setWindowTitle(QStringLiteral("Черновики"));

    m_drafts = new QueryRowsModel(this);
    m_draftsGrid = new DataGrid(this);
    m_draftsGrid->setObjectName(QStringLiteral("dbgDrafts"));
    m_draftsGrid->setColumns({
        {.field = QStringLiteral("DATA"), .caption = QStringLiteral("Дата"), .width = 90},
        {.field = QStringLiteral("SUM_VAL"),
         .caption = QStringLiteral("Сумма"),
         .width = 100,
         .format = kFormatMoney},
    });
    setUpStoredOrderGrid(m_draftsGrid, m_drafts);
    connect(m_draftsGrid, &DataGrid::currentRowChanged, this, &DraftChooser::openLines);
    connect(m_draftsGrid, &DataGrid::rowActivated, this, &DraftChooser::openCurrent);

    m_lines = new QueryRowsModel(this);
    m_linesGrid = new DataGrid(this);
    m_linesGrid->setObjectName(QStringLiteral("dbgLines"));
    m_linesGrid->setColumns(storedLineColumns({.numberCaption = QStringLiteral("Номер"),
                                               .quantityCaption = QStringLiteral("К-во"),
                                               .quantityWidth = 50,
                                               .descrWidth = 150,
                                               .infoWidth = 110}));
    setUpStoredOrderGrid(m_linesGrid, m_lines);
    connect(m_linesGrid, &DataGrid::rowActivated, this, &DraftChooser::openCurrent);

    QSplitter* splitter = entriesOverLines(m_draftsGrid, m_linesGrid, this);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    // With auto-default off, giving a button focus does not make it the default button that Enter
    // presses.
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &DraftChooser::openCurrent);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* keys = new QAction(this);
    // Both keys open the current draft. The action is added to the dialog itself, so its shortcuts
    // work while the dialog is the active window.
    keys->setShortcuts({QKeySequence(Qt::Key_F2), QKeySequence(Qt::CTRL | Qt::Key_O)});
    connect(keys, &QAction::triggered, this, &DraftChooser::openCurrent);
    addAction(keys);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* root = new QVBoxLayout(this);
    root->addWidget(splitter, 1);
    root->addLayout(buttons);
    resize(560, 420);

    // A read failure is shown and leaves the drafts model as it was. The two steps after the try
    // still run, so the lines grid is refreshed for whatever row 0 is.
    try {
        showOrderRows(m_drafts, readDrafts(m_shell.catalogue().connection));
    } catch (const std::exception& e) {
        showStandardError(e);
    }
    // openLines is called directly as well, so the lines are read whether or not setCurrentRow
    // emits currentRowChanged.
    m_draftsGrid->setCurrentRow(0);
    openLines();
}

DraftChooser::~DraftChooser() = default;

void DraftChooser::openLines() {
    showOrderLines(m_shell.catalogue().connection, m_draftsGrid->currentRowValue(QStringLiteral("ID")),
                   m_lines);
}

void DraftChooser::openCurrent() {
    const QVariant id = m_draftsGrid->currentRowValue(QStringLiteral("ID"));
    // A null ID means no draft is current, for example when the list is empty. Nothing happens and
    // the dialog stays open.
    if (id.isNull())
        return;
    try {
        // If the basket window cannot be given up, the draft is left untouched and the dialog
        // stays open.
        if (!closeBasketWindowForEntry(m_shell, false))
            return;
        // Loading comes before deleting, so a load that throws leaves the draft stored. The catch
        // keeps the dialog open, and accept is reached only when both steps succeed.
        loadOrderIntoBasket(m_shell.catalogue().connection, id.toInt(), m_shell.basket());
        deleteOrders(m_shell.catalogue().connection, {id.toInt()});
    } catch (const std::exception& e) {
        showStandardError(e);
        return;
    }
    accept();
}
