#pragma once

#include "catalogue/Catalogue.h"

#include <QStringList>

namespace db {
class Connection;
}

// The proxy types the settings offer, in the order of the list.
QStringList proxyTypeNames();

// What the list shows for a stored type name: a Russian caption; an unknown name as it is.
QString proxyTypeCaption(const QString& name);

// Row 1 of PARAMETR's proxy columns; the port as text, NULL as the empty text. Throws db::Error.
ProxySettings readProxySettings(db::Connection& conn);

// Whether text can be stored as the proxy port: empty (no port), or a whole number from 0 to 65535.
bool isValidProxyPort(const QString& text);

// Writes every proxy column of row 1 in one transaction, whether or not the proxy is in use; an empty port
// is stored as NULL. Throws std::invalid_argument for a port
// that fails isValidProxyPort (nothing written), db::Error after rolling back.
void saveProxySettings(db::Connection& conn, const ProxySettings& settings);
