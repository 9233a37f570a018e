#pragma once

// What the PriceWindow*.cpp units share; not for use outside them.

#include "platform/ui/DataGrid.h"

#include <QList>
#include <QString>
#include <memory>

class Catalogue;
class IniStore;

// The item number's field in every grid of the window.
inline const QString kNumField = QStringLiteral("NUM");
// The clipboard check box in the user's section of the per-user store.
inline const QString kCheckBoxKey = QStringLiteral("cbBuf.Checked");

// The catalogue's settings file, which holds the grid layouts and the splitters.
std::unique_ptr<IniStore> settingsStore(const Catalogue& catalogue);

// Columns of the four grids as the design lays them out (PriceWindowColumns.cpp).
QList<GridColumn> priceColumns();
QList<GridColumn> remainsColumns();
QList<GridColumn> analogColumns();
QList<GridColumn> basketColumns();
