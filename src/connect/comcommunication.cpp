/*
 * Opens the first serial adapter described as CH340 that can be opened and passes raw bytes
 * through it. openLink() tries the found ports in turn on a single QSerialPort, which
 * preparePort() creates at first need and which then stays for the life of the object. A port
 * error is kept as the last error and reported through EX_Disconnect().
 */
#include "comcommunication.h"

#include "linklog.h"

#include <QSerialPort>
#include <QSerialPortInfo>

namespace communication {

ComCommunication::ComCommunication(QObject *parent) : CommunicationFactory(parent) {}

ComCommunication::~ComCommunication()
{
    // The connection goes before the port is closed, so that an error raised while closing cannot
    // run the handler on an object being destroyed.
    if (serialPort)
        serialPort->disconnect(this);
    closeLink();
}

QStringList ComCommunication::findPorts()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        if (info.description().contains(QLatin1String("CH340")))
            names.append(info.portName());
    }
    return names;
}

void ComCommunication::preparePort()
{
    // Reusing the object keeps the errorOccurred connection made in openLink(); a new one would
    // need errorWired reset.
    if (!serialPort)
        serialPort = std::make_unique<QSerialPort>();
    else if (serialPort->isOpen())
        serialPort->close();
}

bool ComCommunication::tryPort(const QString &name)
{
    preparePort();
    serialPort->setPortName(name);
    if (!serialPort->open(QIODevice::ReadWrite)) {
        setLastError(
            QStringLiteral("serial port %1 not opened: %2").arg(name, serialPort->errorString()));
        return false;
    }
    serialPort->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    serialPort->setDataBits(QSerialPort::Data8);
    serialPort->setParity(QSerialPort::NoParity);
    serialPort->setStopBits(QSerialPort::OneStop);
    serialPort->setFlowControl(QSerialPort::NoFlowControl);
    return true;
}

bool ComCommunication::openLink()
{
    const QStringList names = findPorts();
    for (const QString &name : names) {
        if (!tryPort(name))
            continue;
        // The port object outlives closeLink(), so connecting again at a second opening would emit
        // EX_Disconnect() twice for one error.
        if (!errorWired) {
            errorWired = true;
            // QSerialPort also reports the clearing of an error as NoError; only a real error
            // means the adapter is gone.
            connect(serialPort.get(), &QSerialPort::errorOccurred, this,
                    [this](QSerialPort::SerialPortError error) {
                        if (error == QSerialPort::NoError)
                            return;
                        setLastError(
                            QStringLiteral("serial port error: %1").arg(serialPort->errorString()));
                        LINK_LOG << lastError();
                        emit EX_Disconnect();
                    });
        }
        return true;
    }
    // When adapters were found, the last error already holds the reason tryPort() gave for the
    // last name.
    if (names.isEmpty())
        setLastError(QStringLiteral("no CH340 serial adapter found"));
    return false;
}

bool ComCommunication::isLinkOpen() const
{
    return serialPort && serialPort->isOpen();
}

void ComCommunication::closeLink()
{
    if (isLinkOpen())
        serialPort->close();
}

void ComCommunication::sendBytes(const QByteArray &bytes)
{
    // write() returns the number of bytes taken or -1, so a partial write is logged like a failed
    // one. On a closed link the bytes are dropped without an error.
    if (isLinkOpen() && serialPort->write(bytes) != bytes.size()) {
        setLastError(QStringLiteral("serial write failed: %1").arg(serialPort->errorString()));
        LINK_LOG << lastError();
    }
}

QByteArray ComCommunication::receiveBytes()
{
    if (!isLinkOpen())
        return {};
    // Takes what has already arrived without waiting, so an empty result can also mean that
    // nothing came yet.
    return serialPort->readAll();
}

} // namespace communication
