#pragma once

#include "communicationfactory.h"

#include <QStringList>

#include <memory>

class QSerialPort;

namespace communication {

// The amplifier behind a CH340 USB-serial adapter, 115200 baud 8N1.
class ComCommunication : public CommunicationFactory
{
    Q_OBJECT

public:
    explicit ComCommunication(QObject *parent = nullptr);
    ~ComCommunication() override;

    // Names of the available ports whose description mentions the CH340 adapter, in the order
    // the system lists them.
    static QStringList findPorts();
    // Opens one port by name (a device path works as well) with the amplifier's settings.
    bool tryPort(const QString &name);

    bool openLink() override;
    bool isLinkOpen() const override;
    void closeLink() override;
    void sendBytes(const QByteArray &bytes) override;
    QByteArray receiveBytes() override;

signals:
    void EX_Disconnect();

private:
    void preparePort();

    std::unique_ptr<QSerialPort> serialPort;
    bool errorWired = false;
};

} // namespace communication
