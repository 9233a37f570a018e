#pragma once
// Small pieces of the FTP session: texts for messages and waits on sockets.

#include <QDeadlineTimer>
#include <QString>

class QAbstractSocket;
class QTcpSocket;

namespace ftp {

constexpr int kSliceMs = 50; // how often a wait looks at cancel() and its deadline

// "host" for the FTP port, else "host:port": the form proxies take in their login lines.
QString hostWithPort(const QString& host, quint16 port);

// "10 с", "1,5 с".
QString secondsText(int ms);

// Why a socket failed, in Russian where we know the case.
QString socketErrorText(const QAbstractSocket& socket);

// One wait slice, shorter when the deadline is nearer.
int sliceUntil(const QDeadlineTimer& deadline);

// Closes after the last byte went out; aborts when the peer (or a proxy) does not finish the close soon.
void closeGently(QTcpSocket& socket);

} // namespace ftp
