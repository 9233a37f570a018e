/*
 * Maps the fixed proxy type names to captions and reads and writes the proxy columns of PARAMETR
 * row 1. Writing validates the port with isValidProxyPort before opening a transaction.
 */
#include "ProxySettingsStore.h"

#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QHash>
#include <stdexcept>

QStringList proxyTypeNames() {
    return {QStringLiteral("HttpProxyWithFtp"),
            QStringLiteral("None"),
            QStringLiteral("Open"),
            QStringLiteral("Site"),
            QStringLiteral("Transparent"),
            QStringLiteral("UserPass"),
            QStringLiteral("UserSite")};
}

QString proxyTypeCaption(const QString& name) {
    static const QHash<QString, QString> captions{
        {QStringLiteral("HttpProxyWithFtp"), QStringLiteral("HTTP-прокси")},
        {QStringLiteral("None"), QStringLiteral("Без прокси")},
        {QStringLiteral("Open"), QStringLiteral("Команда OPEN сервер")},
        {QStringLiteral("Site"), QStringLiteral("Команда SITE сервер")},
        {QStringLiteral("Transparent"), QStringLiteral("Прозрачный: USER пользователь@сервер")},
        {QStringLiteral("UserPass"), QStringLiteral("USER и PASS с именем и паролем прокси")},
        {QStringLiteral("UserSite"), QStringLiteral("Вход на прокси, затем USER пользователь@сервер")},
    };
    // An unknown name falls back to itself as the caption.
    return captions.value(name, name);
}

ProxySettings readProxySettings(db::Connection& conn) {
    db::Query q(conn, QStringLiteral("SELECT USE_PROXY, PROXY_SERVER, PROXY_PORT, PROXY_USER, PROXY_PASS, "
                                     "PROXY_TYPE\nFROM PARAMETR\nwhere ID=1"));
    q.open();
    ProxySettings s;
    // Without a row 1, the default ProxySettings is returned unchanged.
    if (q.eof())
        return s;
    s.useProxy = q.field(QStringLiteral("USE_PROXY")).asInt();
    s.server = q.field(QStringLiteral("PROXY_SERVER")).asString();
    s.port = q.field(QStringLiteral("PROXY_PORT")).asString();
    s.user = q.field(QStringLiteral("PROXY_USER")).asString();
    s.password = q.field(QStringLiteral("PROXY_PASS")).asString();
    s.type = q.field(QStringLiteral("PROXY_TYPE")).asString();
    return s;
}

bool isValidProxyPort(const QString& text) {
    if (text.isEmpty())
        return true;
    // Checking for digits first rejects text that toInt would accept, such as a sign or
    // surrounding spaces, so "+80" and " 80" fail.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    const int port = text.toInt(&ok);
    // ok is false when the digits overflow int, as with "99999999999". "70000" parses but is out
    // of range.
    return ok && port >= 0 && port <= 65535;
}

void saveProxySettings(db::Connection& conn, const ProxySettings& settings) {
    if (!isValidProxyPort(settings.port))
        throw std::invalid_argument("proxy port is not a whole number");
    // The commit comes only after the update, so an exception thrown by execute leaves the
    // transaction uncommitted.
    db::Transaction transaction(conn);
    conn.execute(
        QStringLiteral("UPDATE PARAMETR\nSET USE_PROXY = :USE_PROXY, \nPROXY_SERVER = :PROXY_SERVER,\n"
                       "PROXY_PORT = :PROXY_PORT,\nPROXY_USER = :PROXY_USER, \nPROXY_PASS = :PROXY_PASS, "
                       "\nPROXY_TYPE = :PROXY_TYPE\nwhere ID=1"),
        {{QStringLiteral("USE_PROXY"), settings.useProxy != 0 ? 1 : 0},
         {QStringLiteral("PROXY_SERVER"), settings.server},
         {QStringLiteral("PROXY_PORT"),
          settings.port.isEmpty() ? QVariant() : QVariant(settings.port.toInt())},
         {QStringLiteral("PROXY_USER"), settings.user},
         {QStringLiteral("PROXY_PASS"), settings.password},
         {QStringLiteral("PROXY_TYPE"), settings.type}});
    transaction.commit();
}
