#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

// One INI file of sections and keys. Reading never fails: a missing or damaged file, section or key
// gives the default. Writes are cached and reach the file on sync() or destruction; a file that
// cannot be written (read-only folder) keeps the values for this run only. Stores on the same file
// share one cache within the process, so the last write of a key wins.
class IniStore {
public:
    explicit IniStore(const QString& filePath);
    ~IniStore();
    IniStore(const IniStore&) = delete;
    IniStore& operator=(const IniStore&) = delete;

    QString filePath() const { return m_path; }

    // The stored value when it reads as an integer, else def. Values are not range-checked.
    int readInt(const QString& section, const QString& key, int def) const;
    void writeInt(const QString& section, const QString& key, int value);
    bool readBool(const QString& section, const QString& key, bool def) const;
    void writeBool(const QString& section, const QString& key, bool value);

    QVariant value(const QString& section, const QString& key, const QVariant& def = {}) const;
    void setValue(const QString& section, const QString& key, const QVariant& value);

    // Opaque state blobs (geometry, header state); empty when absent or not stored as bytes.
    QByteArray readBytes(const QString& section, const QString& key) const;
    void writeBytes(const QString& section, const QString& key, const QByteArray& value);

    bool contains(const QString& section, const QString& key) const;
    // Removes one key, or the whole section when key is empty.
    void remove(const QString& section, const QString& key = {});

    // Writes pending changes; false when the file could not be written.
    bool sync();

private:
    static QString path(const QString& section, const QString& key);
    bool fileWritable() const;

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
};
