#pragma once

#include <QString>
#include <memory>

class LazySqlModel;
class Catalogue;

// The data module's price list as list-mode price windows show it: one model per data module, shared by
// every window that holds it, so that a sort from one window reorders the list in all of them. Rows are
// read on demand; the keys load in the background. The model goes with its last holder, which must go
// before the data module. User-interface thread only.
std::shared_ptr<LazySqlModel> sharedPriceList(Catalogue& catalogue);

// Opens the model on the whole price list in its stored order, with the branch remains, unless it
// already shows a list (a failed sort leaves it without one). Throws db::Error.
void openPriceList(LazySqlModel& model);

// The flat statement ordered by the field's sort key, ascending or descending. Throws db::Error; the
// model is then empty.
void sortPriceList(LazySqlModel& model, const QString& field, bool descending);
