#pragma once

#include "orders/QuantityInput.h"

#include <QDialog>
#include <memory>
#include <optional>

class AnalogListPanel;
class DataGrid;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class ShellServices;
class Catalogue;

// "Ввод количества": the quantity and note for one item, with its prices, sum, remains and analogs. From
// the analog grids an analog goes into the basket through a second dialog of the same kind. The caller
// owns the dialog, fills quantity, note, number and remains, runs it modally and writes the result into the
// basket (putIntoBasket). User-interface thread only.
class QuantityDialog : public QDialog {
    Q_OBJECT
public:
    // item must not be null; the dialog copies what it shows and does not keep the pointer. Reads the
    // item's prices and analogs; throws db::Error.
    QuantityDialog(ShellServices& shell, Catalogue& catalogue, const Item* item, QWidget* parent = nullptr);
    ~QuantityDialog() override;

    void setValue(int qty);
    // The quantity field truncated toward zero; nothing when it does not read as a number.
    std::optional<int> quantity() const;
    void setInfo(const QString& info);
    QString info() const;
    void setNumber(const QString& num);
    void setRemains(const QString& remains);
    QString remains() const;

    const ItemPrices& prices() const { return m_prices; }
    const AnalogSets& analogs() const { return m_analogs; }

    // The OK button: the remains question, the read-only basket refusal and the offer of a draft; closes
    // with Accepted when they let it.
    void confirm();

    // A click on a row of an analog grid: that row becomes the selected analog (nothing for an empty grid).
    void selectAnalog(DataGrid* grid, int row);
    // Null when no analog is selected; cleared when the dialog closes.
    const Item* selectedAnalog() const { return m_analog.get(); }
    // A double click on an analog grid: the selected analog goes into the basket through a second dialog.
    void addSelectedAnalog();
    // Whether an analog was put into the basket or a draft was opened while the dialog ran.
    bool basketChanged() const { return m_basketChanged; }
    // Whether a draft was opened into the (then empty) basket while the dialog ran.
    bool draftOpened() const { return m_draftOpened; }

    // "Наличие с заменами" for the dialog's item, over the dialog.
    void showAnalogStock();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    // The parts buildLayout puts together, top to bottom.
    void buildFields();
    void buildButtons();
    QGridLayout* fieldsLayout();
    QHBoxLayout* buttonsLayout();
    void buildAnalogPanel();
    QStatusBar* buildStatusBar();
    // Tab order, the keys of the edits, F2 and the stock window's key.
    void setUpKeys();
    void connectAnalogGrid(DataGrid* grid);
    void valueChange();
    void enterPressed(QWidget* from);

    ShellServices& m_shell;
    Catalogue& m_catalogue;
    Item m_item;
    ItemPrices m_prices;
    AnalogSets m_analogs;
    std::unique_ptr<Item> m_analog;
    bool m_basketChanged = false;
    bool m_draftOpened = false;

    QLabel* m_numberLabel = nullptr;
    QLabel* m_descr = nullptr;
    QLabel* m_priceLabel = nullptr;
    QLabel* m_price = nullptr;
    QLabel* m_sum = nullptr;
    QLineEdit* m_value = nullptr;
    QLineEdit* m_remains = nullptr;
    QLineEdit* m_info = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_analogStock = nullptr;
    AnalogListPanel* m_analogPanel = nullptr;
    QLabel* m_status = nullptr;
};
