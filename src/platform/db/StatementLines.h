#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

// A statement written in the source one line per part (UTF-8), joined with line breaks.
inline QString statementLines(std::initializer_list<const char*> parts) {
    QStringList out;
    for (const char* p : parts)
        out << QString::fromUtf8(p);
    return out.join(QLatin1Char('\n'));
}
