// The program's own link worker and parameter model against the simulated amplifier, over the
// network link and over USB through the hidapi stand-in, with the simulator's faults switched on.
// The test plays the main window's part: one request, wait for its reply, the next request.
#include "alldata.h"
#include "communicationthread.h"
#include "crossoverlayout.h"
#include "simlink.h"
#include "simulator.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

using communication::CommunicationThread;

namespace {

constexpr int LinkUsb = communication::LinkUsb;
constexpr int LinkNet = communication::LinkNet;

// The whole-machine file: six blocks of F0 FA FF, the mode index and the mode record.
QByteArray machineFile(const QByteArray (&modes)[6])
{
    QByteArray out;
    for (int i = 0; i < 6; ++i)
        out += QByteArray::fromHex("f0faff") + char(i) + modes[i];
    return out;
}

} // namespace

class tst_SimLink : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir home;
    std::unique_ptr<SimLink> simLink;
    ampsim::Simulator *sim = nullptr;
    CommunicationThread *worker = nullptr;
    // Replies before this index have been looked at.
    int seen = 0;
    int linkType = LinkNet;

    bool usb() const { return linkType == LinkUsb; }

    void write(const QByteArray &flag, const QByteArray &frame) { simLink->write(flag, frame); }

    // The next reply with this code; null when none came in time. The limit only ends a test that
    // has already failed: a crowded machine may take its time.
    QByteArray await(int code, int timeoutMs = 60000)
    {
        QByteArray found;
        (void)QTest::qWaitFor(
            [&] {
                while (seen < simLink->replies().size()) {
                    const QByteArray r = simLink->replies().at(seen++);
                    if (std::uint8_t(r.at(0)) == code) {
                        found = r;
                        return true;
                    }
                    qWarning("unexpected reply %s", r.toHex(' ').constData());
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    QByteArray request(const QByteArray &flag, const QByteArray &frame, int code)
    {
        write(flag, frame);
        return await(code);
    }

    bool openLink(int type)
    {
        linkType = type;
        return simLink->open(type);
    }

    bool handshake()
    {
        const QByteArray answer =
            request(AllData::HandshakeAnswer(), AllData::GetFrame(AllData::CmdHandshake), 0xA6);
        if (answer != AllData::HandshakeAnswer())
            return false;
        return request(AllData::FrameFlag(0x7F), AllData::GetFrame(AllData::CmdHost, 127), 0x7F) ==
               QByteArray(1, char(0x7F));
    }

    // Full read as the main window does it on this link: 22 packets over USB, one record over the
    // network; `packets` chooses the other form.
    bool fullRead(bool packets)
    {
        QByteArray record;
        if (packets) {
            for (int k = 0; k < 22; ++k) {
                const QByteArray r =
                    request(AllData::FrameFlag(0xFC),
                            AllData::GetFrame(AllData::CmdReadPacket, -1, -1, k), 0xFC);
                if (r.size() < 4 || std::uint8_t(r.at(2)) != k)
                    return false;
                record += r.mid(3, std::uint8_t(r.at(1)) - 2);
            }
        } else {
            const QByteArray r =
                request(AllData::FrameFlag(0xF8), AllData::GetFrame(AllData::CmdReadAll), 0xF8);
            if (r.isEmpty())
                return false;
            record = r.mid(3);
        }
        return AllData::LoadDeviceData(record);
    }

    // One mode read out of the device, in packets over USB or whole over the network.
    QByteArray readMode(int mode, bool recall)
    {
        QByteArray record;
        AllData::ModeNo = mode;
        const int code = recall ? (usb() ? 0xFA : 0xF7) : (usb() ? 0xF2 : 0xF3);
        if (!usb()) {
            const QByteArray r = request(
                AllData::FrameFlag(code),
                AllData::GetFrame(recall ? AllData::CmdRecall : AllData::CmdModeRead), code);
            const int n = r.size() >= 3 ? std::uint8_t(r.at(1)) * 256 + std::uint8_t(r.at(2)) : 0;
            return r.mid(3, n - 1);
        }
        for (int k = 0; k <= 20; ++k) {
            const QByteArray r = request(
                AllData::FrameFlag(code),
                AllData::GetFrame(recall ? AllData::CmdRecallPacket : AllData::CmdModeReadPacket,
                                  mode, k),
                code);
            if (r.size() < 4 || std::uint8_t(r.at(2)) != k)
                return {};
            record += r.mid(3, std::uint8_t(r.at(1)) - 2);
        }
        return record;
    }

    void addLinks()
    {
        QTest::addColumn<int>("link");
        QTest::newRow("network") << LinkNet;
        QTest::newRow("usb") << LinkUsb;
    }

    // Connects over the row's link and performs the handshake.
    bool connectRow()
    {
        QFETCH(int, link);
        return openLink(link) && handshake();
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        // The link reads its address setting from the home directory; a run by hand must not
        // touch the developer's own.
        QVERIFY(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        worker = CommunicationThread::getInstance();
    }

    void init()
    {
        simLink = std::make_unique<SimLink>();
        sim = &simLink->sim();
        QVERIFY(sim->tcpPort() != 0);
        QVERIFY(sim->hidListening());
        AllData::LoadDefaults();
        AllData::Upgrading = false;
        seen = 0;
    }

    void cleanup()
    {
        AllData::Upgrading = false;
        simLink.reset();
        sim = nullptr;
    }

    void connectAndFullRead_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<bool>("packets");
        QTest::newRow("network, one record") << LinkNet << false;
        QTest::newRow("network, packets") << LinkNet << true;
        QTest::newRow("usb, packets") << LinkUsb << true;
        QTest::newRow("usb, one record") << LinkUsb << false;
    }
    void connectAndFullRead()
    {
        QFETCH(bool, packets);
        ampsim::DeviceState &dev = sim->state();
        dev.current.channels[2].vol = 33;
        dev.current.channels[7].freq[14] = 2000;
        dev.current.channels[5].delay = 960;
        dev.current.channels[0].highCutFreq = 1111;
        dev.current.freqMode = 1;
        dev.mainVol = 61;
        dev.pairLink = {1, 0, 2, 0};
        dev.route[3] = 0x25;
        dev.modeNo = 4;
        dev.gate = 12;
        AllData::EqModeFlag = 1;
        QVERIFY(connectRow());
        QVERIFY(fullRead(packets));
        // The model now holds what the device holds, read by the program's own parser.
        QCOMPARE(AllData::SaveModeData(), dev.current.encode());
        QCOMPARE(AllData::ChOUT[2].Vol, 33);
        QCOMPARE(AllData::ChOUT[5].Delay, 960);
        QCOMPARE(AllData::MainVol, 61);
        QCOMPARE(AllData::PairLink[2], 2);
        QCOMPARE(AllData::RouteMap[3][0], 1);
        QCOMPARE(AllData::RouteMap[3][2], 4);
        QCOMPARE(AllData::RouteMap[3][5], 32);
        QCOMPARE(AllData::ModeNo, 4);
        QCOMPARE(AllData::GateValue, 12);
        QCOMPARE(AllData::EqModeFlag, 0);
        // Every request was answered at its first send. (Over USB the one-record reply takes 20
        // reports at one per poll tick, longer than the program waits before it resends; the
        // program never asks for it over USB.)
        QFETCH(int, link);
        if (link != LinkUsb || packets)
            QCOMPARE(sim->counters().framesReceived, 2 + (packets ? 22 : 1));
    }

    void fullReadWithTheUpgradeTagInTheRecord_data() { addLinks(); }
    void fullReadWithTheUpgradeTagInTheRecord()
    {
        // CH1 band gains of +12, -6.3 and -2.5 dB are the bytes F0 39 5F of the upgrade tag.
        ampsim::Setting &current = sim->state().current;
        current.channels[0].gain[0] = 0xF0;
        current.channels[0].gain[1] = 0x39;
        current.channels[0].gain[2] = 0x5F;
        QVERIFY(connectRow());
        QVERIFY(fullRead(usb()));
        QCOMPARE(AllData::ChOUT[0].Gain[0], quint8(0xF0));
        QCOMPARE(AllData::ChOUT[0].Gain[1], quint8(0x39));
        QCOMPARE(AllData::ChOUT[0].Gain[2], quint8(0x5F));
        QCOMPARE(AllData::SaveModeData(), current.encode());
        QCOMPARE(simLink->upgradeRequests(), 0);
        QCOMPARE(simLink->checkouts(), QList<int>{communication::CheckoutConnected});
    }

    void editsReachTheDevice_data() { addLinks(); }
    void editsReachTheDevice()
    {
        QVERIFY(connectRow());
        // The frequency mode goes first, so the cut edits after it show on its crossovers.
        AllData::FreqModeFlag = 1;
        crossovers::write(AllData::ChOUT, 1);
        AllData::ChOUT[4].Vol = 17;
        AllData::ChOUT[6].Mute = 127;
        AllData::ChOUT[3].Gain[15] = 150;
        AllData::ChOUT[3].Freq[15] = 512;
        AllData::ChOUT[6].HCutFreq = 120;
        AllData::ChOUT[6].HCutSlope = 4;
        AllData::ChOUT[4].LCutFreq = 60;
        AllData::ChOUT[2].Delay = 480;
        AllData::ChOUT[7].Phase = 127;
        AllData::ChOUT[5].ByPass = 127;
        std::fill(std::begin(AllData::ChOUT[5].Staus), std::end(AllData::ChOUT[5].Staus), 127);
        AllData::MainVol = 70;
        AllData::GateValue = 40;
        AllData::PairLink[1] = 2;
        AllData::AllLink = 4;
        AllData::RouteMap[6][1] = 2;
        const struct
        {
            int type, ch, b, c, code;
        } edits[] = {
            {AllData::CmdFreqMode, 9, -1, -1, 4}, {AllData::CmdVol, 4, -1, -1, 4},
            {AllData::CmdMute, 6, -1, -1, 5},     {AllData::CmdBand, 3, 1, 15, 1},
            {AllData::CmdHCut, 6, 3, -1, 3},      {AllData::CmdLCut, 4, 2, -1, 2},
            {AllData::CmdDelay, 9, 6, -1, 6},     {AllData::CmdPhase, 7, -1, -1, 6},
            {AllData::CmdByPass, 5, -1, -1, 9},   {AllData::CmdMainVol, -1, -1, -1, 1},
            {AllData::CmdGate, 40, -1, -1, 7},    {AllData::CmdPairLink, 8, 1, -1, 2},
            {AllData::CmdAllLink, -1, -1, -1, 5}, {AllData::CmdRoute, 6, -1, -1, 5},
        };
        for (const auto &e : edits) {
            const QByteArray frame = AllData::GetFrame(e.type, e.ch, e.b, e.c);
            QVERIFY(!frame.isEmpty());
            write(AllData::FrameFlag(e.code), frame);
        }
        // Switching the links on copies on the device what the channel strips copy in the model:
        // CH4 over CH3, then CH4 over CH1..CH3, each keeping its phase and delay.
        AllData::CopyChannel(3, 2);
        for (int ch = 0; ch < 3; ++ch)
            AllData::CopyChannel(3, ch);
        const QByteArray expected = AllData::SaveModeData();
        AllData::LoadDefaults();
        QVERIFY(fullRead(usb()));
        QCOMPARE(AllData::SaveModeData(), expected);
        QCOMPARE(AllData::MainVol, 70);
        QCOMPARE(AllData::GateValue, 40);
        QCOMPARE(AllData::PairLink[1], 2);
        QCOMPARE(AllData::AllLink, 4);
        QCOMPARE(AllData::ChOUT[2].Gain[15], quint8(150));
        QCOMPARE(AllData::ChOUT[2].Delay, 480);
        QCOMPARE(AllData::ChOUT[6].HCutFreq, 120);
        QCOMPARE(AllData::RouteMap[6][1], 2);
        // Each edit was acknowledged by its item code at the first send: no resends.
        const int reads = usb() ? 22 : 1;
        QCOMPARE(sim->counters().framesReceived, 2 + int(std::size(edits)) + reads);
    }

    // The simulator answers in this thread, and the worker's ticks come from it too: however long
    // the machine keeps this thread from running, the link does not count that time against the
    // device. Longer than the five sends 7 ticks apart would last on the worker's own timer.
    void aStalledTestThreadCostsNoResend_data() { addLinks(); }
    void aStalledTestThreadCostsNoResend()
    {
        QVERIFY(connectRow());
        const int before = sim->counters().framesReceived;
        AllData::ChOUT[1].Vol = 17;
        write(AllData::FrameFlag(4), AllData::GetFrame(AllData::CmdVol, 1));
        QThread::msleep(3500);
        QVERIFY(simLink->settle());
        // The edit and the settling request, each sent once.
        QCOMPARE(sim->counters().framesReceived, before + 2);
        QCOMPARE(simLink->checkouts(), QList<int>{communication::CheckoutConnected});
        QCOMPARE(sim->state().current.channels[1].vol, 17);
    }

    void storeAndRecall_data() { addLinks(); }
    void storeAndRecall()
    {
        QVERIFY(connectRow());
        AllData::ChOUT[4].Vol = 11;
        write(AllData::FrameFlag(4), AllData::GetFrame(AllData::CmdVol, 4));
        QCOMPARE(request(AllData::FrameFlag(0xFB),
                         AllData::GetFrame(AllData::CmdModeStore, -1, -1, 3), 0xFB),
                 QByteArray(1, char(0xFB)));
        AllData::ChOUT[4].Vol = 22;
        write(AllData::FrameFlag(4), AllData::GetFrame(AllData::CmdVol, 4));
        const QByteArray stored = sim->state().modes[3].encode();
        QCOMPARE(std::uint8_t(stored.at(676)), std::uint8_t(11));

        const QByteArray record = readMode(3, true);
        QCOMPARE(record, stored);
        QVERIFY(AllData::LoadModeData(record));
        QCOMPARE(AllData::ChOUT[4].Vol, 11);
        // The recalled mode is the device's current setting and mode now.
        QVERIFY(fullRead(usb()));
        QCOMPARE(AllData::ChOUT[4].Vol, 11);
        QCOMPARE(AllData::ModeNo, 3);
    }

    void transfersRoundTrip_data() { addLinks(); }
    void transfersRoundTrip()
    {
        QVERIFY(connectRow());
        for (int m = 0; m < 6; ++m)
            sim->state().modes[m].channels[m].vol = std::uint8_t(10 + m);

        // Whole-machine export: six records, the file byte for byte what the device holds.
        QByteArray exported[6];
        for (int m = 0; m < 6; ++m)
            exported[m] = readMode(m, false);
        const QByteArray file = machineFile(exported);
        QCOMPARE(file.size(), 7182);
        for (int m = 0; m < 6; ++m)
            QCOMPARE(exported[m], sim->state().modes[m].encode());

        // Whole-machine import of a changed file: the device's modes become the file's.
        QByteArray imported[6];
        for (int m = 0; m < 6; ++m) {
            imported[m] = exported[m];
            imported[m][169 * 2] = char(40 + m); // CH3 volume
            imported[m][1192] = char(m % 2);     // frequency mode
            AllData::ModeData[m] = imported[m];
        }
        int packets = 0;
        for (int m = 0; m < 6; ++m) {
            for (int c = 0; !AllData::ModeData[m].isEmpty(); ++c, ++packets)
                QCOMPARE(request(AllData::FrameFlag(0xF1),
                                 AllData::GetFrame(AllData::CmdDownload, m, 2, c), 0xF1),
                         QByteArray(1, char(0xF1)));
        }
        QCOMPARE(packets, 132);
        for (int m = 0; m < 6; ++m)
            QCOMPARE(sim->state().modes[m].encode(), imported[m]);
        QCOMPARE(machineFile(imported).size(), 7182);

        // One-mode download: the record becomes the device's current setting.
        QByteArray one = imported[2];
        one[0] = char(3);
        AllData::PcData = one;
        for (int c = 0; !AllData::PcData.isEmpty(); ++c)
            QCOMPARE(request(AllData::FrameFlag(0xFD),
                             AllData::GetFrame(AllData::CmdDownload, -1, 1, c), 0xFD),
                     QByteArray(1, char(0xFD)));
        QCOMPARE(sim->state().current.encode(), one);
        AllData::LoadDefaults();
        QVERIFY(fullRead(usb()));
        QCOMPARE(AllData::SaveModeData(), one);
    }

    void factoryReset_data() { addLinks(); }
    void factoryReset()
    {
        QVERIFY(connectRow());
        const QByteArray defaults = AllData::SaveModeData();
        AllData::ChOUT[0].Vol = 3;
        AllData::GateValue = 9;
        write(AllData::FrameFlag(4), AllData::GetFrame(AllData::CmdVol, 0));
        write(AllData::FrameFlag(7), AllData::GetFrame(AllData::CmdGate, 9));
        QCOMPARE(request(AllData::FrameFlag(0xFB),
                         AllData::GetFrame(AllData::CmdModeStore, -1, -1, 0), 0xFB),
                 QByteArray(1, char(0xFB)));
        QCOMPARE(
            request(AllData::FrameFlag(0xF9), AllData::GetFrame(AllData::CmdFactoryReset), 0xF9),
            QByteArray(1, char(0xF9)));
        QVERIFY(fullRead(usb()));
        QCOMPARE(AllData::SaveModeData(), defaults);
        QCOMPARE(AllData::GateValue, 0);
        QVERIFY(sim->state() == ampsim::DeviceState::factory());
    }

    void faultsThroughTheLink_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<QString>("fault");
        for (const int type : {LinkNet, LinkUsb}) {
            const char *name = type == LinkNet ? "network" : "usb";
            for (const char *fault : {"garbage", "bad checksums", "answer on 2nd send", "latency"})
                QTest::addRow("%s, %s", name, fault) << type << QString::fromLatin1(fault);
        }
        QTest::newRow("network, split in pieces of 50") << LinkNet << QStringLiteral("split 50");
        QTest::newRow("network, split in pieces of 20") << LinkNet << QStringLiteral("split 20");
    }
    void faultsThroughTheLink()
    {
        QFETCH(int, link);
        QFETCH(QString, fault);
        ampsim::Faults &f = sim->faults();
        if (fault == QLatin1String("garbage")) {
            f.garbageBytes = 37;
        } else if (fault == QLatin1String("bad checksums")) {
            f.badChecksumReplies = 2; // dropped by the link, which resends
        } else if (fault == QLatin1String("answer on 2nd send")) {
            // Each frame waits for its resend, 17 ticks for a record packet: the handshake, the
            // host announcement and the first packet go that way, the rest of the read at once.
            f.answerOnSend = 2;
            connect(sim, &ampsim::Simulator::frameReceived, this, [sim = sim] {
                if (sim->counters().framesReceived >= 6)
                    sim->faults().answerOnSend = 1;
            });
        } else if (fault == QLatin1String("latency")) {
            f.latencyMs = link == LinkUsb ? 200 : 150;
        } else if (fault == QLatin1String("split 50")) {
            f.splitBytes = 50; // not on report bounds; the whole record within its time-out
        } else if (fault == QLatin1String("split 20")) {
            // The record trickles in over some sixty reads, far more than the 17 ticks a silent
            // device is given: bytes that keep coming are no silence, nothing is asked twice.
            f.splitBytes = 20;
            f.splitPauseMs = 5;
        }
        sim->state().gate = 33;
        sim->state().mainVol = 33;
        QVERIFY(openLink(link));
        QVERIFY(handshake());
        QVERIFY(fullRead(usb()));
        QCOMPARE(AllData::GateValue, 33);
        QCOMPARE(AllData::MainVol, 33);
        QCOMPARE(AllData::SaveModeData(), sim->state().current.encode());
        if (fault == QLatin1String("answer on 2nd send"))
            QCOMPARE(sim->counters().framesIgnored, 3);
        if (fault.startsWith(QLatin1String("split")))
            QCOMPARE(simLink->frames().count(AllData::GetFrame(AllData::CmdReadAll)), 1);
        // Nothing was given up on the way.
        QCOMPARE(simLink->checkouts(), QList<int>{communication::CheckoutConnected});
    }

    void unansweredHandshakeIsGivenUp_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<bool>("silent");
        QTest::newRow("network, silent device") << LinkNet << true;
        QTest::newRow("usb, wrong handshake answer") << LinkUsb << false;
    }
    void unansweredHandshakeIsGivenUp()
    {
        QFETCH(int, link);
        QFETCH(bool, silent);
        sim->faults().silent = silent;
        sim->faults().wrongHandshake = !silent;
        QVERIFY(openLink(link));
        QElapsedTimer clock;
        clock.start();
        write(AllData::HandshakeAnswer(), AllData::GetFrame(AllData::CmdHandshake));
        QTRY_COMPARE_WITH_TIMEOUT(simLink->checkouts().size(), 2, 60000);
        QCOMPARE(simLink->checkouts().last(), int(communication::CheckoutNoReply));
        // Five sends 7 ticks apart: a tick is 80 ms over USB, and over the network each tick
        // waits up to 80 ms for the silent device. A busy machine only makes it later.
        QVERIFY2(clock.elapsed() > 2000, QByteArray::number(clock.elapsed()));
        QVERIFY(!CommunicationThread::linkActive);
        // Five handshake requests, then the host-leaves frame.
        QTRY_COMPARE(sim->counters().framesReceived, 6);
        QCOMPARE(simLink->frames().last(), AllData::GetFrame(AllData::CmdHost, 0));
        if (silent)
            QVERIFY(simLink->replies().isEmpty());
    }

    void firmwareUpgrade_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("dropAtBlock");
        QTest::addColumn<int>("dropMs");
        QTest::addColumn<int>("acks"); // firmware acknowledgements, the end's included
        // Not a whole number of blocks: the last block is short. Blocks of 18, 18 and 17 packets,
        // then the end frame.
        QTest::newRow("plain") << 3000 << -1 << 0 << 18 + 18 + 17 + 1;
        QTest::newRow("USB drops at block 1") << 3000 << 1 << 400 << 18 + 18 + 17 + 1;
        // Six whole blocks and one of six packets; the rest of the image goes at the reopened
        // link's faster pace.
        QTest::newRow("USB drops for 800 ms at block 3") << 6444 << 3 << 800 << 6 * 18 + 6 + 1;
    }
    void firmwareUpgrade()
    {
        QFETCH(int, size);
        QFETCH(int, dropAtBlock);
        QFETCH(int, dropMs);
        QFETCH(int, acks);
        QByteArray img;
        for (int i = 0; i < size; ++i)
            img.append(char((i * 31 + i / 7) % 251));
        sim->faults().usbDropAtBlock = dropAtBlock;
        sim->faults().usbDropMs = dropMs;
        QVERIFY(openLink(LinkUsb));
        QVERIFY(handshake());

        // The main window's part, connected for this test only: the connections end with
        // `scope` on every way out, also when a check fails half-way.
        bool endSent = false;
        QObject scope;
        // What the main window does on a lost link during the upgrade: close, reopen after
        // 1500 ms, clear the flag.
        connect(worker, &CommunicationThread::CommunicationCheckout, &scope, [](int code) {
            if (code != communication::CheckoutLinkLost || !AllData::Upgrading)
                return;
            CommunicationThread::queue(&CommunicationThread::Close);
            QTimer::singleShot(1500, CommunicationThread::getInstance(),
                               [] { CommunicationThread::queue(&CommunicationThread::reStart); });
            AllData::Upgrading = false;
        });
        connect(worker, &CommunicationThread::updataFile, &scope, [&] {
            if (AllData::UpgradeImage.isEmpty() && AllData::UpgradeBlock.isEmpty()) {
                if (endSent)
                    return;
                endSent = true;
                write(AllData::UpgradeFlag(0xFF), AllData::GetFrame(AllData::CmdUpgradeEnd));
                return;
            }
            ++AllData::UpgradePacketNo;
            const QByteArray frame = AllData::GetFrame(AllData::CmdUpgradePacket);
            write(AllData::UpgradeFlag(AllData::UpgradeBlockNo), frame);
        });
        // What the device got and said, in the order it happened there.
        QList<QPair<bool, QByteArray>> wire; // true: a frame from the host
        connect(sim, &ampsim::Simulator::frameReceived, &scope, [&wire](const QByteArray &f) {
            wire.append({true, f});
        });
        connect(sim, &ampsim::Simulator::replySent, &scope, [&wire](const QByteArray &r) {
            wire.append({false, r});
        });

        AllData::UpgradeImage = img;
        AllData::UpgradeBlockNo = 0;
        AllData::UpgradePacketNo = 0;
        AllData::UpgradeSent = 0;
        AllData::UpgradeBlock.clear();
        QCOMPARE(
            request(AllData::FrameFlag(0xFE), AllData::GetFrame(AllData::CmdUpgradeStart), 0xFE),
            QByteArray(1, char(0xFE)));
        AllData::Upgrading = true;
        AllData::UpgradeBlock = AllData::UpgradeImage.left(1024);
        AllData::UpgradeImage.remove(0, 1024);
        write(AllData::UpgradeFlag(AllData::UpgradeBlockNo),
              AllData::GetFrame(AllData::CmdUpgradePacket));

        QSignalSpy finished(sim, &ampsim::Simulator::firmwareFinished);
        QVERIFY(finished.wait(120000));
        QCOMPARE(sim->counters().usbDrops, dropAtBlock >= 0 ? 1 : 0);
        QCOMPARE(simLink->checkouts().contains(int(communication::CheckoutLinkLost)),
                 dropAtBlock >= 0);
        QVERIFY(!simLink->checkouts().contains(int(communication::CheckoutNoReply)));
        QCOMPARE(sim->firmwareImage(), img);
        QCOMPARE(sim->firmwareChecksum(),
                 QCryptographicHash::hash(img, QCryptographicHash::Sha256));
        QTRY_COMPARE(simLink->upgradeRequests(), acks);

        // No packet went out before the device had acknowledged the one before it, also across
        // the drop: the packet the device went away with is sent again, not the one after it. An
        // acknowledgement names only its block, so one that is early could be taken for the
        // answer to a packet the device never got.
        const QByteArray upgradeTag = QByteArray::fromHex("f0395f");
        const auto answerTo = [&](const QByteArray &frame) {
            if (frame == AllData::GetFrame(AllData::CmdUpgradeEnd))
                return upgradeTag + char(0xFF);
            if (frame == AllData::GetFrame(AllData::CmdUpgradeStart))
                return QByteArray::fromHex("f0758ffe");
            return upgradeTag + frame.at(4);
        };
        QByteArray inFlight;
        bool answered = true;
        int packets = 0;
        for (const auto &[fromHost, bytes] : std::as_const(wire)) {
            if (!fromHost) {
                if (!inFlight.isEmpty() && bytes.left(4) == answerTo(inFlight))
                    answered = true;
                continue;
            }
            if (bytes == inFlight)
                continue; // the one in flight again
            QVERIFY2(answered, qPrintable(QStringLiteral("%1 went out before %2 was answered")
                                              .arg(QString::fromLatin1(bytes.toHex(' ')),
                                                   QString::fromLatin1(inFlight.toHex(' ')))));
            inFlight = bytes;
            answered = false;
            ++packets;
        }
        // The start, every packet and the end.
        QCOMPARE(packets, 1 + acks);
    }
};

QTEST_GUILESS_MAIN(tst_SimLink)
#include "tst_simlink.moc"
