#include "usbcommunication.h"

#include "linklog.h"

#include <hidapi.h>

namespace communication {

usbcommunication::usbcommunication(QObject *parent) : CommunicationFactory(parent) {}

usbcommunication::~usbcommunication()
{
    closeLink();
}

bool usbcommunication::openLink()
{
    // A second open on an open device only closes it; the caller opens again if it wants to.
    if (device != nullptr) {
        closeLink();
        return false;
    }
    device = hid_open(VendorId, ProductId, nullptr);
    if (device == nullptr)
        return false;
    hid_set_nonblocking(device, 1);
    return true;
}

bool usbcommunication::isLinkOpen() const
{
    return device != nullptr;
}

void usbcommunication::closeLink()
{
    if (device == nullptr)
        return;
    hid_close(device);
    device = nullptr;
}

void usbcommunication::sendBytes(const QByteArray &bytes)
{
    if (device == nullptr)
        return;
    // Always one whole report. The frame's first byte goes where hidapi expects the report
    // number, which is what the amplifier's firmware reads.
    QByteArray report = bytes.left(ReportSize);
    report.append(ReportSize - report.size(), '\0');
    hid_write(device, reinterpret_cast<const unsigned char *>(report.constData()), ReportSize);
}

QByteArray usbcommunication::receiveBytes()
{
    if (device == nullptr)
        return {};
    unsigned char report[ReportSize];
    const int got = hid_read(device, report, sizeof report);
    if (got < 0) {
        LINK_LOG << "USB read failed, device gone";
        closeLink();
        emit Error();
        return {};
    }
    return QByteArray(reinterpret_cast<const char *>(report), qMin(got, ReportSize));
}

} // namespace communication
