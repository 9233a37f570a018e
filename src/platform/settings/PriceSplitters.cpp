/*
 * Maps the price window's three splitters, numbered 1 to 3, to their INI sections, and reads or
 * writes each one's Percent and HotSpotPosition through IniStore. Every entry point checks the
 * index first, so a bad index throws before the store is touched.
 */
#include "PriceSplitters.h"

#include "IniStore.h"

#include <stdexcept>

namespace {

const QString kPercent = QStringLiteral("Percent");
const QString kHotSpotPosition = QStringLiteral("HotSpotPosition");

void checkIndex(int index) {
    if (index < 1 || index > kSplitterCount)
        throw std::out_of_range("splitter index must be 1..3");
}

} // namespace

QString splitterSection(int index) {
    checkIndex(index);
    return QStringLiteral("TF_Price_RzSplitter") + QString::number(index);
}

int defaultSplitterPercent(int index) {
    checkIndex(index);
    static constexpr int kDefaults[kSplitterCount] = {70, 75, 50};
    // Index runs from 1, so splitter 2 reads kDefaults[1], which is 75.
    return kDefaults[index - 1];
}

SplitterSetting readSplitter(IniStore& store, int index, int currentPosition) {
    const QString section = splitterSection(index);
    SplitterSetting s;
    s.percent = store.readInt(section, kPercent, defaultSplitterPercent(index));
    s.hotSpotPosition = store.readInt(section, kHotSpotPosition, currentPosition);
    // This flag is derived, not stored: a stored 94 closes the hot spot, while 93 leaves it open.
    s.hotSpotOpen = s.percent < kHotSpotClosedPercent;
    return s;
}

void writeSplitter(IniStore& store, int index, int percent, int hotSpotPosition) {
    const QString section = splitterSection(index);
    store.writeInt(section, kPercent, percent);
    // These writes only reach the store's cache; they reach the file when the caller syncs or the
    // store is destroyed.
    store.writeInt(section, kHotSpotPosition, hotSpotPosition);
}
