/*
 * Prints the price changes recorded by updates as a table. It checks the optional --since day,
 * checks that the database file exists, opens the catalogue, and reads either the changes since
 * that day or those of the last update. Each change becomes one tab-separated line. With --tsv the
 * header is dropped and money, percent and date take plain machine forms; otherwise they use the
 * Russian formatting helpers. A database failure arrives as AppError and gives exit 1.
 */
#include "CliPriceChanges.h"

#include "catalogue/Catalogue.h"
#include "catalogue/HomeFolder.h"
#include "platform/AppError.h"
#include "platform/text/RussianFormat.h"
#include "update/PriceHistory.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <memory>

namespace {

// Same values as the exit codes in the cli namespace, which this file does not include.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

QDate parseDay(const QString& text) {
    // Tries the ISO form first, then the day-first form. Text that fits neither returns an invalid
    // QDate, which the caller reports as wrong usage.
    for (const char* format : {"yyyy-MM-dd", "dd.MM.yyyy"}) {
        const QDate date = QDate::fromString(text.trimmed(), QLatin1String(format));
        if (date.isValid())
            return date;
    }
    return {};
}

QString priceText(const std::optional<double>& price, bool tsv) {
    if (!price)
        return {};
    // An absent price prints as an empty column, so the later columns keep their places. TSV gives
    // two decimals with a dot, e.g. 1234.5 becomes "1234.50".
    return tsv ? QString::number(*price, 'f', 2) : formatMoney(*price);
}

QString percentText(const std::optional<double>& percent, bool tsv) {
    if (!percent)
        return {};
    // Only a rise gets an explicit plus. A negative value carries its own minus and zero stays
    // unsigned, e.g. 12.5 gives "+12.50" in TSV.
    const QString sign = *percent > 0 ? QStringLiteral("+") : QString();
    return sign + (tsv ? QString::number(*percent, 'f', 2) : formatNumber(*percent, 2));
}

// One record stays one line.
QString field(QString text, bool tsv) {
    // Only TSV output is changed: a tab inside a value would split a column and a newline would
    // split the row, so each becomes a space.
    if (tsv)
        text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

int runPriceChangesCommand(const QString& home, const QString& since, bool tsv, QTextStream& out,
                           QTextStream& err) {
    QDate sinceDay;
    // A null since means the option was absent. An empty but non-null value still goes through
    // parseDay, fails there, and returns exit 2.
    if (!since.isNull()) {
        sinceDay = parseDay(since);
        if (!sinceDay.isValid()) {
            err << QStringLiteral(
                       "Неверная дата в --since: «%1». Укажите дату в виде ГГГГ-ММ-ДД или ДД.ММ.ГГГГ")
                       .arg(since)
                << '\n';
            return kUsage;
        }
    }
    const QString path = databasePath(home);
    // Checked before a Catalogue is built, so a missing file gives this message and exit 1.
    if (!QFileInfo::exists(path)) {
        err << QStringLiteral("База данных не найдена: ") << QDir::toNativeSeparators(path) << '\n';
        return kFailed;
    }
    try {
        Catalogue catalogue(home);
        std::vector<PriceChange> changes;
        if (sinceDay.isValid()) {
            changes = readPriceChangesSince(catalogue.connection, sinceDay);
        } else if (const qint64 last = lastPriceUpdateId(catalogue.connection); last > 0) {
            changes = readPriceChangesOf(catalogue.connection, last);
        }
        // The header appears only in text mode, so TSV output is pure data rows.
        if (!tsv)
            out << QStringLiteral("Номер\tПроизводитель\tОписание\tСтарая цена\tНовая цена\t%\tДата") << '\n';
        for (const PriceChange& c : changes) {
            out << field(c.num, tsv) << '\t' << field(c.prodName, tsv) << '\t' << field(c.descr, tsv) << '\t'
                << priceText(c.oldPrice, tsv) << '\t' << priceText(c.newPrice, tsv) << '\t'
                << percentText(c.percent(), tsv) << '\t'
                << (tsv ? c.applied.toString(Qt::ISODate) : formatDateTime(c.applied)) << '\n';
        }
    } catch (const AppError& e) {
        err << QStringLiteral("Ошибка базы данных: ") << e.message() << '\n';
        return kFailed;
    }
    return kOk;
}
