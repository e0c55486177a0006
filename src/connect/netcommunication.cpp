#include "netcommunication.h"

#include "linklog.h"

#include <QSignalBlocker>
#include <QTcpSocket>

namespace communication {

namespace {

// The errors a wait leaves behind on a connection that is still fine.
bool quietWait(QAbstractSocket::SocketError error)
{
    return error == QAbstractSocket::SocketTimeoutError ||
           error == QAbstractSocket::UnknownSocketError;
}

} // namespace

NetCommunication::NetCommunication(QObject *parent) : CommunicationFactory(parent) {}

NetCommunication::NetCommunication(const QString &host, int port, QObject *parent)
    : CommunicationFactory(parent), host(host), port(port)
{
}

NetCommunication::~NetCommunication()
{
    // The socket outlives this object's body: it must not call back into it while it goes.
    if (socket)
        socket->disconnect(this);
    closeLink();
}

void NetCommunication::setHost(const QString &newHost)
{
    host = newHost;
}

void NetCommunication::setPort(int newPort)
{
    port = newPort;
}

bool NetCommunication::openLink()
{
    if (host.isEmpty() || port < 1 || port > 65535) {
        setLastError(
            QStringLiteral("no amplifier address: host \"%1\", port %2").arg(host).arg(port));
        return false;
    }
    if (isLinkOpen())
        closeLink();
    // One socket serves every open of this transport.
    if (!socket) {
        socket = std::make_unique<QTcpSocket>();
        connect(socket.get(), &QAbstractSocket::disconnected, this,
                &NetCommunication::onDisconnected);
    }
    abortQuietly();
    socket->connectToHost(host, static_cast<quint16>(port), QIODevice::ReadWrite,
                          QAbstractSocket::AnyIPProtocol);
    if (socket->waitForConnected(ConnectWaitMs)) {
        LINK_LOG << " connect to network " << host << ":" << port;
        return true;
    }
    setLastError(
        QStringLiteral("%1:%2 not connected: %3").arg(host).arg(port).arg(socket->errorString()));
    // A failed wait leaves the socket unconnected, so this reports the failure.
    return isLinkOpen();
}

bool NetCommunication::isLinkOpen() const
{
    return socket && socket->state() != QAbstractSocket::UnconnectedState;
}

void NetCommunication::closeLink()
{
    if (isLinkOpen())
        abortQuietly();
}

void NetCommunication::abortQuietly()
{
    const QSignalBlocker quiet(socket.get());
    socket->abort();
}

void NetCommunication::onDisconnected()
{
    // The socket is unconnected by now, so the transport counts as closed; what is left is to
    // say why and to report it. A stale time-out of an earlier read is no reason.
    const QString why = quietWait(socket->error()) ? QStringLiteral("closed by the amplifier")
                                                   : socket->errorString();
    setLastError(QStringLiteral("network connection lost: %1").arg(why));
    LINK_LOG << lastError();
    emit Error();
}

void NetCommunication::sendBytes(const QByteArray &bytes)
{
    if (!isLinkOpen())
        return;
    LINK_LOG << "data " << LINK_HEX(bytes);
    const bool written =
        socket->write(bytes) == bytes.size() && socket->waitForBytesWritten(WriteWaitMs);
    // A connection that ended during the wait has been reported with its own reason.
    if (!written && isLinkOpen()) {
        setLastError(QStringLiteral("network write failed: %1").arg(socket->errorString()));
        LINK_LOG << lastError();
    }
}

QByteArray NetCommunication::receiveBytes()
{
    if (!isLinkOpen())
        return {};
    // Bytes that came while the worker's event loop ran between two reads are taken at once: the
    // wait is for a device that has said nothing yet. A silent device is no error: the wait simply
    // ends. A connection that ends during the wait has been reported as lost by the time it
    // returns.
    if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(ReadWaitMs) && isLinkOpen() &&
        !quietWait(socket->error()))
        setLastError(QStringLiteral("network read failed: %1").arg(socket->errorString()));
    return socket->readAll();
}

} // namespace communication
