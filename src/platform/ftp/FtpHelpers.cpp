/*
 * Supplies the FTP error types and the small helpers the session shares. These are readable texts
 * for hosts, durations and socket errors, wait slices bounded by a deadline, a socket close with a
 * time limit, and a two-way mapping between ProxyMode and its settings name.
 */
#include "FtpHelpers.h"

#include "FtpSession.h"

#include <QTcpSocket>

#include <algorithm>

namespace ftp {

Error::Error(const QString& message, int replyCode) : AppError(message), m_replyCode(replyCode) {}

// Cancelled derives from Error, so a handler for Error also catches a cancel.
Cancelled::Cancelled() : Error(QStringLiteral("Операция прервана пользователем")) {}

namespace {

constexpr int kCloseWaitMs = 1000; // how long a data socket may take to close after its last byte
constexpr quint16 kFtpPort = 21;

// One table serves both directions of the name mapping.
const struct {
    ProxyMode mode;
    const char* name;
} kModeNames[] = {
    {ProxyMode::None, "None"},         {ProxyMode::HttpProxyWithFtp, "HttpProxyWithFtp"},
    {ProxyMode::UserSite, "UserSite"}, {ProxyMode::UserPass, "UserPass"},
    {ProxyMode::Site, "Site"},         {ProxyMode::Transparent, "Transparent"},
    {ProxyMode::Open, "Open"},
};

} // namespace

// "host" for the FTP port, else "host:port": the form proxies take in their login lines.
QString hostWithPort(const QString& host, quint16 port) {
    return port == kFtpPort ? host : QStringLiteral("%1:%2").arg(host).arg(port);
}

// Whole seconds print without a fraction, and other values with one decimal and a comma: 10000
// gives '10 с', 1500 gives '1,5 с'.
QString secondsText(int ms) {
    if (ms % 1000 == 0)
        return QStringLiteral("%1 с").arg(ms / 1000);
    return QStringLiteral("%1 с").arg(
        QString::number(ms / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')));
}

QString socketErrorText(const QAbstractSocket& socket) {
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("соединение отвергнуто");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("узел не найден");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("сеть недоступна");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("сервер закрыл соединение");
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QStringLiteral("прокси-сервер отказал (%1)").arg(socket.errorString());
    default:
        return socket.errorString();
    }
}

// One wait slice, shorter when the deadline is nearer.
int sliceUntil(const QDeadlineTimer& deadline) {
    // Example: 30 ms left gives 30 and 5000 ms left gives 50. An expired deadline (0) or one that
    // never expires (-1) gives 1.
    return int(std::clamp<qint64>(deadline.remainingTime(), 1, kSliceMs));
}

void closeGently(QTcpSocket& socket) {
    if (socket.state() == QAbstractSocket::UnconnectedState)
        return;
    socket.disconnectFromHost();
    // disconnectFromHost can finish at once when nothing is left to write, hence the state check.
    // The abort that follows leaves the socket unconnected even if the wait timed out.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(kCloseWaitMs);
    socket.abort();
}

ProxyMode proxyModeFromName(const QString& name) {
    for (const auto& entry : kModeNames) {
        if (name == QLatin1String(entry.name))
            return entry.mode;
    }
    // The comparison is case-sensitive, and unknown names fall back to None.
    return ProxyMode::None;
}

QString proxyModeName(ProxyMode mode) {
    for (const auto& entry : kModeNames) {
        if (entry.mode == mode)
            return QLatin1String(entry.name);
    }
    return QStringLiteral("None");
}

} // namespace ftp
