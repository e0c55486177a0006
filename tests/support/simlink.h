#pragma once

// The program's own link worker connected to an in-process simulated amplifier, for the suites
// that drive views or the whole program against a device: over the network link on a loopback
// port of its own, or over USB through the hidapi stand-in on a private socket. The worker's poll
// ticks come from this thread at the worker's own pace (PacedTicks), so the simulator and the link
// keep one clock however busy the machine is.

#include "simulator.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace communication {
class CommunicationThread;
class PacedTicks;
} // namespace communication

class SimLink : public QObject
{
    Q_OBJECT

public:
    static constexpr int Usb = 3;
    static constexpr int Net = 2;

    // Starts the simulator (factory state) and points the program's link settings at it: the
    // network address through VELTRA_AMP_HOST / VELTRA_AMP_PORT, the stand-in through
    // VELTRA_HID_SOCKET. Nothing is opened yet.
    explicit SimLink(QObject *parent = nullptr);
    ~SimLink() override;

    ampsim::Simulator &sim() { return simulator; }
    communication::CommunicationThread *worker() const { return thread; }

    // Opens the link of this type and waits for the worker's "link open"; false on time-out or
    // on any other link event.
    bool open(int linkType = Net, int timeoutMs = 30000);
    // Closes the link and waits until the worker has done so.
    void close();

    // Queues a command as every sender does (a queued WriteData in the worker's thread).
    void write(const QByteArray &flag, const QByteArray &frame);

    // Frames the simulator decoded since the last clearFrames(), in arrival order.
    const QList<QByteArray> &frames() const { return received; }
    void clearFrames() { received.clear(); }
    // Waits until at least `count` frames have arrived; false on time-out.
    bool waitFrames(int count, int timeoutMs = 30000);
    // Waits until the send queue is empty and the frame in flight is acknowledged, by sending a
    // harmless request behind everything queued and waiting for its answer.
    bool settle(int timeoutMs = 30000);

    // What the worker reported, in arrival order.
    const QList<int> &checkouts() const { return linkEvents; }
    const QList<QByteArray> &replies() const { return deviceReplies; }
    // Firmware acknowledgements (updataFile) so far.
    int upgradeRequests() const { return firmwareAcks; }

private:
    QTemporaryDir dir;
    ampsim::Simulator simulator;
    communication::CommunicationThread *thread = nullptr;
    std::unique_ptr<communication::PacedTicks> ticks;
    QList<QByteArray> received;
    QList<int> linkEvents;
    QList<QByteArray> deviceReplies;
    int firmwareAcks = 0;
};
