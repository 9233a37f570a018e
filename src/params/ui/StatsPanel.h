#pragma once

#include "params/StatsQueries.h"

#include <QStringList>
#include <vector>

class QDialog;
class QLabel;

// Lays out a statistics dialog: a frame of captions with their counts right-aligned in labels named
// labelNames (one per row, in order, each starting as "0"), and an OK button that accepts; Esc rejects.
// Returns the count labels.
std::vector<QLabel*> buildStatsPanel(QDialog* dialog, const std::vector<StatCount>& rows,
                                     const QStringList& labelNames);
