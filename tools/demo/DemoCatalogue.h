#pragma once

#include "DemoModel.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace demo {

struct Summary {
    qint64 categories, producers, items, priceRows, pairs, remainsRows;
};

// Creates a new catalogue file at dbPath (schema + data). Throws db::Error; refuses (throws) when the file
// exists. A file left half-written by a failure is removed.
Summary buildDemoCatalogue(const QString& dbPath, const Options& options,
                           const std::function<void(const QString& stage)>& progress = {});

// Writes an already generated model into a new catalogue file, as buildDemoCatalogue does.
Summary writeDemoCatalogue(const QString& dbPath, const Model& model,
                           const std::function<void(const QString& stage)>& progress = {});

} // namespace demo
