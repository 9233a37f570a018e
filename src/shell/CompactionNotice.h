#pragma once

#include <QWidget>

// The notice "Сжатие базы данных…" shown while the database is compacted at exit, so that the user sees why
// the exit takes time. Created for one call, then destroyed.
class CompactionNotice : public QWidget {
    Q_OBJECT
public:
    explicit CompactionNotice(QWidget* parent = nullptr);

    // Shows the notice, painted, and compacts the home's working database and rotates the backup on a worker
    // thread; the notice repaints meanwhile and user input waits. Every connection to the database must be
    // closed. Throws AppError on failure; the working file is then as it was.
    void compact(const QString& home);
};
