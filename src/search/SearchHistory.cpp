/*
 * Keeps a search window's history without case-sensitive duplicates and filters it by
 * case-insensitive substring.
 */
#include "SearchHistory.h"

bool addToHistory(QStringList& history, const QString& text) {
    if (history.contains(text, Qt::CaseSensitive))
        return false;
    history.append(text);
    return true;
}

QStringList matchHistory(const QStringList& history, const QString& typed) {
    // Example: typed "ab" matches "xABy". An empty typed text matches every entry.
    const QString needle = typed.toUpper();
    QStringList out;
    for (const QString& entry : history) {
        if (entry.toUpper().contains(needle))
            out.append(entry);
    }
    return out;
}
