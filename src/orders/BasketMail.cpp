/*
 * Builds the basket's mailto link as bytes: a caption line, then one line per row. Each line has
 * two padded columns, then the quantity, then CR LF, all percent-encoded. The recipient is read
 * from PARAMETR.
 */
#include "BasketMail.h"

#include "platform/db/Connection.h"

#include <QUrl>

namespace {

constexpr int kPaddedWidth = 25;

QByteArray padded(const QString& text) {
    QByteArray out = QUrl::toPercentEncoding(text);
    // Padding counts the text's QString length, not its encoded bytes. "ABC" gets 22 pairs, and a
    // text of 25 or more gets none.
    for (qsizetype i = text.size(); i < kPaddedWidth; ++i)
        out += "%20%20";
    return out;
}

QByteArray line(const QString& a, const QString& b, const QString& c) {
    return padded(a) + padded(b) + QUrl::toPercentEncoding(c) + "%0d%0a";
}

} // namespace

QByteArray basketMailLink(const QString& recipient, const QStringList& captions,
                          const std::vector<MailRow>& rows) {
    // captions.value gives the empty text for a missing caption.
    QByteArray body = line(captions.value(0), captions.value(1), captions.value(2));
    for (const MailRow& r : rows)
        body += line(r.num, r.producer, r.qty);
    // "@" is left unencoded in the recipient.
    return "mailto:" + QUrl::toPercentEncoding(recipient, "@") +
           "?subject=" + QUrl::toPercentEncoding(QStringLiteral("Заказ")) + "&body=" + body;
}

QString basketMailRecipient(db::Connection& conn) {
    return conn.scalar(QStringLiteral("select RECIPIENT from PARAMETR")).toString();
}
