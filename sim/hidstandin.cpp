// A stand-in for the hidapi library: the calls the USB transport makes, answered by the
// simulated amplifier over a local socket instead of a USB device. Both directions carry whole
// 64-byte reports. Called from the link worker's thread, so no Qt and no event loop here.
#include "hidsocket.h"

#include <hidapi.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr unsigned short VendorId = 0x2E3C;
constexpr unsigned short ProductId = 0xAF01;
constexpr size_t ReportSize = 64;
constexpr const wchar_t *SerialNumber = L"AMPSIM-0001";

// Holds why the last hid_open() on this thread failed, because there is no handle yet to keep the
// text in; hid_error(nullptr) reads it and a successful open clears it.
thread_local std::wstring globalError;

std::wstring widen(const char *text)
{
    std::wstring out;
    for (const char *p = text; *p; ++p)
        out.push_back(wchar_t(static_cast<unsigned char>(*p)));
    return out;
}

// Monotonic, so that setting the system clock cannot stretch or cut short a read's deadline.
long long nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

struct hid_device_
{
    int fd = -1;
    bool nonblocking = false;
    // Set once a send or receive fails or the peer closes; nothing resets it, so the host has to
    // close the handle and open a new one.
    bool gone = false;
    unsigned char pending[ReportSize] = {};
    // Bytes of the current report already in pending; below ReportSize between calls.
    size_t have = 0;
    std::wstring error;
};

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void)
{
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void)
{
    return 0;
}

HID_API_EXPORT hid_device *HID_API_CALL hid_open(unsigned short vendor_id,
                                                 unsigned short product_id,
                                                 const wchar_t *serial_number)
{
    if (vendor_id != VendorId || product_id != ProductId ||
        (serial_number && std::wcscmp(serial_number, SerialNumber) != 0)) {
        globalError = L"No HID devices with requested VID/PID found in the system.";
        return nullptr;
    }
    const std::string path = ampsim::hidSocketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        globalError = L"Simulator socket path too long";
        return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        globalError = widen(std::strerror(errno));
        return nullptr;
    }
    // With no simulator listening, the host gets the same answer as for a device that is not
    // plugged in.
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        globalError = L"No HID devices with requested VID/PID found in the system.";
        close(fd);
        return nullptr;
    }
    globalError.clear();
    auto *dev = new hid_device;
    dev->fd = fd;
    return dev;
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device *dev, int nonblock)
{
    if (!dev)
        return -1;
    dev->nonblocking = nonblock != 0;
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    if (!dev || !data || length == 0)
        return -1;
    // The first byte is the report number; 0 means an unnumbered report and is not sent, any
    // other number travels as the report's first byte.
    const unsigned char *report = data;
    size_t size = length;
    if (data[0] == 0) {
        ++report;
        --size;
    }
    // Checked after the report number is dropped: 65 bytes starting with 0 leave 64 and pass, 65
    // starting with anything else are refused.
    if (size > ReportSize) {
        dev->error = L"Report longer than the device's 64-byte output report";
        return -1;
    }
    if (dev->gone) {
        dev->error = L"Device disconnected";
        return -1;
    }
    // A short report is filled up with zeros, since the simulator takes the USB stream apart in
    // blocks of 64 bytes.
    unsigned char buffer[ReportSize] = {};
    std::memcpy(buffer, report, size);
    size_t sent = 0;
    while (sent < ReportSize) {
        // send() may take only part of the report, so the loop goes on from sent. MSG_NOSIGNAL
        // turns a closed peer into an error instead of a SIGPIPE that would end the host.
        const ssize_t n = send(dev->fd, buffer + sent, ReportSize - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            dev->gone = true;
            dev->error = widen(std::strerror(errno));
            return -1;
        }
        sent += size_t(n);
    }
    // Counts the report number too, as the caller passed it, not the 64 bytes sent.
    return int(length);
}

// Gathers one whole report, over several calls if need be. Returns the bytes copied, 0 on timeout
// and -1 on failure; a negative timeout waits without limit, 0 takes only what is already there.
int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device *dev, unsigned char *data,
                                                 size_t length, int milliseconds)
{
    if (!dev || !data)
        return -1;
    if (dev->gone) {
        dev->error = L"Device disconnected";
        return -1;
    }
    // Fixed once, so that interrupted waits and partial arrivals do not restart the timeout: with
    // 100 ms and a first piece after 30, the next poll() waits about 70.
    const long long deadline = milliseconds > 0 ? nowMs() + milliseconds : 0;
    for (;;) {
        int wait = milliseconds;
        if (milliseconds > 0)
            wait = int(deadline - nowMs() > 0 ? deadline - nowMs() : 0);
        pollfd p{dev->fd, POLLIN, 0};
        const int ready = poll(&p, 1, milliseconds < 0 ? -1 : wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            dev->error = widen(std::strerror(errno));
            return -1;
        }
        if (ready == 0)
            return 0; // a partial report stays for the next call
        // Asks only for what the current report still lacks, so the next one stays in the socket:
        // with 40 bytes in hand it requests 24.
        const ssize_t n = recv(dev->fd, dev->pending + dev->have, ReportSize - dev->have, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            dev->gone = true;
            dev->error =
                n == 0 ? std::wstring(L"Device disconnected") : widen(std::strerror(errno));
            return -1;
        }
        dev->have += size_t(n);
        if (dev->have == ReportSize) {
            // A shorter caller buffer gets the front of the report; the rest is dropped, as have
            // goes back to 0.
            const size_t copied = length < ReportSize ? length : ReportSize;
            std::memcpy(data, dev->pending, copied);
            dev->have = 0;
            dev->error.clear();
            return int(copied);
        }
    }
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device *dev, unsigned char *data, size_t length)
{
    if (!dev)
        return -1;
    return hid_read_timeout(dev, data, length, dev->nonblocking ? 0 : -1);
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device *dev)
{
    if (!dev)
        return;
    close(dev->fd);
    delete dev;
}

// The pointer refers to the stored string, so it holds only until that error text changes or the
// handle is closed.
HID_API_EXPORT const wchar_t *HID_API_CALL hid_error(hid_device *dev)
{
    const std::wstring &text = dev ? dev->error : globalError;
    return text.empty() ? L"Success" : text.c_str();
}

} // extern "C"
