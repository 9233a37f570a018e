#pragma once

#include <QString>

// velotrix.ini in the home folder: the distributor's settings that the program does not compile in.

QString appConfigPath(const QString& home);

// [Distributor] WebAddress; a placeholder address when the file does not give one.
QString distributorWebAddress(const QString& home);
