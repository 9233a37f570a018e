#pragma once

#include "catalogue/Catalogue.h"
#include "platform/ftp/FtpSession.h"

// The proxy of the distributor's FTP connection from the customer's stored settings: with the use flag
// set, server, port (a text that is no number gives 0), user, password and the mode whose name equals
// the stored type exactly (any other text: no proxy mode); without it, no proxy at all.
ftp::Proxy ftpProxyFrom(const ProxySettings& settings);
