#pragma once

#include "orders/QuantityInput.h"

class QWidget;
class ShellServices;
class Catalogue;

// The put-into-basket sequence. item may be null ("Артикул не выбран"). Returns true when the basket changed.
// The quantity dialog runs modally over parent; the basket window, when open, reloads after an OK.
// Throws db::Error when a statement fails (the basket is then unchanged).
bool putIntoBasket(ShellServices& shell, Catalogue& catalogue, const Item* item, BasketSource source,
                   QWidget* parent);

// The analog path of a quantity dialog: a second dialog for the analog, 30 px right of and below `over`.
// Refuses an analog off the price list; the note typed in the second dialog is not stored.
bool putAnalogIntoBasket(ShellServices& shell, Catalogue& catalogue, const Item& analog, QWidget* over);
