#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace communication {

// What a link is (the worker's linkType, the manager's state, the value of UsbNetInit).
enum LinkType : int
{
    LinkUsb = 3,
    LinkNet = 2,
    LinkSerial = 1,
    LinkClosed = 0,
    LinkNone = -1,
    LinkFailed = -1,
    LinkError = -3,
};

// The value of CommunicationCheckout(int).
enum CheckoutCode : int
{
    CheckoutConnected = 3,
    CheckoutNoReply = -2,
    CheckoutLinkLost = -3,
    CheckoutNetFailed = -4,
};

// One byte transport to the amplifier. Every implementation is created and called in the link
// worker's thread only.
class CommunicationFactory : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CommunicationFactory() override = default;

    virtual bool openLink() = 0;
    virtual bool isLinkOpen() const = 0;
    virtual void closeLink() = 0;
    virtual void sendBytes(const QByteArray &bytes) = 0;
    virtual QByteArray receiveBytes() = 0;

    // Why the last open, write or read failed, in the words of the system or library that saw
    // it; empty while nothing has failed.
    virtual QString lastError() const { return failure; }

protected:
    void setLastError(const QString &reason) { failure = reason; }

private:
    QString failure;
};

// The checkout that reports a manager's state to the GUI. The two vocabularies share no values
// by design, only by history, so they are mapped by name.
constexpr CheckoutCode checkoutForLinkState(int state)
{
    switch (state) {
    case LinkError:
        return CheckoutLinkLost;
    case LinkUsb:
    case LinkNet:
    case LinkSerial:
        return CheckoutConnected;
    default:
        return CheckoutNoReply;
    }
}

} // namespace communication
