#pragma once

#include <QPixmap>

// Pictures of the price window's tool bar and filter panel, drawn rather than shipped.
enum class PriceIcon { BasketAdd, BasketView, Tree, List, Find, Filter, FilterOff, Export, PriceUp, PriceDown };

// The picture on a transparent square of size pixels.
QPixmap priceIcon(PriceIcon kind, int size);
