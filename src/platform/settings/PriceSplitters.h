#pragma once

#include <QString>

class IniStore;

// One of the price window's three splitters as the settings file keeps it.
struct SplitterSetting {
    int percent = 0;         // share of the first side, passed to the splitter unchecked
    int hotSpotPosition = 0; // position the splitter returns to when its hot spot opens
    bool hotSpotOpen = true; // both sides visible; closed (second side collapsed) from 94 percent up
};

inline constexpr int kSplitterCount = 3;
inline constexpr int kHotSpotClosedPercent = 94;

// "TF_Price_RzSplitter1".."TF_Price_RzSplitter3"; index runs from 1.
QString splitterSection(int index);
// 70, 75 and 50 for splitters 1, 2 and 3.
int defaultSplitterPercent(int index);

// Reads splitter index (1..3); currentPosition is the default of HotSpotPosition.
// Throws std::out_of_range for another index.
SplitterSetting readSplitter(IniStore& store, int index, int currentPosition);
void writeSplitter(IniStore& store, int index, int percent, int hotSpotPosition);
