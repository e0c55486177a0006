#pragma once

#include "communicationfactory.h"

#include <QString>

namespace communication {

class ComCommunication;
class NetCommunication;
class usbcommunication;

// The transport of one connection attempt and its state. Traffic passes only on an open USB or
// network link; in every other state sends are dropped and reads come back empty.
class CommunicationManage : public CommunicationFactory
{
    Q_OBJECT

public:
    explicit CommunicationManage(QObject *parent = nullptr);
    ~CommunicationManage() override;

    bool openUsb();
    bool openNetwork(const QString &host, int port);

    // Opens the serial transport.
    bool openLink() override;
    bool isLinkOpen() const override;
    void closeLink() override;
    void sendBytes(const QByteArray &bytes) override;
    QByteArray receiveBytes() override;
    // The reason of the transport in use.
    QString lastError() const override;

    int linkState() const;
    void setLinkState(int state);

signals:
    void Exception(int code);

public slots:
    void EX_Disconnect();

private:
    bool trafficAllowed() const;
    bool finishOpen(bool opened, int openState);

    // The transports are children of the manager and go with it.
    CommunicationFactory *current = nullptr;
    NetCommunication *netLink = nullptr;
    ComCommunication *serialLink = nullptr;
    usbcommunication *usbLink = nullptr;
    QString host;
    int port = -1;
    int state = LinkClosed;
};

} // namespace communication
