#pragma once

#include "DemoModel.h"

#include <QString>
#include <QStringList>

namespace demo {

// Writes the seven update files of the model's catalogue into folder (created when missing), as the
// distributor publishes them: Windows-1251 text with CR LF line ends, in the layouts and under the names
// that the model's customer expects (the discount and special-price files by the customer's code, the
// remains file by the branch). Applied to an empty catalogue with that customer's parameters they give
// the model's price list, discount groups, category tree and remains. Returns the paths written; throws
// std::runtime_error when a file cannot be written.
QStringList writeDemoUpdateFiles(const Model& model, const QString& folder);

} // namespace demo
