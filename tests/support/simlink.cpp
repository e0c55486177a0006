/*
 * Drives the shared link worker from a test: commands go to the worker's thread as queued calls,
 * and its signals come back into lists that the waiting methods watch. Those waits use qWaitFor
 * because it keeps processing events, without which no queued signal would reach the lists.
 */
#include "simlink.h"

#include "alldata.h"
#include "communicationthread.h"
#include "pollticks.h"

#include <QTest>

using communication::CommunicationThread;

SimLink::SimLink(QObject *parent) : QObject(parent)
{
    // Port 0 lets the system pick a free port, so tcpPort() is read only after this call.
    simulator.listenTcp(0);
    const QString socketPath = dir.filePath(QStringLiteral("hid.sock"));
    simulator.listenHid(socketPath);
    qputenv("VELTRA_AMP_HOST", "127.0.0.1");
    qputenv("VELTRA_AMP_PORT", QByteArray::number(simulator.tcpPort()));
    qputenv("VELTRA_HID_SOCKET", socketPath.toLocal8Bit());

    connect(&simulator, &ampsim::Simulator::frameReceived, this,
            [this](const QByteArray &frame) { received.append(frame); });

    // With this as context, the lambdas run in this object's thread, so the lists need no lock.
    thread = CommunicationThread::getInstance();
    connect(thread, &CommunicationThread::CommunicationCheckout, this,
            [this](int code) { linkEvents.append(code); });
    connect(thread, &CommunicationThread::ReadyRead, this,
            [this](const QByteArray &reply) { deviceReplies.append(reply); });
    connect(thread, &CommunicationThread::updataFile, this, [this] { ++firmwareAcks; });
    ticks = std::make_unique<communication::PacedTicks>(thread);
}

SimLink::~SimLink()
{
    // Closed first, so the worker is not polling when its own timer takes over again.
    close();
}

bool SimLink::open(int linkType, int timeoutMs)
{
    // Index of the first event to come: with two stored, at(2) decides the result, even if more
    // follow.
    const int before = int(linkEvents.size());
    CommunicationThread::queue(&CommunicationThread::UsbNetInit, linkType);
    if (!QTest::qWaitFor([&] { return linkEvents.size() > before; }, timeoutMs))
        return false;
    return linkEvents.at(before) == communication::CheckoutConnected;
}

void SimLink::close()
{
    // Must not be called from the worker's own thread, where the blocking call below would
    // deadlock.
    CommunicationThread::queue(&CommunicationThread::Close);
    // Everything queued before this empty call has run once it returns.
    QMetaObject::invokeMethod(
        thread, [] {}, Qt::BlockingQueuedConnection);
}

void SimLink::write(const QByteArray &flag, const QByteArray &frame)
{
    CommunicationThread::queue(&CommunicationThread::WriteData, flag, frame);
}

bool SimLink::waitFrames(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return received.size() >= count; }, timeoutMs);
}

bool SimLink::settle(int timeoutMs)
{
    // The host announcement 7F is answered with a status reply and changes nothing.
    const int before = int(deviceReplies.size());
    write(AllData::FrameFlag(0x7F), AllData::GetFrame(AllData::CmdHost, 127));
    return QTest::qWaitFor(
        [&] {
            // Starting at before keeps an earlier 7F reply from ending the wait; replies to
            // commands queued ahead are passed over.
            for (int i = before; i < deviceReplies.size(); ++i) {
                if (!deviceReplies.at(i).isEmpty() && quint8(deviceReplies.at(i).at(0)) == 0x7F)
                    return true;
            }
            return false;
        },
        timeoutMs);
}
