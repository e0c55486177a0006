#pragma once

#include "communicationfactory.h"

#include <QString>

#include <memory>

class QTcpSocket;

namespace communication {

// The amplifier as a TCP server on its own WiFi access point. Every call blocks the worker thread
// for at most its wait (connect 2000 ms, write 30000 ms, read 80 ms).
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

private:
    std::unique_ptr<QTcpSocket> socket;
    QString host;
    int port = -1;
};

} // namespace communication
