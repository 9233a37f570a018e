#pragma once

#include "platform/ftp/FtpSession.h"

#include <QString>

// velotrix.ini in the home folder: the distributor's settings that the program does not compile in.

QString appConfigPath(const QString& home);

// [Distributor] WebAddress; a placeholder address when the file does not give one.
QString distributorWebAddress(const QString& home);

// [Ftp] Host, Port (21), User ("Velotrix"), Password ("q7Hn3wZa"), TimeoutMs (10000), MinRateBytesPerSec
// (1024: the slowest average a transfer may keep, see ftp::Endpoint). No host is built in:
// an empty host means the distributor's server is not configured. The proxy is left unset.
ftp::Endpoint distributorFtpEndpoint(const QString& home);
