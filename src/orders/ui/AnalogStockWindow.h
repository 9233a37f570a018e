#pragma once

#include "catalogue/Item.h"
#include "orders/AnalogStock.h"

#include <QKeySequence>
#include <QWidget>
#include <functional>
#include <memory>

class DataGrid;
class QAction;
class QToolBar;
class QLabel;
class QueryRowsModel;
class ShellServices;
class Catalogue;

// "Наличие с заменами": a part and every direct and conditional analog with prices and the stock of each
// branch warehouse, the customer's own branch first (readAnalogStock). Enter or a double click puts the
// row into the basket through the quantity dialog. A top-level window owned by `owner` (like the branch
// remains window, so that it also opens over a modal quantity dialog); it deletes itself when closed and
// keeps its position in the home's frm_settings.ini. User-interface thread only.
class AnalogStockWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the stock; throws db::Error.
    AnalogStockWindow(ShellServices& shell, const Item& part, QWidget* owner);
    ~AnalogStockWindow() override;

    // The command of the windows that offer it: "Артикул не выбран" without an item, the error box when
    // a statement fails; else the window, shown. nullptr when none opened.
    static AnalogStockWindow* showFor(ShellServices& shell, const Item* part, QWidget* owner);

    DataGrid* grid() const { return m_grid; }
    const AnalogStock& stock() const { return m_stock; }
    // The row's item as the basket takes it; nullptr for a row out of range.
    std::unique_ptr<Item> itemAt(int row) const;
    // Enter or a double click: the row into the basket through the quantity dialog.
    void putRowIntoBasket(int row);

    // Text of the window's command in the windows that open it, and its key.
    static QString commandText();
    static QKeySequence commandKey();
    // Adds the command to a window's tool bar ("tbbAnalogStock", the key working anywhere in owner); it opens
    // the window for current() at the time.
    static QAction* addToolBarCommand(QToolBar* bar, QWidget* owner, ShellServices& shell,
                                      std::function<const Item*()> current);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void fillGrid();

    ShellServices& m_shell;
    Catalogue& m_catalogue;
    AnalogStock m_stock;
    QueryRowsModel* m_model = nullptr;
    DataGrid* m_grid = nullptr;
    QLabel* m_status = nullptr;
};
