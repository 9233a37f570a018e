#include "orders/ui/PutIntoBasket.h"

#include "catalogue/Catalogue.h"
#include "catalogue/ui/ShellServices.h"
#include "orders/Basket.h"
#include "orders/ui/QuantityDialog.h"
#include "platform/desktop/Prompts.h"
#include "platform/ui/WaitCursor.h"

#include <QPoint>
#include <memory>
#include <optional>

namespace {

// Steps 2 to 9 of the sequence for an item that is there. An analog of a quantity dialog (asAnalog) is
// checked like the price window's analogs, placed beside that dialog and goes in without the typed note.
bool runQuantityDialog(ShellServices& shell, Catalogue& catalogue, const Item& item, BasketSource source,
                       QWidget* parent, bool asAnalog) {
    Basket& basket = shell.basket();
    std::optional<WaitCursor> wait(std::in_place);
    const ItemRemains remains = readRemains(catalogue.connection, item.id, source, catalogue.customerCode);
    if (source != BasketSource::PriceRow && !remains.onPriceList) {
        wait.reset();
        Prompts::instance().information(notOnPriceListText(item.num));
        return false;
    }

    auto dialog = std::make_unique<QuantityDialog>(shell, catalogue, &item, parent);
    dialog->setValue(basket.quantityOf(&item));
    // The search windows neither show nor change the note of a line already in the basket.
    const bool noteShown = source != BasketSource::Search;
    if (noteShown) {
        const QString info = basket.infoOf(&item);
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
    if (!qty) {
        Prompts::instance().show(kBadInput, {}, Prompts::Icon::None, Prompts::Buttons::Ok);
        return changedInDialog;
    }

    Item line(item);
    if (!asAnalog)
        line.info = dialog->info();
    const int before = basket.quantityOf(&line);
    // The quantity was typed for an empty basket: a draft opened from the dialog keeps its own quantity of
    // the part and the typed one comes on top of it (and its note stays unless one was typed).
    const bool onTopOfDraft = dialog->draftOpened();
    const int wanted = onTopOfDraft ? before + *qty : *qty;
    if (wanted != 0) {
        const bool inserted = basket.setQuantity(&line, wanted);
        if (!inserted && noteShown && !asAnalog && !(onTopOfDraft && line.info.isEmpty()))
            basket.setInfo(&line, line.info);
    } else
        basket.remove(&line);
    shell.refreshBasketWindow();
    return changedInDialog || before != wanted;
}

} // namespace

bool putIntoBasket(ShellServices& shell, Catalogue& catalogue, const Item* item, BasketSource source,
                   QWidget* parent) {
    if (!item) {
        Prompts::instance().information(kNoItemSelected);
        return false;
    }
    return runQuantityDialog(shell, catalogue, *item, source, parent, false);
}

bool putAnalogIntoBasket(ShellServices& shell, Catalogue& catalogue, const Item& analog, QWidget* over) {
    return runQuantityDialog(shell, catalogue, analog, BasketSource::PriceAnalog, over, true);
}
