#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace db {
class Connection;
}

// The mail link that sends the basket with the desktop's mail program:
// "mailto:<recipient>?subject=Заказ&body=<body>", every value percent-encoded (UTF-8). The body holds a
// line of column captions, then one line per basket row: number, producer, quantity; after the first two
// values of a line, a text shorter than 25 characters is followed by "%20%20" once per missing character.
// Lines end with "%0d%0a".
struct MailRow {
    QString num;
    QString producer;
    QString qty;
};

QByteArray basketMailLink(const QString& recipient, const QStringList& captions,
                          const std::vector<MailRow>& rows);

// The address the basket is mailed to: the customer's recipient. Throws db::Error.
QString basketMailRecipient(db::Connection& conn);
