/*
 * Implements the hidapi calls on one in-memory device shared by the whole process. The control
 * functions set its state and queue reports, hid_write() records frames and may queue answers, and
 * hid_read() hands the queue out in order. Progress is measured in reads, not time: a report is
 * held back until the read count reaches its number. One mutex guards all of it.
 */
#include "fakehid.h"

#include <QElapsedTimer>
#include <QMutex>

#include <hidapi.h>

#include <cstring>
#include <deque>

struct hid_device_
{
    bool nonBlocking = false;
};

namespace fakehid {

namespace {

struct Pending
{
    QByteArray bytes;
    int availableAtRead = 0;
};

struct Device
{
    QMutex mutex;
    QElapsedTimer clock;
    bool present = true;
    bool readError = false;
    std::deque<Pending> reports;
    Responder responder;
    QList<Write> writes;
    int reads = 0;
    int handles = 0;
    bool nonBlocking = false;
};

Device &dev()
{
    static Device device;
    return device;
}

} // namespace

// The clock, the open-handle count and the last blocking mode survive a reset, so write times stay
// comparable and handles still open remain counted.
void reset()
{
    Device &d = dev();
    QMutexLocker lock(&d.mutex);
    if (!d.clock.isValid())
        d.clock.start();
    d.present = true;
    d.readError = false;
    d.reports.clear();
    d.responder = nullptr;
    d.writes.clear();
    d.reads = 0;
}

qint64 nowMs()
{
    Device &d = dev();
    QMutexLocker lock(&d.mutex);
    if (!d.clock.isValid())
        d.clock.start();
    return d.clock.elapsed();
}

void setPresent(bool present)
{
    QMutexLocker lock(&dev().mutex);
    dev().present = present;
}

void setReadError(bool failing)
{
    QMutexLocker lock(&dev().mutex);
    dev().readError = failing;
}

void pushReport(const QByteArray &bytes, int availableAtRead)
{
    Device &d = dev();
    QMutexLocker lock(&d.mutex);
    // hid_read() counts itself before it looks at the queue, so reads + 1 is the next read: after
    // 4 reads a report pushed with -1 gets number 5.
    d.reports.push_back({bytes, availableAtRead < 0 ? d.reads + 1 : availableAtRead});
}

int pendingReports()
{
    QMutexLocker lock(&dev().mutex);
    return int(dev().reports.size());
}

void setResponder(Responder responder)
{
    QMutexLocker lock(&dev().mutex);
    dev().responder = std::move(responder);
}

QList<Write> writes()
{
    QMutexLocker lock(&dev().mutex);
    return dev().writes;
}

int readCount()
{
    QMutexLocker lock(&dev().mutex);
    return dev().reads;
}

int openHandles()
{
    QMutexLocker lock(&dev().mutex);
    return dev().handles;
}

bool lastOpenWasNonBlocking()
{
    QMutexLocker lock(&dev().mutex);
    return dev().nonBlocking;
}

} // namespace fakehid

using fakehid::dev;

extern "C" {

int hid_init(void)
{
    return 0;
}

int hid_exit(void)
{
    return 0;
}

hid_device *hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t *)
{
    QMutexLocker lock(&dev().mutex);
    if (!dev().present || vendor_id != 0x2E3C || product_id != 0xAF01)
        return nullptr;
    ++dev().handles;
    dev().nonBlocking = false;
    return new hid_device_;
}

int hid_set_nonblocking(hid_device *device, int nonblock)
{
    QMutexLocker lock(&dev().mutex);
    device->nonBlocking = nonblock != 0;
    dev().nonBlocking = device->nonBlocking;
    return 0;
}

int hid_write(hid_device *, const unsigned char *data, size_t length)
{
    fakehid::Device &d = dev();
    QMutexLocker lock(&d.mutex);
    const QByteArray report(reinterpret_cast<const char *>(data), qsizetype(length));
    // The clock must already run, started by reset() or nowMs(), for the time to mean anything.
    d.writes.append({d.clock.elapsed(), d.reads, report});
    if (d.responder) {
        // Runs with the non-recursive mutex held, so a responder must return its answers; calling
        // pushReport() or readCount() from it would deadlock.
        const QList<QByteArray> answers = d.responder(report);
        for (const QByteArray &answer : answers)
            d.reports.push_back({answer, d.reads + 1});
    }
    return int(length);
}

int hid_read(hid_device *, unsigned char *data, size_t length)
{
    fakehid::Device &d = dev();
    QMutexLocker lock(&d.mutex);
    // Failed and empty reads count too, which lets a test delay a report by a number of polls.
    ++d.reads;
    if (d.readError)
        return -1;
    // Only the front report is checked, so one that is not yet due also holds back those behind
    // it. The call returns 0 at once, even in blocking mode.
    if (d.reports.empty() || d.reports.front().availableAtRead > d.reads)
        return 0;
    // A report longer than the buffer is cut to length, and the rest is lost with the pop.
    const QByteArray bytes = d.reports.front().bytes.left(qsizetype(length));
    d.reports.pop_front();
    std::memcpy(data, bytes.constData(), size_t(bytes.size()));
    return int(bytes.size());
}

void hid_close(hid_device *device)
{
    QMutexLocker lock(&dev().mutex);
    --dev().handles;
    delete device;
}

const wchar_t *hid_error(hid_device *)
{
    return L"fake device";
}

} // extern "C"
