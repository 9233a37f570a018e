#pragma once

#include "catalogue/Item.h"

#include <QString>
#include <QVariantMap>
#include <vector>

namespace db {
class Connection;
}

// The parts of the statement that lists items by number for the editor's two lists; values go in params.
struct ItemListSelect {
    QString columns;
    QString from;
    QString key;      // one row's integer key
    QString keyField; // the key among the columns
    QString where;
    QString orderBy;
    QVariantMap params;
};

// The items whose number contains text (LIKE wildcards in text keep their meaning), or whose number key
// contains the text's key when that key is long enough for the index, with the name of their producer,
// ordered by number. Items whose producer is not in PRODUCERS are left out. The one
// place the editor's filter is defined.
ItemListSelect itemsByNumberSelect(const QString& text);

// The hand-made edit of one item's direct cross-references: the analogs it will have and those marked for
// removal, both in display order, compared by id only. Nothing reaches the database before apply().
class CrossReferenceEdit {
public:
    int currentId() const { return m_currentId; }
    void setCurrentId(int id) { m_currentId = id; }
    const std::vector<Item>& analogs() const { return m_analogs; }
    const std::vector<Item>& removals() const { return m_removals; }
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    // Empties both lists; the item and the modified flag stay.
    void clearLists();
    // Makes id the edited item and lists its direct analogs (items of listed producers, by producer name).
    // The modified flag stays. Throws db::Error.
    void load(db::Connection& conn, int id);
    // Appends item as an analog unless there is no edited item, it is already in either list, or it is
    // the edited item or selectedId (the row chosen on the left). Returns whether it was added.
    bool add(const Item& item, int selectedId);
    // Moves the analog with that id to the end of the removals. Returns whether it moved.
    bool markForRemoval(int id);
    // Moves the removal with that id back to the end of the analogs; the modified flag is left alone.
    bool takeBack(int id);
    // Stores every listed analog as a pair with the edited item (present pairs stay) and deletes every
    // removal's pair in either orientation, in one transaction; clears the modified flag. Throws db::Error
    // after rolling back.
    void apply(db::Connection& conn);

private:
    int m_currentId = 0;
    std::vector<Item> m_analogs;
    std::vector<Item> m_removals;
    bool m_modified = false;
};
