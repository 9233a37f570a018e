#pragma once

#include "platform/ftp/FtpSession.h"

#include <QString>

// velotrix.ini in the home folder: the distributor's settings that the program does not compile in.

QString appConfigPath(const QString& home);

// [Distributor] WebAddress; a placeholder address when the file does not give one.
QString distributorWebAddress(const QString& home);

// [Ftp] Host, Port (21), User ("Velotrix"), Password ("q7Hn3wZa"), TimeoutMs (10000), MinRateBytesPerSec
// (1024: the slowest average a transfer may keep, see ftp::Endpoint), Tls (auto), Fingerprint, and
// TlsSpoken, the hosts this home has spoken TLS with, which the session adds to. No host is
// built in: an empty host means the distributor's server is not configured. The proxy is left unset.
// The endpoint's certificate question asks through Prompts on the thread that calls it (a worker routes it
// to its owner with WorkerContext::ask); a yes writes the fingerprint into [Ftp] Fingerprint, and later
// sessions of endpoints copied from this one take that certificate without asking again.
ftp::Endpoint distributorFtpEndpoint(const QString& home);

// Writes [Ftp] Fingerprint ("AB:CD:...") into the home's velotrix.ini.
void storeFtpFingerprint(const QString& home, const QString& fingerprint);
