#pragma once

#include "communicationfactory.h"

#include <QString>

#include <memory>

class QTcpSocket;

namespace communication {

// The amplifier as a TCP server on its own WiFi access point. Every call blocks the worker thread
// for at most its wait (connect 2000 ms, write 30000 ms, read 80 ms). A connection that the
// amplifier closes, or that fails, while the link is open is reported by Error(), as the USB
// transport reports a device that is gone; an amplifier that falls silent is not.
class NetCommunication : public CommunicationFactory
{
    Q_OBJECT

public:
    static constexpr int ConnectWaitMs = 2000;
    static constexpr int WriteWaitMs = 30000;
    static constexpr int ReadWaitMs = 80;

    explicit NetCommunication(QObject *parent = nullptr);
    NetCommunication(const QString &host, int port, QObject *parent = nullptr);
    ~NetCommunication() override;

    void setHost(const QString &host);
    void setPort(int port);

    bool openLink() override;
    bool isLinkOpen() const override;
    void closeLink() override;
    void sendBytes(const QByteArray &bytes) override;
    QByteArray receiveBytes() override;

signals:
    void Error();

private:
    // The socket's own end of the connection, seen inside a wait of this transport or by the
    // worker thread's event loop between polls.
    void onDisconnected();
    // Ends the connection without a report: only the socket's unplanned ends are losses.
    void abortQuietly();

    std::unique_ptr<QTcpSocket> socket;
    QString host;
    int port = -1;
};

} // namespace communication
