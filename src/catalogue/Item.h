#pragma once

#include <QString>

// The item a window has chosen, as handed to the basket and the quantity dialog.
class Item {
public:
    int id;
    QString num;
    QString name; // producer
    QString descr;
    QString info; // the basket line's note

    Item(int id, QString num, QString name, QString descr, QString info);
    Item(const Item&) = default;
};

// A text as wide as the longest part numbers of the catalogue, for sizing number columns.
inline QString partNumberWidthSample() {
    return QStringLiteral("0000-0000000-000");
}
