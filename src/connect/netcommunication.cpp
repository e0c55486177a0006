#include "netcommunication.h"

#include "linklog.h"

#include <QTcpSocket>

namespace communication {

NetCommunication::NetCommunication(QObject *parent) : CommunicationFactory(parent) {}

NetCommunication::NetCommunication(const QString &host, int port, QObject *parent)
    : CommunicationFactory(parent), host(host), port(port)
{
}

NetCommunication::~NetCommunication()
{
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
    if (!socket)
        socket = std::make_unique<QTcpSocket>();
    socket->abort();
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
        socket->abort();
}

void NetCommunication::sendBytes(const QByteArray &bytes)
{
    if (!isLinkOpen())
        return;
    LINK_LOG << "data " << LINK_HEX(bytes);
    if (socket->write(bytes) != bytes.size() || !socket->waitForBytesWritten(WriteWaitMs)) {
        setLastError(QStringLiteral("network write failed: %1").arg(socket->errorString()));
        LINK_LOG << lastError();
    }
}

QByteArray NetCommunication::receiveBytes()
{
    if (!isLinkOpen())
        return {};
    // A silent device is no error: the wait simply ends.
    if (!socket->waitForReadyRead(ReadWaitMs) &&
        socket->error() != QAbstractSocket::SocketTimeoutError &&
        socket->error() != QAbstractSocket::UnknownSocketError)
        setLastError(QStringLiteral("network read failed: %1").arg(socket->errorString()));
    return socket->readAll();
}

} // namespace communication
