/*
 * Puts one item into the basket through the quantity dialog. The item's remains are read first,
 * and an item off the price list is refused unless it comes from the price window's own row. The
 * dialog opens prefilled with the basket's quantity, note and remains. An accepted whole number
 * sets the line, a zero removes it, and the basket window is refreshed. Both entry points return
 * whether the basket may have changed, counting changes the dialog reports itself.
 */
#include "PutIntoBasket.h"

#include "orders/Basket.h"
#include "orders/ufrmInputInt.h"
#include "shell/Dm.h"
#include "shell/Prompts.h"
#include "shell/ShellServices.h"
#include "shell/WaitCursor.h"

#include <QPoint>
#include <memory>
#include <optional>

namespace {

// Steps 2 to 9 of the sequence for an item that is there. An analog of a quantity dialog (asAnalog) is
// checked like the price window's analogs, placed beside that dialog and goes in without the typed note.
bool runQuantityDialog(ShellServices& shell, TF_DM& dm, const TItem& item, BasketSource source,
                       QWidget* parent, bool asAnalog) {
    Basket& basket = shell.basket();
    std::optional<WaitCursor> wait(std::in_place);
    const ItemRemains remains = readRemains(dm.DB, item.id, source, dm.CustomerCode);
    if (source != BasketSource::PriceRow && !remains.onPriceList) {
        // The wait cursor is dropped before any message or the modal dialog, so neither of them
        // appears under a busy cursor.
        wait.reset();
        Prompts::instance().information(notOnPriceListText(item.num));
        return false;
    }

    auto dialog = std::make_unique<TfrmInputInt>(shell, dm, &item, parent);
    dialog->setValue(basket.QtyOf(&item));
    if (source != BasketSource::Search) {
        const QString info = basket.InfoOf(&item);
        // A note of "0" or an empty note is not shown back, and a search window never shows one.
        if (info != QLatin1String("0") && !info.isEmpty())
            dialog->setInfo(info);
    }
    dialog->setNumber(item.num);
    dialog->setRemains(remains.text);
    if (asAnalog && parent)
        dialog->move(parent->pos() + QPoint(30, 30));
    wait.reset();

    const int result = dialog->exec();
    const bool changedInDialog = dialog->basketChanged();
    if (result != QDialog::Accepted)
        return changedInDialog;
    const std::optional<int> qty = dialog->quantity();
    // Accepted text that gives no whole number gets the error box and leaves the basket as it is.
    if (!qty) {
        Prompts::instance().show(kBadInput, {}, Prompts::Icon::None, Prompts::Buttons::Ok);
        return changedInDialog;
    }

    TItem line(item);
    if (!asAnalog)
        line.info = dialog->info();
    const int before = basket.QtyOf(&line);
    if (*qty != 0)
        basket.SetQty(&line, *qty);
    else
        basket.Remove(&line);
    shell.refreshBasketWindow();
    // True also when the dialog changed the basket itself, even if this quantity stayed the same;
    // e.g. 2 typed over 2 with no change inside the dialog gives false.
    return changedInDialog || before != *qty;
}

} // namespace

bool putIntoBasket(ShellServices& shell, TF_DM& dm, const TItem* item, BasketSource source, QWidget* parent) {
    if (!item) {
        Prompts::instance().information(kNoItemSelected);
        return false;
    }
    return runQuantityDialog(shell, dm, *item, source, parent, false);
}

bool putAnalogIntoBasket(ShellServices& shell, TF_DM& dm, const TItem& analog, QWidget* over) {
    return runQuantityDialog(shell, dm, analog, BasketSource::PriceAnalog, over, true);
}
