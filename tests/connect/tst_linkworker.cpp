// The link worker over USB against fakehid, which shows exactly which report each read returns and
// when each frame was written, and over TCP against a loopback server of the test's own. The test
// drives the worker's poll ticks and its clock itself (PollTicks), so the link's rules are checked
// tick by tick however slow the machine is; one test keeps the real timer and checks only lower
// bounds.

#include "alldata.h"
#include "communicationthread.h"
#include "fakehid.h"
#include "linkfixture.h"
#include "netcommunication.h"
#include "pollticks.h"
#include "replies.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using communication::CommunicationThread;
using communication::PollTicks;
using namespace replies;

namespace {

// The item code of a parameter frame is payload byte 1; its acknowledgement carries it.
QByteArray itemFlag(const QByteArray &f)
{
    return hex("F0758F") + f.mid(5, 1);
}

const QByteArray MuteCh1 = frame(hex("00057F"));
const QByteArray VolCh3 = frame(hex("020432"));
const QByteArray VolCh4 = frame(hex("030432"));
const QByteArray Band3 = frame(hex("0001030378015C00"));
const QByteArray Band7 = frame(hex("0001070578025C7F"));
const QByteArray Band7Again = frame(hex("0001070590025C7F"));
const QByteArray Band7OtherChannel = frame(hex("0101070578025C7F"));
const QByteArray RouteOut3 = frame(hex("09050205"));
const QByteArray RouteOut6 = frame(hex("09050505"));
const QByteArray RouteOut6Again = frame(hex("09050521"));
const QByteArray GateOff = frame(hex("090700"));
const QByteArray GateOn = frame(hex("090701"));
const QByteArray ReadPacket0 = frame(hex("FC00"));
const QByteArray RecallMode1 = frame(hex("F701"));
const QByteArray ReadAll = frame(hex("F8FF"));
const QByteArray HostLeaves = hex("F0758F03FF00FF");

QByteArray firmwarePacket(quint8 block, quint8 packet)
{
    QByteArray payload;
    payload.append(static_cast<char>(block));
    payload.append(static_cast<char>(packet));
    payload.append(ramp(57, packet));
    return frame(payload);
}

QByteArray upgradeFlag(quint8 block)
{
    return hex("F0395F") + QByteArray(1, static_cast<char>(block));
}

QList<QByteArray> written()
{
    QList<QByteArray> reports;
    const auto all = fakehid::writes();
    for (const fakehid::Write &w : all)
        reports.append(w.report);
    return reports;
}

QByteArray describe(const QList<QByteArray> &list)
{
    QByteArrayList hexes;
    for (const QByteArray &b : list) {
        QByteArray trimmed = b;
        while (trimmed.endsWith('\0'))
            trimmed.chop(1);
        hexes.append(trimmed.toHex().toUpper());
    }
    return hexes.join(" | ");
}

// What a device sends that answers nothing: `stream` over and over, in pieces of `size` bytes.
struct Noise
{
    QByteArray stream;
    int size = 1;
    qsizetype at = 0;

    QByteArray next()
    {
        const QByteArray piece = stream.mid(at, size);
        at += size;
        if (at >= stream.size())
            at = 0;
        return piece;
    }
};

// Pushes the bytes as the device sends them over USB: one report per 64 bytes.
void pushAsReports(const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size(); at += 64)
        fakehid::pushReport(bytes.mid(at, 64));
}

} // namespace

class tst_LinkWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openFailure_data();
    void openFailure();
    void commandWithoutLinkIsLost();
    void emptyCommandIsSkipped();
    void firstResendTick_data();
    void firstResendTick();
    void givesUpAfterFiveSends_data();
    void givesUpAfterFiveSends();
    void realTimerKeepsThePace();
    void acknowledgement_data();
    void acknowledgement();
    void acknowledgedOnTheTimeoutTick_data();
    void acknowledgedOnTheTimeoutTick();
    void answersToExtraCopiesAreDropped_data();
    void answersToExtraCopiesAreDropped();
    void unansweredCopiesAreWaitedOutOnce_data();
    void unansweredCopiesAreWaitedOutOnce();
    void coalescing_data();
    void coalescing();
    void closeOrNewLinkDropsTransfer_data();
    void closeOrNewLinkDropsTransfer();
    void usbReadErrorReportsLinkLost();
    void closeDuringUpgradeKeepsTransfer_data();
    void closeDuringUpgradeKeepsTransfer();
    void reStartWithoutFrameInFlightPollsFaster();
    void networkPollsBackToBack();
    void networkReplySplitAcrossReads();
    void networkReplyInManyPiecesIsNoSilence();
    void droppedNetworkLinkIsReportedLost();
    void answersSplitAnywhereOverUsb_data();
    void answersSplitAnywhereOverUsb();
    void networkReadEndingInsideAReply_data();
    void networkReadEndingInsideAReply();
    void answerReadBeforeItsRequestIsStray();
    void quietFollowsSilentReads();
    void quietIsTwoSilentReadsInARow_data();
    void quietIsTwoSilentReadsInARow();
    void quietWaitIsBounded_data();
    void quietWaitIsBounded();
    void noiseIsNoSilenceOverTheNetwork_data();
    void noiseIsNoSilenceOverTheNetwork();
    void noiseOnlyDeviceIsGivenUp_data();
    void noiseOnlyDeviceIsGivenUp();
    void usbPollIsATickWhateverItBrings_data();
    void usbPollIsATickWhateverItBrings();
    void copySplitOverTwoAnswersIsOneStray_data();
    void copySplitOverTwoAnswersIsOneStray();
    void leaveGoesOutAtOnce_data();
    void leaveGoesOutAtOnce();
    // Stops the worker's thread: keep it last.
    void applicationQuitStopsWorker();

private:
    void connectUsb();
    void write(const QList<QPair<QByteArray, QByteArray>> &commands);
    // n poll ticks, then what they emitted is delivered here.
    void tick(int n = 1);
    // Ticks until the worker has read every report pushed so far: one report per tick over USB.
    void readAllPushed();
    void connectToServer(QTcpServer &server);
    // Opens the link over the network to `server` and returns the device's end of it, or over USB
    // and returns null.
    QTcpSocket *openLink(QTcpServer &server, bool network);
    // Ticks until the device has received at least `size` bytes, and returns them.
    QByteArray ticksUntilDeviceHas(QTcpSocket *device, qsizetype size);
    // The device sends `count` pieces of the noise, `everyMs` apart on the worker's clock, and a
    // tick reads each; it stops early once the link is closed. In `heard` (when given): the ms on
    // the clock since the call began, and the bytes, of every tick after which the device had
    // received more from the worker.
    void pieces(QTcpSocket *device, Noise &noise, int count, int everyMs,
                QList<QPair<qint64, QByteArray>> *heard = nullptr);
    // `count` network reads that bring nothing; each waits the whole read wait, on the worker's
    // clock too.
    void silentReads(int count);

    CommunicationThread *worker = nullptr;
    LinkEvents *events = nullptr;
    std::unique_ptr<PollTicks> ticks;
};

void tst_LinkWorker::initTestCase()
{
    worker = CommunicationThread::getInstance();
    QVERIFY(worker->thread() != QThread::currentThread());
    events = new LinkEvents(worker);
}

void tst_LinkWorker::init()
{
    fakehid::reset();
    AllData::Upgrading = false;
    QCoreApplication::processEvents();
    events->clear();
    ticks = std::make_unique<PollTicks>(worker);
}

void tst_LinkWorker::cleanup()
{
    AllData::Upgrading = false;
    if (!worker->thread()->isRunning())
        return;
    inWorker(worker, [this] { worker->Close(); });
    ticks.reset();
    QCoreApplication::processEvents();
    QCOMPARE(fakehid::openHandles(), 0);
    qunsetenv("VELTRA_AMP_HOST");
    qunsetenv("VELTRA_AMP_PORT");
}

void tst_LinkWorker::connectUsb()
{
    const int before = int(events->checkouts.size());
    inWorker(worker, [this] { worker->UsbNetInit(communication::LinkUsb); });
    QTRY_COMPARE(events->checkouts.size(), before + 1);
    QCOMPARE(events->checkouts.last(), int(communication::CheckoutConnected));
    QVERIFY(CommunicationThread::linkActive);
    QCOMPARE(worker->getLinkType(), int(communication::LinkUsb));
}

void tst_LinkWorker::write(const QList<QPair<QByteArray, QByteArray>> &commands)
{
    inWorker(worker, [this, commands] {
        for (const auto &c : commands)
            worker->WriteData(c.first, c.second);
    });
}

void tst_LinkWorker::tick(int n)
{
    ticks->tick(n);
    QCoreApplication::processEvents();
}

void tst_LinkWorker::readAllPushed()
{
    tick(fakehid::pendingReports());
    QCOMPARE(fakehid::pendingReports(), 0);
}

void tst_LinkWorker::connectToServer(QTcpServer &server)
{
    QVERIFY(server.listen(QHostAddress::LocalHost));
    qputenv("VELTRA_AMP_HOST", "127.0.0.1");
    qputenv("VELTRA_AMP_PORT", QByteArray::number(server.serverPort()));
    inWorker(worker, [this] { worker->UsbNetInit(communication::LinkNet); });
    QTRY_COMPARE(events->checkouts, QList<int>{communication::CheckoutConnected});
    QCOMPARE(worker->getLinkType(), int(communication::LinkNet));
    QTRY_VERIFY(server.hasPendingConnections());
}

QTcpSocket *tst_LinkWorker::openLink(QTcpServer &server, bool network)
{
    if (!network) {
        connectUsb();
        return nullptr;
    }
    connectToServer(server);
    return server.nextPendingConnection();
}

void tst_LinkWorker::pieces(QTcpSocket *device, Noise &noise, int count, int everyMs,
                            QList<QPair<qint64, QByteArray>> *heard)
{
    qint64 clock = 0;
    for (int i = 0; i < count && CommunicationThread::linkActive; ++i) {
        ticks->advance(everyMs);
        clock += everyMs;
        device->write(noise.next());
        QVERIFY(device->waitForBytesWritten(5000));
        tick();
        if (heard != nullptr) {
            // The worker's writes are in the device's socket once the tick is done.
            while (device->waitForReadyRead(0)) {
            }
            const QByteArray got = device->readAll();
            if (!got.isEmpty())
                heard->append({clock, got});
        }
    }
}

void tst_LinkWorker::silentReads(int count)
{
    for (int i = 0; i < count; ++i) {
        ticks->advance(communication::NetCommunication::ReadWaitMs);
        tick();
    }
}

QByteArray tst_LinkWorker::ticksUntilDeviceHas(QTcpSocket *device, qsizetype size)
{
    QByteArray arrived;
    for (int t = 0; t < 10 && arrived.size() < size; ++t) {
        tick();
        arrived += device->readAll();
    }
    // The caller compares what came.
    [[maybe_unused]] const bool whole = QTest::qWaitFor(
        [&] {
            arrived += device->readAll();
            return arrived.size() >= size;
        },
        5000);
    return arrived;
}

void tst_LinkWorker::openFailure_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    // The reason names what failed in the words of the library or the socket.
    QTest::newRow("no USB device")
        << int(communication::LinkUsb) << int(communication::CheckoutNoReply)
        << QStringLiteral("checkout -2 - USB device 2e3c:af01 .*fake device");
    QTest::newRow("nobody listening")
        << int(communication::LinkNet) << int(communication::CheckoutNetFailed)
        << QStringLiteral("checkout -4 - 127\\.0\\.0\\.1:\\d+ not connected: Connection refused");
    QTest::newRow("no such link") << int(communication::LinkSerial)
                                  << int(communication::CheckoutNetFailed)
                                  << QStringLiteral("checkout -4 - link type 1 cannot be opened");
}

void tst_LinkWorker::openFailure()
{
    QFETCH(int, type);
    QFETCH(int, code);
    QFETCH(QString, reason);
    fakehid::setPresent(false);
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    qputenv("VELTRA_AMP_HOST", "127.0.0.1");
    qputenv("VELTRA_AMP_PORT", QByteArray::number(port));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(reason));
    inWorker(worker, [this, type] { worker->UsbNetInit(type); });
    QTRY_COMPARE(events->checkouts, QList<int>{code});
    QVERIFY(!CommunicationThread::linkActive);
    write({{itemFlag(MuteCh1), MuteCh1}});
    QVERIFY(fakehid::writes().isEmpty());
}

void tst_LinkWorker::commandWithoutLinkIsLost()
{
    write({{itemFlag(MuteCh1), MuteCh1}});
    connectUsb();
    write({{itemFlag(VolCh3), VolCh3}});
    QCOMPARE(describe(written()), describe({VolCh3}));
    QVERIFY(fakehid::lastOpenWasNonBlocking());
}

// No sender makes a command without a flag or a frame; should one come, it must not hold up the
// queue behind it.
void tst_LinkWorker::emptyCommandIsSkipped()
{
    connectUsb();
    write({{QByteArray(), GateOn}, {itemFlag(VolCh3), VolCh3}});
    QCOMPARE(describe(written()), describe({VolCh3}));
}

void tst_LinkWorker::firstResendTick_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("tick");
    QTest::newRow("parameter edit") << itemFlag(VolCh3) << VolCh3 << 7;
    QTest::newRow("handshake request") << hex("A6564C") << hex("A55A") << 7;
    QTest::newRow("record packet request") << hex("F0758FFC") << ReadPacket0 << 17;
    QTest::newRow("recall") << hex("F0758FF7") << RecallMode1 << 17;
    // The class is read from byte 4 whatever the frame is: here a firmware block number.
    QTest::newRow("firmware block F8") << upgradeFlag(0xF8) << firmwarePacket(0xF8, 0) << 17;
    QTest::newRow("firmware block F6") << upgradeFlag(0xF6) << firmwarePacket(0xF6, 0) << 7;
}

void tst_LinkWorker::firstResendTick()
{
    QFETCH(QByteArray, flag);
    QFETCH(QByteArray, data);
    QFETCH(int, tick);
    connectUsb();
    write({{flag, data}});
    this->tick(tick - 1);
    QCOMPARE(fakehid::writes().size(), 1);
    this->tick();
    QCOMPARE(describe(written()), describe({data, data}));
}

void tst_LinkWorker::givesUpAfterFiveSends_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("every");
    QTest::newRow("parameter edit") << itemFlag(VolCh3) << VolCh3 << 7;
    QTest::newRow("record packet request") << hex("F0758FFC") << ReadPacket0 << 17;
}

void tst_LinkWorker::givesUpAfterFiveSends()
{
    QFETCH(QByteArray, flag);
    QFETCH(QByteArray, data);
    QFETCH(int, every);
    connectUsb();
    QCOMPARE(ticks->interval(), int(CommunicationThread::UsbTickMs));
    write({{flag, data}, {itemFlag(MuteCh1), MuteCh1}});

    // The tick of each write: sent at 0 and then every `every` ticks; the tick after the fifth
    // wait writes the host-leaves frame instead, closes the link and reports it.
    QList<int> sentAt{0};
    for (int t = 1; t <= 5 * every && CommunicationThread::linkActive; ++t) {
        const auto before = fakehid::writes().size();
        tick();
        for (auto i = before; i < fakehid::writes().size(); ++i)
            sentAt.append(t);
    }
    QCOMPARE(sentAt, (QList<int>{0, every, 2 * every, 3 * every, 4 * every, 5 * every}));
    QCOMPARE(describe(written()), describe({data, data, data, data, data, HostLeaves}));
    QCOMPARE(events->checkouts.size(), 2);
    QCOMPARE(events->checkouts.last(), int(communication::CheckoutNoReply));
    QVERIFY(!CommunicationThread::linkActive);
    QCOMPARE(fakehid::openHandles(), 0);
    QCOMPARE(ticks->interval(), -1);

    // The queue went with the link: a new link starts empty.
    fakehid::reset();
    connectUsb();
    tick(10);
    QVERIFY(fakehid::writes().isEmpty());
}

// The worker's own timer at the USB pace. On a loaded machine every tick may come late, so only
// what no delay can shorten is checked: five sends, each resend at least 7 ticks after the last
// send and the give-up after 35 ticks, far more than the 12 ms pace after a reconnect would take.
void tst_LinkWorker::realTimerKeepsThePace()
{
    ticks.reset();
    connectUsb();
    const qint64 queuedAt = fakehid::nowMs();
    write({{itemFlag(VolCh3), VolCh3}});
    QTRY_COMPARE_WITH_TIMEOUT(events->checkouts.size(), 2, 60000);
    const qint64 givenUpAfter = fakehid::nowMs() - queuedAt;
    QCOMPARE(events->checkouts.last(), int(communication::CheckoutNoReply));
    QCOMPARE(describe(written()), describe({VolCh3, VolCh3, VolCh3, VolCh3, VolCh3, HostLeaves}));

    const auto w = fakehid::writes();
    for (int i = 1; i < w.size(); ++i) {
        QCOMPARE(w.at(i).readsBefore - w.at(i - 1).readsBefore, 7);
        // Seven ticks of 80 ms; a tick overdue at the send may follow it at once.
        const qint64 gap = w.at(i).atMs - w.at(i - 1).atMs;
        QVERIFY2(gap >= 300, QByteArray::number(i) + ": " + QByteArray::number(gap));
    }
    QVERIFY2(givenUpAfter >= 2000, QByteArray::number(givenUpAfter));
}

void tst_LinkWorker::acknowledgement_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("acknowledged");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<int>("upgrades");
    QTest::addColumn<int>("strays");

    using L = QList<QByteArray>;
    const QByteArray packet = shortReply(0xFC, hex("05") + ramp(57));
    // Over USB one report arrives per tick: a record of 19 reports takes far longer than the wait
    // for an answer, yet its arrival is no silence and the request is not sent again.
    const QByteArray record = longReply(0xF3, ramp(1193));
    QTest::newRow("item acknowledgement with the flag")
        << itemFlag(VolCh3) << VolCh3 << padded(hex("F0758F04")) << true << L{} << 0 << 0;
    QTest::newRow("item acknowledgement of another item")
        << itemFlag(VolCh3) << VolCh3 << padded(hex("F0758F06")) << false << L{} << 0 << 1;
    QTest::newRow("status with the flag, passed on")
        << hex("F0758FFB") << VolCh3 << padded(hex("F0758FFB")) << true << L{hex("FB")} << 0 << 0;
    QTest::newRow("status without the flag, dropped as stray")
        << hex("F0758FFB") << VolCh3 << padded(hex("F0758F7F")) << false << L{} << 0 << 1;
    QTest::newRow("packet reply for the packet in flight")
        << hex("F0758FFC") << frame(hex("FC05")) << padded(packet) << true << L{carried(packet)}
        << 0 << 0;
    // A request written twice is answered twice; the answer to the packet before is not this one.
    QTest::newRow("packet reply for another packet, dropped as stray")
        << hex("F0758FFC") << frame(hex("FC06")) << padded(packet) << false << L{} << 0 << 1;
    QTest::newRow("data reply for another request, dropped as stray")
        << itemFlag(VolCh3) << VolCh3 << padded(packet) << false << L{} << 0 << 1;
    QTest::newRow("data reply with a bad checksum")
        << hex("F0758FFC") << VolCh3 << padded(packet.left(packet.size() - 1) + hex("00")) << false
        << L{} << 0 << 0;
    QTest::newRow("record over 19 reports")
        << hex("F0758FF3") << VolCh3 << padded(record) << true << L{carried(record)} << 0 << 0;
    QTest::newRow("handshake answer")
        << hex("A6564C") << VolCh3 << padded(hex("A6564C")) << true << L{hex("A6564C")} << 0 << 0;
    QTest::newRow("handshake answer not at the start")
        << hex("A6564C") << VolCh3 << padded(hex("00A6564C")) << false << L{} << 0 << 0;
    QTest::newRow("upgrade reply for the block in flight")
        << upgradeFlag(1) << VolCh3 << padded(hex("F0395F01")) << true << L{} << 1 << 0;
    // Only the device's word for the packet in flight moves an upgrade on.
    QTest::newRow("upgrade reply for another block")
        << upgradeFlag(1) << VolCh3 << padded(hex("F0395F02")) << false << L{} << 0 << 1;
}

void tst_LinkWorker::acknowledgement()
{
    QFETCH(QByteArray, flag);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, received);
    QFETCH(bool, acknowledged);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(int, upgrades);
    QFETCH(int, strays);

    connectUsb();
    write({{flag, request}, {itemFlag(MuteCh1), MuteCh1}});
    pushAsReports(received);
    readAllPushed();
    QCOMPARE(describe(events->replies), describe(replies));
    QCOMPARE(events->upgradeRequests, upgrades);
    QCOMPARE(events->strays.size(), strays);
    if (upgrades > 0)
        QCOMPARE(events->upgradeBlocks, QList<int>{quint8(flag.at(3))});
    // An acknowledgement sends the next frame at once; without one the frame stays in flight.
    const QList<QByteArray> expected =
        acknowledged ? QList<QByteArray>{request, MuteCh1} : QList<QByteArray>{request};
    QCOMPARE(describe(written()), describe(expected));
}

void tst_LinkWorker::acknowledgedOnTheTimeoutTick_data()
{
    QTest::addColumn<int>("tick");
    QTest::addColumn<QList<QByteArray>>("sent");
    using L = QList<QByteArray>;
    QTest::newRow("6th tick") << 6 << L{VolCh3, MuteCh1};
    QTest::newRow("7th tick, the resend's own") << 7 << L{VolCh3, MuteCh1};
    // Two copies went out: the next frame waits for the answer to the second.
    QTest::newRow("8th tick, after the resend") << 8 << L{VolCh3, VolCh3};
}

void tst_LinkWorker::acknowledgedOnTheTimeoutTick()
{
    QFETCH(int, tick);
    QFETCH(QList<QByteArray>, sent);
    connectUsb();
    write({{itemFlag(VolCh3), VolCh3}, {itemFlag(MuteCh1), MuteCh1}});
    fakehid::pushReport(padded(hex("F0758F04")), fakehid::readCount() + tick);
    this->tick(tick);
    QCOMPARE(fakehid::pendingReports(), 0);
    QCOMPARE(describe(written()), describe(sent));
}

// A slow or paused device gets a request twice or more and answers every copy; no answer says
// which copy it answers. The first answer acknowledges the request, the others are dropped, and
// the next frame goes out only after the last of them: sent earlier, it would be taken as answered
// by one of them.
void tst_LinkWorker::answersToExtraCopiesAreDropped_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("every"); // ticks between copies
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<int>("upgrades");

    using L = QList<QByteArray>;
    const QByteArray packet = shortReply(0xFA, hex("07") + ramp(57));
    const QByteArray record = longReply(0xF3, ramp(1193));
    QTest::newRow("item acknowledgement, five copies")
        << itemFlag(VolCh3) << VolCh3 << padded(hex("F0758F04")) << 5 << 7 << L{} << 0;
    QTest::newRow("download acknowledgement, two copies")
        << hex("F0758FFD") << frame(hex("FD03") + ramp(57)) << padded(hex("F0758FFD")) << 2 << 17
        << L{hex("FD")} << 0;
    QTest::newRow("recall packet, three copies")
        << hex("F0758FFA") << frame(hex("FA0207")) << padded(packet) << 3 << 17
        << L{carried(packet)} << 0;
    QTest::newRow("mode record, two copies") << hex("F0758FF3") << frame(hex("F302"))
                                             << padded(record) << 2 << 7 << L{carried(record)} << 0;
    QTest::newRow("firmware packet, three copies")
        << upgradeFlag(2) << firmwarePacket(2, 5) << padded(hex("F0395F02")) << 3 << 7 << L{} << 1;
}

void tst_LinkWorker::answersToExtraCopiesAreDropped()
{
    QFETCH(QByteArray, flag);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(int, copies);
    QFETCH(int, every);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(int, upgrades);

    connectUsb();
    // The same request once more behind it, answered the same way.
    write({{flag, request}, {flag, request}});
    tick((copies - 1) * every);
    QCOMPARE(describe(written()), describe(QList<QByteArray>(copies, request)));

    // The device comes back and answers every copy; the last report read is the last answer's.
    for (int c = 0; c < copies; ++c)
        pushAsReports(answer);
    const int reports = fakehid::pendingReports();
    tick(reports - 1);
    QCOMPARE(fakehid::writes().size(), copies);
    tick();
    QCOMPARE(fakehid::pendingReports(), 0);
    QCOMPARE(describe(events->replies), describe(replies));
    QCOMPARE(events->upgradeRequests, upgrades);
    QCOMPARE(fakehid::writes().size(), copies + 1);

    // The frame after is acknowledged by its own answer, which is passed on.
    pushAsReports(answer);
    readAllPushed();
    QCOMPARE(events->replies.size(), 2 * replies.size());
    QCOMPARE(events->upgradeRequests, 2 * upgrades);
    write({{itemFlag(GateOn), GateOn}});
    QCOMPARE(describe(written()),
             describe(QList<QByteArray>(copies + 1, request) + QList<QByteArray>{GateOn}));
}

// A copy the device never got (it was away) is never answered: the next frame waits for its answer
// once, twice as long as for any answer (a slow device answers the copies as far apart as they
// went out), and then goes.
void tst_LinkWorker::unansweredCopiesAreWaitedOutOnce_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("wait");
    QTest::newRow("parameter edit") << itemFlag(VolCh3) << VolCh3 << padded(hex("F0758F04")) << 7;
    QTest::newRow("read packet request") << hex("F0758FFC") << frame(hex("FC04"))
                                         << padded(shortReply(0xFC, hex("04") + ramp(56))) << 17;
}

void tst_LinkWorker::unansweredCopiesAreWaitedOutOnce()
{
    QFETCH(QByteArray, flag);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(int, wait);

    connectUsb();
    write({{flag, request}, {itemFlag(MuteCh1), MuteCh1}});
    tick(wait);
    QCOMPARE(describe(written()), describe({request, request}));
    pushAsReports(answer);
    readAllPushed();
    QCOMPARE(fakehid::writes().size(), 2);
    tick(2 * wait - 1);
    QCOMPARE(fakehid::writes().size(), 2);
    tick();
    QCOMPARE(describe(written()), describe({request, request, MuteCh1}));
    // The wait is over for good: the next frame is acknowledged by its own answer.
    pushAsReports(padded(hex("F0758F05")));
    readAllPushed();
    write({{itemFlag(GateOn), GateOn}});
    QCOMPARE(describe(written()), describe({request, request, MuteCh1, GateOn}));
}

void tst_LinkWorker::coalescing_data()
{
    QTest::addColumn<QList<QByteArray>>("waiting");
    QTest::addColumn<QByteArray>("edit");
    QTest::addColumn<QList<QByteArray>>("sent");
    using L = QList<QByteArray>;
    QTest::newRow("one waiting: queued behind it")
        << L{VolCh3} << VolCh3 << L{MuteCh1, VolCh3, VolCh3};
    QTest::newRow("two waiting: replaces the last")
        << L{GateOn, VolCh3} << VolCh3 << L{MuteCh1, GateOn, VolCh3};
    QTest::newRow("two waiting: the same band replaced")
        << L{GateOn, Band7} << Band7Again << L{MuteCh1, GateOn, Band7Again};
    QTest::newRow("two waiting: another band of the channel kept")
        << L{GateOn, Band3} << Band7 << L{MuteCh1, GateOn, Band3, Band7};
    QTest::newRow("two waiting: the band of another channel kept")
        << L{GateOn, Band7} << Band7OtherChannel << L{MuteCh1, GateOn, Band7, Band7OtherChannel};
    QTest::newRow("two waiting: the same output's routing replaced")
        << L{GateOn, RouteOut6} << RouteOut6Again << L{MuteCh1, GateOn, RouteOut6Again};
    QTest::newRow("two waiting: another output's routing kept")
        << L{GateOn, RouteOut3} << RouteOut6 << L{MuteCh1, GateOn, RouteOut3, RouteOut6};
    QTest::newRow("two waiting: a device value replaced by its new value")
        << L{VolCh3, GateOn} << GateOff << L{MuteCh1, VolCh3, GateOff};
    QTest::newRow("two waiting: another channel kept")
        << L{GateOn, VolCh3} << VolCh4 << L{MuteCh1, GateOn, VolCh3, VolCh4};
    QTest::newRow("three waiting: only the last is compared")
        << L{VolCh3, GateOn, Band3} << VolCh3 << L{MuteCh1, VolCh3, GateOn, Band3, VolCh3};
}

void tst_LinkWorker::coalescing()
{
    QFETCH(QList<QByteArray>, waiting);
    QFETCH(QByteArray, edit);
    QFETCH(QList<QByteArray>, sent);
    connectUsb();
    QList<QPair<QByteArray, QByteArray>> commands{{itemFlag(MuteCh1), MuteCh1}};
    for (const QByteArray &f : waiting)
        commands.append({itemFlag(f), f});
    commands.append({itemFlag(edit), edit});
    write(commands);
    QCOMPARE(describe(written()), describe({MuteCh1}));

    // From here the device acknowledges every frame as it arrives.
    fakehid::setResponder([](const QByteArray &report) {
        return QList<QByteArray>{padded(hex("F0758F") + report.mid(5, 1))};
    });
    fakehid::pushReport(padded(itemFlag(MuteCh1)));
    // Each tick reads one acknowledgement, which sends the next frame.
    tick(int(sent.size()));
    QCOMPARE(describe(written()), describe(sent));
    QCOMPARE(fakehid::pendingReports(), 0);
}

void tst_LinkWorker::closeOrNewLinkDropsTransfer_data()
{
    QTest::addColumn<bool>("newLink");
    QTest::newRow("Close") << false;
    QTest::newRow("UsbNetInit on an open link") << true;
}

void tst_LinkWorker::closeOrNewLinkDropsTransfer()
{
    QFETCH(bool, newLink);
    connectUsb();
    write({{itemFlag(VolCh3), VolCh3}, {itemFlag(MuteCh1), MuteCh1}});
    if (newLink) {
        connectUsb();
    } else {
        inWorker(worker, [this] { worker->Close(); });
        QVERIFY(!CommunicationThread::linkActive);
        QCOMPARE(fakehid::openHandles(), 0);
        connectUsb();
    }
    QCOMPARE(fakehid::openHandles(), 1);
    // A late acknowledgement of the old frame acknowledges nothing and sends nothing.
    fakehid::pushReport(padded(hex("F0758F04")));
    readAllPushed();
    write({{itemFlag(GateOn), GateOn}});
    QCOMPARE(describe(written()), describe({VolCh3, GateOn}));
}

void tst_LinkWorker::usbReadErrorReportsLinkLost()
{
    connectUsb();
    write({{itemFlag(VolCh3), VolCh3}});
    fakehid::setReadError(true);
    tick();
    QCOMPARE(events->checkouts.size(), 2);
    QCOMPARE(events->checkouts.last(), int(communication::CheckoutLinkLost));
    QCOMPARE(fakehid::openHandles(), 0);
    // The worker leaves the closing to the main window; until then nothing goes out, not even
    // the resends, which keep counting all the same.
    tick(33);
    QVERIFY(CommunicationThread::linkActive);
    QCOMPARE(fakehid::writes().size(), 1);
    QCOMPARE(events->checkouts.size(), 2);
    tick();
    QCOMPARE(events->checkouts.last(), int(communication::CheckoutNoReply));
    QVERIFY(!CommunicationThread::linkActive);
    QCOMPARE(fakehid::writes().size(), 1);
}

void tst_LinkWorker::closeDuringUpgradeKeepsTransfer_data()
{
    QTest::addColumn<bool>("upgrading");
    QTest::addColumn<bool>("loseLink");
    QTest::addColumn<bool>("clearFlagFirst");
    QTest::addColumn<bool>("kept");
    // On a lost link the main window requests the close and clears the flag right after; the
    // second row clears it even before the request, the worst the race can do.
    QTest::newRow("link lost, flag cleared after the close request")
        << true << true << false << true;
    QTest::newRow("link lost, flag cleared before the close request")
        << true << true << true << true;
    QTest::newRow("link lost, no upgrade running") << false << true << false << false;
    // The close after the last packet, with the flag still set.
    QTest::newRow("upgrade running, plain close") << true << false << false << true;
}

void tst_LinkWorker::closeDuringUpgradeKeepsTransfer()
{
    QFETCH(bool, upgrading);
    QFETCH(bool, loseLink);
    QFETCH(bool, clearFlagFirst);
    QFETCH(bool, kept);

    AllData::Upgrading = upgrading;
    connectUsb();
    const QByteArray p0 = firmwarePacket(0, 0);
    const QByteArray p1 = firmwarePacket(0, 1);
    write({{upgradeFlag(0), p0}, {upgradeFlag(0), p1}});

    events->onCheckout = [this, clearFlagFirst](int code) {
        if (code != communication::CheckoutLinkLost)
            return;
        if (clearFlagFirst)
            AllData::Upgrading = false;
        QMetaObject::invokeMethod(worker, &CommunicationThread::Close, Qt::QueuedConnection);
        AllData::Upgrading = false;
    };
    if (loseLink) {
        fakehid::setReadError(true);
        tick();
        QVERIFY(events->checkouts.contains(int(communication::CheckoutLinkLost)));
    } else {
        inWorker(worker, [this] { worker->Close(); });
    }
    // The close requested on the loss has run once this returns.
    inWorker(worker, [] {});
    QVERIFY(!CommunicationThread::linkActive);

    fakehid::setReadError(false);
    inWorker(worker, [this] { worker->reStart(); });
    QVERIFY(CommunicationThread::linkActive);
    QCOMPARE(fakehid::openHandles(), 1);
    QCOMPARE(ticks->interval(), int(CommunicationThread::ReconnectTickMs));
    pushAsReports(padded(hex("F0395F00")));
    readAllPushed();
    QCOMPARE(events->upgradeRequests, kept ? 1 : 0);
    if (kept) {
        // Resent on the new link, acknowledged, and the waiting packet follows.
        QCOMPARE(describe(written()), describe({p0, p0, p1}));
    } else {
        QCOMPARE(describe(written()), describe({p0}));
    }
    // No CheckoutConnected for the reopened link.
    QCOMPARE(events->checkouts.count(int(communication::CheckoutConnected)), 1);

    if (kept) {
        // The unanswered second packet goes again 7 ticks later.
        tick(6);
        QCOMPARE(fakehid::writes().size(), 3);
        tick();
        QCOMPARE(describe(written()), describe({p0, p0, p1, p1}));
    }
}

void tst_LinkWorker::reStartWithoutFrameInFlightPollsFaster()
{
    connectUsb();
    QCOMPARE(ticks->interval(), int(CommunicationThread::UsbTickMs));
    inWorker(worker, [this] { worker->Close(); });
    QCOMPARE(ticks->interval(), -1);
    inWorker(worker, [this] { worker->reStart(); });
    QVERIFY(CommunicationThread::linkActive);
    QCOMPARE(ticks->interval(), int(CommunicationThread::ReconnectTickMs));
    const int reads = fakehid::readCount();
    tick(40);
    QCOMPARE(fakehid::readCount() - reads, 40);
    QVERIFY(fakehid::writes().isEmpty());
}

// Over the network each tick's read waits for the device, and the next tick follows at once.
void tst_LinkWorker::networkPollsBackToBack()
{
    QTcpServer server;
    connectToServer(server);
    QCOMPARE(ticks->interval(), int(CommunicationThread::NetTickMs));
}

void tst_LinkWorker::networkReplySplitAcrossReads()
{
    QTcpServer server;
    connectToServer(server);
    QTcpSocket *device = server.nextPendingConnection();
    QVERIFY(device);

    write({{hex("F0758FF8"), ReadAll}, {itemFlag(MuteCh1), MuteCh1}});
    QByteArray arrived;
    QTRY_VERIFY((arrived += device->readAll()).size() >= ReadAll.size());
    QCOMPARE(arrived.toHex(), ReadAll.toHex());

    const QByteArray record = longReply(0xF8, ramp(1211, 3));
    const QByteArray sentBytes = padded(record);
    device->write(sentBytes.left(700));
    QVERIFY(device->waitForBytesWritten(5000));
    // Both reads wait for the device: the first takes the 700 bytes, the second finds nothing.
    tick(2);
    QVERIFY(events->replies.isEmpty());
    QCOMPARE(device->readAll(), QByteArray());

    device->write(sentBytes.mid(700));
    QVERIFY(device->waitForBytesWritten(5000));
    // Loopback may hand the rest over in pieces; far fewer than the 17 ticks of a resend.
    for (int t = 0; t < 10 && events->replies.isEmpty(); ++t)
        tick();
    QCOMPARE(events->replies.size(), 1);
    QCOMPARE(events->replies.first().toHex(), carried(record).toHex());
    // The record acknowledged the full read, so the next command went out.
    arrived.clear();
    QTRY_VERIFY((arrived += device->readAll()).size() >= MuteCh1.size());
    QCOMPARE(arrived.toHex(), MuteCh1.toHex());
}

// An access point may hand a long reply over in small pieces some milliseconds apart; every tick's
// read then ends with a piece. As long as the pieces keep coming the request is not sent again:
// a resend would be answered a second time, and that answer taken for the next request's.
void tst_LinkWorker::networkReplyInManyPiecesIsNoSilence()
{
    QTcpServer server;
    connectToServer(server);
    QTcpSocket *device = server.nextPendingConnection();
    QVERIFY(device);

    const QByteArray request = frame(hex("F302"));
    write({{hex("F0758FF3"), request}, {itemFlag(MuteCh1), MuteCh1}});
    QByteArray arrived;
    QTRY_VERIFY((arrived += device->readAll()).size() >= request.size());

    const QByteArray record = padded(longReply(0xF3, ramp(1193, 2)));
    constexpr int Piece = 50;
    for (qsizetype at = 0; at < record.size(); at += Piece) {
        device->write(record.mid(at, Piece));
        QVERIFY(device->waitForBytesWritten(5000));
        tick();
    }
    // 25 pieces, each read on its own tick: far more than the 7 ticks of a silent device.
    QTRY_COMPARE(events->replies.size(), 1);
    QCOMPARE(events->replies.first().toHex(), carried(longReply(0xF3, ramp(1193, 2))).toHex());
    QTRY_VERIFY((arrived += device->readAll()).size() >= request.size() + MuteCh1.size());
    QCOMPARE(arrived.toHex(), (request + MuteCh1).toHex());
}

// The amplifier ends the connection: the worker reports the link lost, as for a pulled USB cable,
// long before the frame in flight would be resent, with the socket's reason in the log.
void tst_LinkWorker::droppedNetworkLinkIsReportedLost()
{
    QTcpServer server;
    connectToServer(server);
    std::unique_ptr<QTcpSocket> device(server.nextPendingConnection());
    write({{itemFlag(VolCh3), VolCh3}});
    QByteArray arrived;
    QTRY_VERIFY((arrived += device->readAll()).size() >= VolCh3.size());

    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral(
            "checkout -3 - network connection lost: The remote host closed the connection")));
    device->disconnectFromHost();
    // The next read finds it, or the worker's event loop before that read.
    for (int t = 0; t < 3 && events->checkouts.size() < 2; ++t)
        tick();
    QCOMPARE(events->checkouts,
             (QList<int>{communication::CheckoutConnected, communication::CheckoutLinkLost}));

    // The main window closes the link; until then the worker polls the dead link at the pace of
    // the read's wait instead of spinning, and reports nothing more.
    QCOMPARE(ticks->interval(), int(communication::NetCommunication::ReadWaitMs));
    tick(3);
    QVERIFY(CommunicationThread::linkActive);
    QCOMPARE(events->checkouts.size(), 2);
    inWorker(worker, [this] { worker->Close(); });
    QVERIFY(!CommunicationThread::linkActive);

    // The amplifier takes the next connection as ever; nothing of the old one is sent on it.
    inWorker(worker, [this] { worker->UsbNetInit(communication::LinkNet); });
    QTRY_COMPARE(events->checkouts.size(), 3);
    QCOMPARE(events->checkouts.last(), int(communication::CheckoutConnected));
    QCOMPARE(ticks->interval(), int(CommunicationThread::NetTickMs));
    QTRY_VERIFY(server.hasPendingConnections());
    device.reset(server.nextPendingConnection());
    write({{itemFlag(MuteCh1), MuteCh1}});
    arrived.clear();
    QTRY_VERIFY((arrived += device->readAll()).size() >= MuteCh1.size());
    QCOMPARE(arrived.toHex(), MuteCh1.toHex());
}

// A request sent twice is answered twice, back to back. However the two answers fall into the
// 64-byte reports, both are taken: the first as the answer, the second as the extra copy's, and
// the next frame goes out once both are in.
void tst_LinkWorker::answersSplitAnywhereOverUsb_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer"); // as the device sends it, with what follows it
    QTest::addColumn<bool>("passedOn");
    QTest::newRow("item acknowledgement")
        << itemFlag(VolCh3) << VolCh3 << padded(hex("F0758F04")) << false;
    // A data reply comes with one byte more.
    QTest::newRow("recall packet") << hex("F0758FFA") << frame(hex("FA0207"))
                                   << shortReply(0xFA, hex("07") + ramp(57)) + hex("00") << true;
    QTest::newRow("mode record") << hex("F0758FF3") << frame(hex("F302"))
                                 << longReply(0xF3, ramp(300, 4)) + hex("00") << true;
}

void tst_LinkWorker::answersSplitAnywhereOverUsb()
{
    QFETCH(QByteArray, flag);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(bool, passedOn);

    connectUsb();
    for (int offset = 0; offset < 64; ++offset) {
        events->clear();
        const qsizetype before = fakehid::writes().size();
        write({{flag, request}, {itemFlag(MuteCh1), MuteCh1}});
        tick(request.at(4) == char(0xFA) ? 17 : 7); // the device is slow: the request goes again
        QCOMPARE(fakehid::writes().size(), before + 2);
        // Filler in front moves the report boundaries through every position of both answers.
        pushAsReports(padded(QByteArray(offset, '\0') + answer + answer));
        readAllPushed();
        QVERIFY2(events->strays.isEmpty(), qPrintable(QString::number(offset)));
        QCOMPARE(events->replies.size(), passedOn ? 1 : 0);
        if (passedOn)
            QCOMPARE(events->replies.first().toHex(), carried(answer.chopped(1)).toHex());
        QCOMPARE(describe(written().mid(before)), describe({request, request, MuteCh1}));
        fakehid::pushReport(padded(hex("F0758F05")));
        readAllPushed();
    }
}

// A read can end anywhere, also one, two or three bytes into a reply: the beginning waits for the
// rest and nothing is lost.
void tst_LinkWorker::networkReadEndingInsideAReply_data()
{
    QTest::addColumn<int>("into"); // bytes of the second answer in the first read
    QTest::newRow("1 byte") << 1;
    QTest::newRow("2 bytes") << 2;
    QTest::newRow("3 bytes") << 3;
}

void tst_LinkWorker::networkReadEndingInsideAReply()
{
    QFETCH(int, into);
    QTcpServer server;
    connectToServer(server);
    QTcpSocket *device = server.nextPendingConnection();
    QVERIFY(device);

    const QByteArray request = frame(hex("FA0207"));
    write({{hex("F0758FFA"), request}, {itemFlag(MuteCh1), MuteCh1}});
    QByteArray arrived;
    QTRY_VERIFY((arrived += device->readAll()).size() >= request.size());
    tick(17); // sent a second time
    QTRY_VERIFY((arrived += device->readAll()).size() >= 2 * request.size());

    // A data reply comes with one byte more.
    const QByteArray answer = padded(shortReply(0xFA, hex("07") + ramp(57)) + hex("00"));
    const QByteArray both = answer + answer;
    const qsizetype cut = answer.size() + into;
    device->write(both.left(cut));
    QVERIFY(device->waitForBytesWritten(5000));
    tick();
    QCOMPARE(events->replies.size(), 1);
    device->write(both.mid(cut));
    QVERIFY(device->waitForBytesWritten(5000));
    // The second answer was the extra copy's: the next frame went out, nothing was stray.
    QCOMPARE(ticksUntilDeviceHas(device, MuteCh1.size()).toHex(), MuteCh1.toHex());
    QCOMPARE(events->replies.size(), 1);
    QVERIFY(events->strays.isEmpty());
}

// The device answers one request twice. The second answer, read together with the first, came
// before the next request went out: it answers nothing, and the next request waits for its own.
void tst_LinkWorker::answerReadBeforeItsRequestIsStray()
{
    QTcpServer server;
    connectToServer(server);
    QTcpSocket *device = server.nextPendingConnection();
    QVERIFY(device);

    const QByteArray packet4 = frame(hex("F10004") + ramp(56));
    const QByteArray packet5 = frame(hex("F10005") + ramp(56, 1));
    write({{hex("F0758FF1"), packet4}, {hex("F0758FF1"), packet5}});
    QByteArray arrived;
    QTRY_VERIFY((arrived += device->readAll()).size() >= packet4.size());

    const QByteArray ack = padded(hex("F0758FF1"));
    device->write(ack + ack);
    QVERIFY(device->waitForBytesWritten(5000));
    QCOMPARE(ticksUntilDeviceHas(device, packet5.size()).toHex(), packet5.toHex());
    QCOMPARE(events->replies, QList<QByteArray>{hex("F1")});
    QCOMPARE(events->strays, QList<QByteArray>{hex("F1")});

    // Packet 5 is still in flight: its own answer acknowledges it.
    write({{itemFlag(MuteCh1), MuteCh1}});
    device->write(ack);
    QVERIFY(device->waitForBytesWritten(5000));
    QCOMPARE(ticksUntilDeviceHas(device, MuteCh1.size()).toHex(), MuteCh1.toHex());
    QCOMPARE(events->replies.size(), 2);
    QCOMPARE(events->strays.size(), 1);
}

// Quiet is QuietTicks reads in a row that bring nothing; a stray that comes first is reported
// first. Closing the link drops a pending request for quiet.
void tst_LinkWorker::quietFollowsSilentReads()
{
    connectUsb();
    inWorker(worker, [this] { worker->awaitQuiet(7); });
    fakehid::pushReport(padded(hex("F0758FF1")));
    tick();
    QCOMPARE(events->strays.size(), 1);
    QVERIFY(events->quiets.isEmpty());
    tick(CommunicationThread::QuietTicks - 1);
    QVERIFY(events->quiets.isEmpty());
    tick();
    QCOMPARE(events->quiets, QList<int>{7});
    tick(5);
    QCOMPARE(events->quiets.size(), 1);

    inWorker(worker, [this] {
        worker->awaitQuiet(8);
        worker->Close();
    });
    connectUsb();
    tick(5);
    QCOMPARE(events->quiets.size(), 1);
}

// Quiet is two silent reads in a row: bytes between them, be they padding, start the count again.
void tst_LinkWorker::quietIsTwoSilentReadsInARow_data()
{
    QTest::addColumn<bool>("network");
    // One character per read: '.' brings nothing, 'b' brings bytes that answer nothing.
    QTest::addColumn<QByteArray>("reads");
    QTest::newRow("USB, two silent reads") << false << QByteArray("..");
    QTest::newRow("USB, padding after one silent read") << false << QByteArray(".b..");
    QTest::newRow("USB, padding between every silent read") << false << QByteArray("b.b.b..");
    QTest::newRow("network, padding after one silent read") << true << QByteArray(".b..");
    QTest::newRow("network, padding pieces between silent reads")
        << true << QByteArray("b.bbb.b..");
}

void tst_LinkWorker::quietIsTwoSilentReadsInARow()
{
    QFETCH(bool, network);
    QFETCH(QByteArray, reads);
    QTcpServer server;
    QTcpSocket *device = openLink(server, network);
    QVERIFY(device || !network);
    inWorker(worker, [this] { worker->awaitQuiet(5); });
    Noise padding{hex("0000"), 2};
    for (int i = 0; i < reads.size(); ++i) {
        const bool bytes = reads.at(i) == 'b';
        if (!network && bytes)
            fakehid::pushReport(padded(hex("00")));
        if (network && bytes)
            pieces(device, padding, 1, 3);
        else if (network)
            silentReads(1);
        else
            tick();
        const int quiets = i == reads.size() - 1 ? 1 : 0;
        QVERIFY2(events->quiets.size() == quiets,
                 qPrintable(QStringLiteral("after read %1").arg(i + 1)));
    }
    QCOMPARE(events->quiets, QList<int>{5});
    QVERIFY(events->strays.isEmpty());
    QCOMPARE(events->checkouts.size(), 1);
}

// A device that never stops sending does not hold a counted transfer forever: if the link is not
// quiet within QuietLimitTicks ticks, counted as for an answer, it is given up as a device that
// does not answer.
void tst_LinkWorker::quietWaitIsBounded_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<QByteArray>("noise"); // USB: one report; network: sent in 2-byte pieces
    QTest::addColumn<int>("everyMs");      // network: the clock between two pieces
    QTest::addColumn<bool>("silentBetween");
    QTest::newRow("USB, padding reports") << false << padded(hex("00")) << 0 << false;
    QTest::newRow("USB, stray status reports") << false << padded(hex("F0758F7F")) << 0 << false;
    QTest::newRow("USB, a silent read after each report")
        << false << padded(hex("00")) << 0 << true;
    QTest::newRow("network, padding every 5 ms") << true << hex("0000") << 5 << false;
    QTest::newRow("network, a head's first bytes every 4 ms") << true << hex("F075") << 4 << false;
    QTest::newRow("network, stray status reports every 2 ms")
        << true << padded(hex("F0758F7F")) << 2 << false;
}

void tst_LinkWorker::quietWaitIsBounded()
{
    QFETCH(bool, network);
    QFETCH(QByteArray, noise);
    QFETCH(int, everyMs);
    QFETCH(bool, silentBetween);
    constexpr int Limit = CommunicationThread::QuietLimitTicks;
    QCOMPARE(Limit, 85);
    QTcpServer server;
    QTcpSocket *device = openLink(server, network);
    QVERIFY(device || !network);
    inWorker(worker, [this] { worker->awaitQuiet(3); });

    // One tick short of the limit: still waiting.
    Noise pieced{noise, 2};
    if (network) {
        pieces(device, pieced, (Limit * 80 - everyMs) / everyMs, everyMs);
    } else {
        for (int t = 1; t < Limit; ++t) {
            if (!silentBetween || t % 2 == 1)
                fakehid::pushReport(noise);
            tick();
        }
    }
    QVERIFY(CommunicationThread::linkActive);
    QCOMPARE(events->checkouts.size(), 1);
    if (!network)
        QVERIFY(fakehid::writes().isEmpty());

    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("checkout -2 - the link was not quiet within 85 ticks")));
    if (network) {
        pieces(device, pieced, 1, everyMs);
    } else {
        fakehid::pushReport(noise);
        tick();
    }
    QVERIFY(!CommunicationThread::linkActive);
    QCOMPARE(events->checkouts.last(), int(communication::CheckoutNoReply));
    QVERIFY(events->quiets.isEmpty());
    if (network) {
        QByteArray arrived;
        QTRY_VERIFY((arrived += device->readAll()).size() >= HostLeaves.size());
        QCOMPARE(arrived.toHex(), HostLeaves.toHex());
    } else {
        QCOMPARE(describe(written()), describe({HostLeaves}));
    }
}

// A network read returns as soon as anything arrives. Padding or noise in small pieces is neither
// an answer nor silence: the resend, and the end of the wait for answers to extra copies, come
// after the same time without an answer as on a silent link, however many reads that takes.
void tst_LinkWorker::noiseIsNoSilenceOverTheNetwork_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<QByteArray>("request");
    // Answer the first of two copies: the next frame then waits for the second copy's answer.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("silent"); // reads that bring nothing before the noise
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<int>("everyMs");
    QTest::addColumn<int>("ticksOfTime"); // from the send (or the answer) to what comes next

    const QByteArray none;
    const QByteArray ack = padded(hex("F0758F04"));
    QTest::newRow("resend, padding 1 byte every 2 ms")
        << itemFlag(VolCh3) << VolCh3 << none << 0 << hex("00") << 2 << 7;
    QTest::newRow("resend, padding 3 bytes every 5 ms")
        << itemFlag(VolCh3) << VolCh3 << none << 0 << hex("000000") << 5 << 7;
    QTest::newRow("resend, silent reads then padding")
        << itemFlag(VolCh3) << VolCh3 << none << 3 << hex("0000") << 4 << 7;
    // Bytes that could begin a reply, kept for the rest, which never comes.
    QTest::newRow("resend, F0 every 4 ms")
        << itemFlag(VolCh3) << VolCh3 << none << 0 << hex("F0") << 4 << 7;
    QTest::newRow("resend, F0 75 every 5 ms")
        << itemFlag(VolCh3) << VolCh3 << none << 0 << hex("F075") << 5 << 7;
    QTest::newRow("resend, handshake answer's first byte every 2 ms")
        << hex("A6564C") << hex("A55A") << none << 0 << hex("A6") << 2 << 7;
    QTest::newRow("resend, junk every 1 ms")
        << itemFlag(VolCh3) << VolCh3 << none << 0 << hex("5A17C3") << 1 << 7;
    QTest::newRow("resend of the slow class, padding every 5 ms")
        << hex("F0758FF7") << RecallMode1 << none << 0 << hex("0000") << 5 << 17;
    // Twice the answer wait for the answer to the second copy.
    QTest::newRow("answers to copies, padding every 4 ms")
        << itemFlag(VolCh3) << VolCh3 << ack << 0 << hex("000000") << 4 << 14;
    QTest::newRow("answers to copies, F0 every 5 ms")
        << itemFlag(VolCh3) << VolCh3 << ack << 0 << hex("F0") << 5 << 14;
}

void tst_LinkWorker::noiseIsNoSilenceOverTheNetwork()
{
    QFETCH(QByteArray, flag);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(int, silent);
    QFETCH(QByteArray, piece);
    QFETCH(int, everyMs);
    QFETCH(int, ticksOfTime);
    QTcpServer server;
    connectToServer(server);
    QTcpSocket *device = server.nextPendingConnection();
    QVERIFY(device);
    write({{flag, request}, {itemFlag(MuteCh1), MuteCh1}});
    QByteArray arrived;
    QTRY_VERIFY((arrived += device->readAll()).size() >= request.size());
    QCOMPARE(arrived.toHex(), request.toHex());

    QByteArray next = request;
    if (!answer.isEmpty()) {
        silentReads(7);
        QTRY_VERIFY((arrived += device->readAll()).size() >= 2 * request.size());
        device->write(answer);
        QVERIFY(device->waitForBytesWritten(5000));
        tick();
        next = MuteCh1;
    }
    silentReads(silent);

    Noise noise{piece, int(piece.size())};
    const int count = (ticksOfTime - silent) * 80 / everyMs;
    QList<QPair<qint64, QByteArray>> heard;
    pieces(device, noise, count - 1, everyMs, &heard);
    if (!heard.isEmpty())
        QFAIL(qPrintable(QStringLiteral("the device had %1 after %2 ms")
                             .arg(QString::fromLatin1(heard.first().second.toHex()))
                             .arg(heard.first().first)));
    pieces(device, noise, 1, everyMs, &heard);
    QCOMPARE(heard.size(), 1);
    QCOMPARE(heard.first().second.toHex(), next.toHex());
    QVERIFY(events->strays.isEmpty());
    QCOMPARE(events->checkouts.size(), 1);
}

// A device that sends nothing but noise is given up as a silent one is: five sends, each resend
// after seven ticks of time, then the host-leaves frame and CheckoutNoReply with its reason. A
// reply that is still coming in holds the wait open only while it grows beyond the longest it has
// been since the last send; one that never gets there holds it no longer.
void tst_LinkWorker::noiseOnlyDeviceIsGivenUp_data()
{
    QTest::addColumn<QByteArray>("noise"); // sent over and over
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<int>("everyMs");
    // How much later than seven ticks of time a send may come: a reply in progress when it went
    // out may grow until it is complete.
    QTest::addColumn<int>("slackMs");
    QTest::newRow("padding, 2 bytes every 4 ms") << QByteArray(64, '\0') << 2 << 4 << 0;
    QTest::newRow("F0 every 2 ms") << hex("F0") << 1 << 2 << 0;
    QTest::newRow("F0 75 8F every 5 ms") << hex("F0758F") << 3 << 5 << 0;
    QTest::newRow("a status report, 3 bytes every 4 ms") << padded(hex("F0758F7F")) << 3 << 4 << 0;
    // 70 pieces a record, all of them growing it.
    QByteArray bad = longReply(0xF3, ramp(200));
    bad[bad.size() - 1] = char(bad.back() + 1);
    QTest::newRow("a record with a bad checksum, 3 bytes every 2 ms")
        << bad + hex("00") << 3 << 2 << 70 * 2;
}

void tst_LinkWorker::noiseOnlyDeviceIsGivenUp()
{
    QFETCH(QByteArray, noise);
    QFETCH(int, pieceSize);
    QFETCH(int, everyMs);
    QFETCH(int, slackMs);
    QTcpServer server;
    connectToServer(server);
    QTcpSocket *device = server.nextPendingConnection();
    QVERIFY(device);
    write({{itemFlag(VolCh3), VolCh3}, {itemFlag(MuteCh1), MuteCh1}});
    QByteArray arrived;
    QTRY_VERIFY((arrived += device->readAll()).size() >= VolCh3.size());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "checkout -2 - no answer to .* after 5 sends")));
    QList<QPair<qint64, QByteArray>> heard;
    Noise pieced{noise, pieceSize};
    // Far more pieces than the give-up takes; the loop ends with the link.
    pieces(device, pieced, 5 * (7 * 80 + slackMs) / everyMs * 2, everyMs, &heard);
    QVERIFY(!CommunicationThread::linkActive);
    QByteArray got;
    qint64 last = 0;
    for (const auto &h : heard) {
        const qint64 gap = h.first - last;
        QVERIFY2(gap >= 7 * 80 && gap <= 7 * 80 + slackMs,
                 qPrintable(QStringLiteral("%1 ms after the last send").arg(gap)));
        last = h.first;
        got += h.second;
    }
    QCOMPARE(got.toHex(), (VolCh3 + VolCh3 + VolCh3 + VolCh3 + HostLeaves).toHex());
    QCOMPARE(events->checkouts.last(), int(communication::CheckoutNoReply));
    QVERIFY(events->replies.isEmpty());
}

// Over USB a tick is one poll, whatever the report it reads: one that keeps the first bytes of a
// frame head waiting for the rest still counts, so the resend comes on the 7th.
void tst_LinkWorker::usbPollIsATickWhateverItBrings_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::newRow("padding") << padded(hex("00"));
    QTest::newRow("ending in F0") << QByteArray(63, '\0') + hex("F0");
    QTest::newRow("ending in F0 75 8F") << QByteArray(61, '\0') + hex("F0758F");
}

void tst_LinkWorker::usbPollIsATickWhateverItBrings()
{
    QFETCH(QByteArray, report);
    connectUsb();
    write({{itemFlag(VolCh3), VolCh3}, {itemFlag(MuteCh1), MuteCh1}});
    for (int t = 1; t < 7; ++t) {
        fakehid::pushReport(report);
        tick();
    }
    QCOMPARE(fakehid::writes().size(), 1);
    fakehid::pushReport(report);
    tick();
    QCOMPARE(describe(written()), describe({VolCh3, VolCh3}));
}

// The device answers one request twice. The copy's first bytes come in the same read as the
// answer, before the next request goes out; its rest comes with the next request's own answer.
// The copy is the one stray: the bytes it left waiting do not make the answer behind it stale.
void tst_LinkWorker::copySplitOverTwoAnswersIsOneStray_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QByteArray>("answer"); // as the device sends it, with what follows it
    QTest::addColumn<QByteArray>("reply");  // what ReadyRead carries for it
    QTest::addColumn<int>("into");          // bytes of the copy in the answer's read

    const QByteArray ack = padded(hex("F0758FF1"));
    const QByteArray packet4 = frame(hex("F10004") + ramp(56));
    const QByteArray packet5 = frame(hex("F10005") + ramp(56, 1));
    QTest::newRow("download acknowledgement, 1 byte of the copy")
        << hex("F0758FF1") << packet4 << packet5 << ack << hex("F1") << 1;
    QTest::newRow("download acknowledgement, 3 bytes of the copy")
        << hex("F0758FF1") << packet4 << packet5 << ack << hex("F1") << 3;
    // A data reply comes with one byte more.
    const QByteArray record = longReply(0xF3, ramp(1193, 5));
    QTest::newRow("mode record, 10 bytes of the copy")
        << hex("F0758FF3") << frame(hex("F301")) << frame(hex("F302")) << record + hex("00")
        << carried(record) << 10;
    QTest::newRow("mode record, all of the copy but its last byte")
        << hex("F0758FF3") << frame(hex("F301")) << frame(hex("F302")) << record + hex("00")
        << carried(record) << int(record.size()) - 1;
}

void tst_LinkWorker::copySplitOverTwoAnswersIsOneStray()
{
    QFETCH(QByteArray, flag);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, reply);
    QFETCH(int, into);
    QTcpServer server;
    connectToServer(server);
    QTcpSocket *device = server.nextPendingConnection();
    QVERIFY(device);
    write({{flag, first}, {flag, second}, {itemFlag(MuteCh1), MuteCh1}});
    QByteArray arrived;
    QTRY_VERIFY((arrived += device->readAll()).size() >= first.size());

    device->write(answer + answer.left(into));
    QVERIFY(device->waitForBytesWritten(5000));
    QCOMPARE(ticksUntilDeviceHas(device, second.size()).toHex(), second.toHex());
    QCOMPARE(events->replies.size(), 1);

    device->write(answer.mid(into) + answer);
    QVERIFY(device->waitForBytesWritten(5000));
    QCOMPARE(ticksUntilDeviceHas(device, MuteCh1.size()).toHex(), MuteCh1.toHex());
    QCOMPARE(events->replies, (QList<QByteArray>{reply, reply}));
    QCOMPARE(events->strays, QList<QByteArray>{reply});
}

// The host's good-bye waits for nothing the link still awaits: the device hears it before the
// link closes, and nothing that was queued goes out after it.
void tst_LinkWorker::leaveGoesOutAtOnce_data()
{
    QTest::addColumn<QString>("awaited");
    QTest::newRow("the answer to a frame in flight") << "answer";
    QTest::newRow("the answer to an extra copy") << "copy";
    QTest::newRow("a quiet moment") << "quiet";
}

void tst_LinkWorker::leaveGoesOutAtOnce()
{
    QFETCH(QString, awaited);
    const QByteArray volFlag = itemFlag(VolCh3);
    const QByteArray goodbyeFlag = hex("F0758F00");
    connectUsb();
    write({{volFlag, VolCh3}, {itemFlag(VolCh4), VolCh4}});
    if (awaited == "copy") {
        // Sent twice; the first answer came, the second is awaited before the next frame goes.
        tick(7);
        fakehid::pushReport(padded(volFlag));
        readAllPushed();
        tick(3);
        QCOMPARE(describe(written()), describe({VolCh3, VolCh3}));
    } else if (awaited == "quiet") {
        fakehid::pushReport(padded(volFlag));
        readAllPushed();
        fakehid::pushReport(padded(itemFlag(VolCh4)));
        readAllPushed();
        inWorker(worker, [this] { worker->awaitQuiet(5); });
    }
    const QList<QByteArray> before = written();
    inWorker(worker, [this, goodbyeFlag] { worker->Leave(goodbyeFlag, HostLeaves); });
    QCOMPARE(describe(written()), describe(before + QList<QByteArray>{HostLeaves}));

    // What the device still owed comes first, then its good-bye.
    if (awaited != "quiet")
        fakehid::pushReport(padded(volFlag));
    fakehid::pushReport(padded(goodbyeFlag));
    readAllPushed();
    QCOMPARE(events->replies.last(), hex("00"));
    QVERIFY(events->quiets.isEmpty());
    tick(20);
    QCOMPARE(describe(written()), describe(before + QList<QByteArray>{HostLeaves}));
}

void tst_LinkWorker::applicationQuitStopsWorker()
{
    connectUsb();
    QThread *thread = worker->thread();
    QVERIFY(thread->isRunning());
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    // The event loop's end closed the link and ended the thread, before any static data goes.
    QVERIFY(thread->isFinished());
    QVERIFY(!CommunicationThread::linkActive);
    QCOMPARE(fakehid::openHandles(), 0);
}

QTEST_GUILESS_MAIN(tst_LinkWorker)
#include "tst_linkworker.moc"
