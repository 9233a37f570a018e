#pragma once

#include <QWidget>

// The small host window of the compaction at exit: created for one call, never shown, then destroyed.
class CompactionNotice : public QWidget {
    Q_OBJECT
public:
    explicit CompactionNotice(QWidget* parent = nullptr);

    // Compacts the home's working database and rotates the backup. Every connection to the database must
    // be closed. Throws on failure; the working file is then as it was.
    void compact(const QString& home);
};
