#pragma once

#include "orders/OrderStore.h"
#include "platform/AppError.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The order file the distributor reads: "<stem>_<key>.prd", Windows-1251 text, every line ended by CR LF.
// First line "<customer code>;<version>;<key>", then "<number>;<quantity>;" per line.

// A file could not be written, or its name is not a plain file name. what() is a Russian message.
class OrderFileError : public AppError {
public:
    explicit OrderFileError(const QString& message) : AppError(message) {}
};

QString orderFileName(const QString& customerFileStem, int key);
// The name a confirmation of the order has on the server.
QString confirmationFileName(const QString& customerFileStem, int key);

QByteArray orderFileBytes(const QString& customerCode, const QString& customerCodeVersion, int key,
                          const std::vector<OrderLine>& lines);

// Writes the file into folder (created when missing), replacing an older one whole. Returns its path.
// Throws OrderFileError.
QString writeOrderFile(const QString& folder, const QString& customerFileStem, const QString& customerCode,
                       const QString& customerCodeVersion, int key, const std::vector<OrderLine>& lines);
