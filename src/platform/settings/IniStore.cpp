/*
 * Wraps a QSettings object in INI format and addresses each value as "section/key", built by
 * path(). Reads parse the stored text themselves, so a missing or malformed value falls back to
 * the caller's default. Writes go to the QSettings cache. sync() reports whether the file was
 * written, and judges by the file system when QSettings reports a format error.
 */
#include "IniStore.h"

#include <QFileInfo>
#include <QSettings>

IniStore::IniStore(const QString& filePath)
    : m_path(filePath), m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

// QSettings writes pending changes on destruction and ignores failures there.
IniStore::~IniStore() = default;

QString IniStore::path(const QString& section, const QString& key) {
    // An empty key addresses the whole section as a group, which remove() relies on to drop the
    // section.
    return key.isEmpty() ? section : section + QLatin1Char('/') + key;
}

int IniStore::readInt(const QString& section, const QString& key, int def) const {
    const QVariant v = m_settings->value(path(section, key));
    if (!v.isValid())
        return def;
    bool ok = false;
    // The value is read through its text because INI values come back as strings: " 5 " gives 5,
    // while "5x" or "" gives def.
    const int result = v.toString().trimmed().toInt(&ok);
    return ok ? result : def;
}

void IniStore::writeInt(const QString& section, const QString& key, int value) {
    m_settings->setValue(path(section, key), value);
}

bool IniStore::readBool(const QString& section, const QString& key, bool def) const {
    const QVariant v = m_settings->value(path(section, key));
    if (!v.isValid())
        return def;
    // Only true/false, in any case, and 1/0 are accepted, so "yes" returns def.
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return def;
}

void IniStore::writeBool(const QString& section, const QString& key, bool value) {
    m_settings->setValue(path(section, key), value);
}

QVariant IniStore::value(const QString& section, const QString& key, const QVariant& def) const {
    return m_settings->value(path(section, key), def);
}

void IniStore::setValue(const QString& section, const QString& key, const QVariant& value) {
    m_settings->setValue(path(section, key), value);
}

QByteArray IniStore::readBytes(const QString& section, const QString& key) const {
    const QVariant v = m_settings->value(path(section, key));
    // A value stored as text rather than bytes gives an empty array, not the bytes of that text.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

void IniStore::writeBytes(const QString& section, const QString& key, const QByteArray& value) {
    m_settings->setValue(path(section, key), value);
}

bool IniStore::contains(const QString& section, const QString& key) const {
    return m_settings->contains(path(section, key));
}

void IniStore::remove(const QString& section, const QString& key) {
    m_settings->remove(path(section, key));
}

bool IniStore::sync() {
    m_settings->sync();
    switch (m_settings->status()) {
    case QSettings::NoError:
        return true;
    case QSettings::AccessError:
        return false;
    case QSettings::FormatError:
        // A damaged file keeps FormatError for the object's life and hides later access errors,
        // although QSettings still rewrites the file; judge the write by the file system instead.
        return fileWritable();
    }
    return false;
}

bool IniStore::fileWritable() const {
    const QFileInfo file(m_path);
    // An existing file is judged by its own permission; a file not yet created needs a writable
    // folder to be created in.
    if (file.exists())
        return file.isWritable();
    const QFileInfo dir(file.absolutePath());
    return dir.isDir() && dir.isWritable();
}
