#pragma once

#include <QList>
#include <QString>

class QGridLayout;
class QLabel;
class QWidget;

// A label whose text the user can select with the mouse, named for lookups and tests.
QLabel* selectableLabel(const QString& name, const QString& text, QWidget* parent);

// One line of an item window's header: a caption ("№:") and the label that shows the value.
struct ItemHeaderLine {
    QString caption;
    QString valueName; // object name of the value label, which the window fills
    bool bold = false;
    bool wraps = false;
};

// The header of the item windows (branch remains, analog stock): a caption column ("Label1", "Label2", ...
// in line order) and a stretched value column, both selectable.
QGridLayout* itemHeaderLayout(const QList<ItemHeaderLine>& lines, QWidget* parent);
