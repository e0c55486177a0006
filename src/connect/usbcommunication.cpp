#include "usbcommunication.h"

#include "linklog.h"

#include <hidapi.h>

namespace communication {

namespace {

// hidapi's words for the last failure on the device, or of the last open when there is none.
QString hidReason(hid_device *device)
{
    const wchar_t *text = hid_error(device);
    return text != nullptr ? QString::fromWCharArray(text) : QStringLiteral("unknown USB error");
}

} // namespace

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
    if (device == nullptr) {
        setLastError(QStringLiteral("USB device %1:%2 not opened: %3")
                         .arg(VendorId, 4, 16, QLatin1Char('0'))
                         .arg(ProductId, 4, 16, QLatin1Char('0'))
                         .arg(hidReason(nullptr)));
        return false;
    }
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
    const int written =
        hid_write(device, reinterpret_cast<const unsigned char *>(report.constData()), ReportSize);
    if (written < 0) {
        // The read of the next tick finds out whether the device is gone.
        setLastError(QStringLiteral("USB write failed: %1").arg(hidReason(device)));
        LINK_LOG << lastError();
    }
}

QByteArray usbcommunication::receiveBytes()
{
    if (device == nullptr)
        return {};
    unsigned char report[ReportSize];
    const int got = hid_read(device, report, sizeof report);
    if (got < 0) {
        setLastError(QStringLiteral("USB read failed: %1").arg(hidReason(device)));
        LINK_LOG << lastError() << ", device gone";
        closeLink();
        emit Error();
        return {};
    }
    return QByteArray(reinterpret_cast<const char *>(report), qMin(got, ReportSize));
}

} // namespace communication
