#pragma once

#include <QString>
#include <QStringList>

// The texts searched in one search window, in order of first search.

// Appends text unless an equal entry (case-sensitive) is already there. Returns true when appended.
bool addToHistory(QStringList& history, const QString& text);

// The entries that contain typed, both compared in upper case, in history order.
QStringList matchHistory(const QStringList& history, const QString& typed);
