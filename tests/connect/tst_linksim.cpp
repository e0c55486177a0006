// The link worker against the simulated amplifier, over TCP and over USB through the hidapi
// stand-in, with the simulator's faults switched on. The test plays the main window's part.

#include "alldata.h"
#include "communicationthread.h"
#include "linkfixture.h"
#include "replies.h"
#include "simulator.h"

#include <QTemporaryDir>
#include <QtTest>

using communication::CommunicationThread;
using namespace replies;

namespace {

// Keeps only the low 8 bits, so it suits values from 0 to 255, such as the packet indexes and
// block numbers used here.
QByteArray byteOf(int value)
{
    return QByteArray(1, static_cast<char>(value));
}

} // namespace

// One worker serves all the tests, while each test gets its own simulator on a fresh port and
// socket. What a test leaves in the worker would therefore reach the next one, which is why init()
// and cleanup() reset the shared state on both sides of it.
class tst_LinkSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectAndReadDevice_data();
    void connectAndReadDevice();
    void silentDeviceIsGivenUp();
    void firmwareUpgradeSurvivesUsbDrop();

private:
    void open(int type);
    void send(const QByteArray &flag, const QByteArray &data);
    QByteArray readDevice(int type);

    QTemporaryDir dir;
    ampsim::Simulator *sim = nullptr;
    CommunicationThread *worker = nullptr;
    LinkEvents *events = nullptr;
};

void tst_LinkSim::initTestCase()
{
    QVERIFY(dir.isValid());
    // The record's layout follows the band counts of the model's defaults.
    AllData::LoadDefaults();
    worker = CommunicationThread::getInstance();
    events = new LinkEvents(worker);
}

void tst_LinkSim::init()
{
    sim = new ampsim::Simulator(this);
    QVERIFY(sim->listenTcp());
    const QString socketPath = dir.filePath(QStringLiteral("hid.sock"));
    QVERIFY(sim->listenHid(socketPath));
    qputenv("VELTRA_HID_SOCKET", socketPath.toLocal8Bit());
    qputenv("VELTRA_AMP_HOST", "127.0.0.1");
    qputenv("VELTRA_AMP_PORT", QByteArray::number(sim->tcpPort()));
    AllData::Upgrading = false;
    // Comes last, so that nothing the previous test's link still delivered counts in this one.
    events->clear();
}

void tst_LinkSim::cleanup()
{
    // Cleared before Close(), which keeps the transfer for a reconnect while an upgrade runs. A
    // test that failed halfway would otherwise hand its frames to the next.
    AllData::Upgrading = false;
    // The link is closed before its device goes, so the worker does not meet a vanished peer.
    inWorker(worker, [this] { worker->Close(); });
    delete sim;
    sim = nullptr;
    QCoreApplication::processEvents();
}

// Compares the whole list, so it holds only for the first connection after events->clear().
void tst_LinkSim::open(int type)
{
    inWorker(worker, [this, type] { worker->UsbNetInit(type); });
    QTRY_COMPARE(events->checkouts, QList<int>{communication::CheckoutConnected});
}

// Returns before the worker has written anything. The lambda owns copies of both arrays, and calls
// queued from the test's thread run in the order they were made.
void tst_LinkSim::send(const QByteArray &flag, const QByteArray &data)
{
    QMetaObject::invokeMethod(
        worker, [this, flag, data] { worker->WriteData(flag, data); }, Qt::QueuedConnection);
}

// The full read as the main window does it: 22 packets over USB, one record over the network.
QByteArray tst_LinkSim::readDevice(int type)
{
    QByteArray record;
    // Earlier replies stay in the list, so packet k is found at start + k. After the handshake and
    // one status, start is 2 and packet 0 is replies.at(2).
    const int start = int(events->replies.size());
    if (type == communication::LinkUsb) {
        for (int k = 0; k <= 21; ++k) {
            send(hex("F0758FFC"), frame(hex("FC") + byteOf(k)));
            // The QTRY macros return without a value and cannot be used in this function. An empty
            // result stands for failure, and the caller's size check catches it.
            if (!QTest::qWaitFor([&] { return events->replies.size() > start + k; }, 5000))
                return {};
            const QByteArray packet = events->replies.at(start + k);
            if (quint8(packet.at(0)) != 0xFC || packet.size() < 3 || packet.at(2) != char(k))
                return {};
            // c, n, index, n - 2 data bytes, sum
            record += packet.mid(3, quint8(packet.at(1)) - 2);
        }
    } else {
        send(hex("F0758FF8"), frame(hex("F8FF")));
        if (!QTest::qWaitFor([&] { return events->replies.size() > start; }, 5000))
            return {};
        const QByteArray reply = events->replies.at(start);
        if (quint8(reply.at(0)) != 0xF8)
            return {};
        // The rest is taken whole, so the caller can ask only for a minimum size.
        record = reply.mid(3);
    }
    return record;
}

void tst_LinkSim::connectAndReadDevice_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fault");
    const int usb = communication::LinkUsb;
    const int net = communication::LinkNet;
    // Five faults on two links, with the split replies below, make 11 rows. "none" matches no
    // branch in the test and leaves the simulator's faults untouched.
    for (const QString &fault :
         {QStringLiteral("none"), QStringLiteral("garbage"), QStringLiteral("bad checksum"),
          QStringLiteral("second send"), QStringLiteral("latency")}) {
        QTest::addRow("USB, %s", qPrintable(fault)) << usb << fault;
        QTest::addRow("network, %s", qPrintable(fault)) << net << fault;
    }
    QTest::newRow("network, split replies") << net << QStringLiteral("split");
}

void tst_LinkSim::connectAndReadDevice()
{
    QFETCH(int, type);
    QFETCH(QString, fault);
    ampsim::Faults &faults = sim->faults();
    if (fault == QLatin1String("garbage"))
        faults.garbageBytes = 37;
    else if (fault == QLatin1String("bad checksum"))
        faults.badChecksumReplies = 2; // dropped by the link, which resends
    else if (fault == QLatin1String("second send"))
        faults.answerOnSend = 2;
    else if (fault == QLatin1String("latency"))
        faults.latencyMs = 150;
    else if (fault == QLatin1String("split"))
        faults.splitBytes = 50; // not on report bounds; the whole record within its time-out

    // Set on the device's side and looked for in AllData::MainVol at the end, so the value has to
    // travel through the record.
    sim->state().mainVol = 33;
    sim->stateChanged();
    open(type);

    send(AllData::HandshakeAnswer(), AllData::HandshakeRequest());
    QTRY_COMPARE_WITH_TIMEOUT(events->replies.size(), 1, 5000);
    QCOMPARE(events->replies.first(), AllData::HandshakeAnswer());
    send(hex("F0758F7F"), frame(hex("FF7F")));
    QTRY_COMPARE_WITH_TIMEOUT(events->replies.size(), 2, 5000);
    QCOMPARE(events->replies.at(1), hex("7F"));

    const QByteArray record = readDevice(type);
    QVERIFY(record.size() >= AllData::DeviceRecordSize);
    QVERIFY(AllData::LoadDeviceData(record));
    QCOMPARE(int(AllData::MainVol), 33);
    // Still the one entry from open(): the resends some faults force must end neither in a give-up
    // nor in a lost link.
    QCOMPARE(events->checkouts, QList<int>{communication::CheckoutConnected});
}

void tst_LinkSim::silentDeviceIsGivenUp()
{
    sim->faults().silent = true;
    open(communication::LinkNet);
    // Started once the link is open, so it measures the wait alone: 5 sends x 7 ticks x 80 ms is
    // about 2800 ms.
    QElapsedTimer clock;
    clock.start();
    send(AllData::HandshakeAnswer(), AllData::HandshakeRequest());
    QTRY_COMPARE_WITH_TIMEOUT(events->checkouts.size(), 2, 6000);
    QCOMPARE(events->checkouts.last(), int(communication::CheckoutNoReply));
    // Five sends 7 ticks apart, each network tick waiting about 80 ms for the device.
    QVERIFY2(clock.elapsed() > 2000 && clock.elapsed() < 4500, QByteArray::number(clock.elapsed()));
    QVERIFY(!CommunicationThread::linkActive);
    // Five handshake requests, then the host-leaves frame.
    QTRY_COMPARE(sim->counters().framesReceived, 6);
}

// The main window's upgrade driving, cut down to what the link sees: one packet per updataFile(),
// and on a lost link: close, reconnect 1500 ms later, clear the upgrade flag.
void tst_LinkSim::firmwareUpgradeSurvivesUsbDrop()
{
    QByteArray image;
    for (int i = 0; i < 3000; ++i)
        image.append(static_cast<char>((i * 31 + i / 7) % 251));
    // The 3000 bytes make blocks of 1024, 1024 and 952 bytes, or 18 + 18 + 17 = 53 packets. Packet
    // numbers restart at 0 in each block, and a block's last packet is shorter (55 or 40 bytes).
    QList<QPair<QByteArray, QByteArray>> packets;
    for (int block = 0; block * 1024 < image.size(); ++block) {
        const QByteArray blockBytes = image.mid(block * 1024, 1024);
        for (int p = 0; p * 57 < blockBytes.size(); ++p)
            packets.append({hex("F0395F") + byteOf(block),
                            frame(byteOf(block) + byteOf(p) + blockBytes.mid(p * 57, 57))});
    }
    sim->faults().usbDropAtBlock = 1;
    // Shorter than the 1500 ms before reStart(), so the device is back by then.
    sim->faults().usbDropMs = 400;

    int next = 0;
    bool endSent = false;
    // The connection dies with this scope, also when a check below returns early.
    QObject scope;
    // With scope as context the lambda runs in the test's thread, so next and endSent need no
    // lock. Each acknowledged packet brings one signal, which sends one more.
    connect(worker, &CommunicationThread::updataFile, &scope, [&] {
        if (next < packets.size()) {
            send(packets.at(next).first, packets.at(next).second);
            ++next;
        } else if (!endSent) {
            // Keeps a later updataFile() from sending the end frame again.
            endSent = true;
            send(hex("F0395FFF"), hex("F0758F0000"));
        }
    });
    events->onCheckout = [this](int code) {
        if (code != communication::CheckoutLinkLost || !AllData::Upgrading)
            return;
        QMetaObject::invokeMethod(worker, &CommunicationThread::Close, Qt::QueuedConnection);
        // The worker is the context object, so reStart() runs in its thread.
        QTimer::singleShot(1500, worker, &CommunicationThread::reStart);
        // The worker still resends the packet in flight after the reconnect, although the flag is
        // already down by then.
        AllData::Upgrading = false;
    };

    open(communication::LinkUsb);
    send(hex("F0758FFE"), frame(hex("FE7F")));
    QTRY_VERIFY_WITH_TIMEOUT(events->replies.contains(hex("FE")), 5000);
    AllData::Upgrading = true;
    // The first packet is sent by hand, because updataFile() comes only in answer to one. Setting
    // next afterwards is in time: the lambda cannot run before the wait below spins the event
    // loop.
    send(packets.at(0).first, packets.at(0).second);
    next = 1;

    QTRY_VERIFY_WITH_TIMEOUT(sim->firmwareComplete(), 30000);
    QCOMPARE(sim->counters().usbDrops, 1);
    QVERIFY(events->checkouts.contains(int(communication::CheckoutLinkLost)));
    QVERIFY(!events->checkouts.contains(int(communication::CheckoutNoReply)));
    QCOMPARE(sim->firmwareImage().size(), image.size());
    // A packet lost, doubled or misplaced around the drop would show here.
    QCOMPARE(sim->firmwareImage(), image);
}

QTEST_GUILESS_MAIN(tst_LinkSim)
#include "tst_linksim.moc"
