#pragma once

#include "communicationfactory.h"

struct hid_device_;

namespace communication {

// The amplifier as a USB HID device: one 64-byte report per write, non-blocking reads.
class usbcommunication : public CommunicationFactory
{
    Q_OBJECT

public:
    static constexpr unsigned short VendorId = 0x2E3C;
    static constexpr unsigned short ProductId = 0xAF01;
    static constexpr int ReportSize = 64;

    explicit usbcommunication(QObject *parent = nullptr);
    ~usbcommunication() override;

    bool openLink() override;
    bool isLinkOpen() const override;
    void closeLink() override;
    void sendBytes(const QByteArray &bytes) override;
    QByteArray receiveBytes() override;

signals:
    void Error();

private:
    hid_device_ *device = nullptr;
};

} // namespace communication
