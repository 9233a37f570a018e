#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary home folder with a DB/ subfolder; removed when the object goes away.
class TestHome {
public:
    TestHome();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }
    QString dbPath() const { return filePath(QStringLiteral("DB/DataBase.db")); }

    // Writes an empty catalogue of the current schema at dbPath().
    void createCatalogue() const;

private:
    QTemporaryDir m_dir;
};
