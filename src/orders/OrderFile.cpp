/*
 * Builds the names and bytes of the order exchange files and writes an order file in one step.
 * Both names share "<stem>_<key>" and differ only in extension: stem "abc" with key 17 gives
 * "abc_17.prd" for the order and "abc_17.prc" for its confirmation. ConfirmationCheck relies on
 * this to find the answer to an order.
 */
#include "OrderFile.h"

#include "catalogue/HomeFolder.h"

#include "platform/text/Cp1251.h"

#include <QDir>
#include <QSaveFile>

QString orderFileName(const QString& customerFileStem, int key) {
    return customerFileStem + QLatin1Char('_') + QString::number(key) + QStringLiteral(".prd");
}

QString confirmationFileName(const QString& customerFileStem, int key) {
    return customerFileStem + QLatin1Char('_') + QString::number(key) + QStringLiteral(".prc");
}

QByteArray orderFileBytes(const QString& customerCode, const QString& customerCodeVersion, int key,
                          const std::vector<OrderLine>& lines) {
    QString text = customerCode + QLatin1Char(';') + customerCodeVersion + QLatin1Char(';') +
                   QString::number(key) + QStringLiteral("\r\n");
    for (const OrderLine& line : lines)
        text += line.num + QLatin1Char(';') + QString::number(line.qty) + QStringLiteral(";\r\n");
    return toAnsi(text);
}

QString writeOrderFile(const QString& folder, const QString& customerFileStem, const QString& customerCode,
                       const QString& customerCodeVersion, int key, const std::vector<OrderLine>& lines) {
    const QString name = orderFileName(customerFileStem, key);
    // The name is checked before any folder or file is created.
    if (!isPlainFileName(name))
        throw OrderFileError(QStringLiteral("Недопустимое имя файла заказа: ") + name);
    if (!QDir().mkpath(folder))
        throw OrderFileError(QStringLiteral("Не удалось создать папку ") + QDir::toNativeSeparators(folder));
    const QString path = QDir(folder).filePath(name);
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves an older order file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw OrderFileError(QStringLiteral("Не удалось записать файл заказа ") +
                             QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = orderFileBytes(customerCode, customerCodeVersion, key, lines);
    // A short write is caught as well as a failed commit. When commit() is not reached, QSaveFile
    // discards its temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw OrderFileError(QStringLiteral("Не удалось записать файл заказа ") +
                             QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString());
    return path;
}
