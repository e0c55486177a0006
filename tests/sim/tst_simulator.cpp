// The simulated amplifier through raw links: TCP sockets and the hidapi stand-in, with the
// host's side of the protocol written here from the protocol description.
#include "amplifier.h"
#include "framereader.h"
#include "protocol.h"
#include "simhost.h"
#include "simulator.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>

#include <memory>
#include <vector>

using namespace simtest;

namespace {

constexpr int ModeRecordSize = 1193;
constexpr int DeviceRecordSize = 1211;
constexpr int StatusSize = 4;
const QByteArray HandshakeRequest = QByteArray::fromHex("a55a");
const QByteArray HandshakeAnswer = QByteArray::fromHex("a6564c");

QByteArray status(int code)
{
    return QByteArray::fromHex("f0758f") + char(code) + QByteArray(60, '\0');
}

QByteArray upgradeAck(int block)
{
    return QByteArray::fromHex("f0395f") + char(block) + QByteArray(60, '\0');
}

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

QByteArray image(int size)
{
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out.append(char((i * 7 + i / 256) & 0xFF));
    return out;
}

// The firmware packets a host sends for an image: blocks of 1024 bytes in packets of 57.
struct FirmwarePacket
{
    int block;
    int packet;
    QByteArray frame;
};

QList<FirmwarePacket> firmwarePackets(const QByteArray &img)
{
    QList<FirmwarePacket> out;
    for (int block = 0; block * 1024 < img.size(); ++block) {
        const QByteArray chunk = img.mid(block * 1024, 1024);
        for (int k = 0; k * 57 < chunk.size(); ++k)
            out.append(
                {block, k, frame(char(block) + QByteArray(1, char(k)) + chunk.mid(k * 57, 57))});
    }
    return out;
}

} // namespace

class tst_Simulator : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Host> host(const QString &link)
    {
        if (link == QLatin1String("usb"))
            return std::make_unique<UsbHost>();
        return std::make_unique<TcpHost>(sim->tcpPort());
    }
    void addLinks()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("tcp") << QStringLiteral("tcp");
        QTest::newRow("usb") << QStringLiteral("usb");
    }
    // Frames that reach the device before it reads any of them, so it handles them in one go:
    // one write over TCP, reports written back to back over USB.
    static void sendTogether(Host &h, const QList<QByteArray> &frames)
    {
        if (dynamic_cast<TcpHost *>(&h)) {
            h.send(frames.join());
            return;
        }
        for (const QByteArray &f : frames)
            h.send(f);
    }
    QByteArray factoryRecord;

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ampsim::Simulator> sim;
    QString socketPath;

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ampsim-XXXXXX"));
        QVERIFY(dir->isValid());
        socketPath = dir->filePath(QStringLiteral("hid.sock"));
        qputenv("VELTRA_HID_SOCKET", QFile::encodeName(socketPath));
        sim = std::make_unique<ampsim::Simulator>();
        QVERIFY(sim->listenTcp());
        QVERIFY(sim->listenHid(socketPath));
    }
    void cleanup()
    {
        sim.reset();
        dir.reset();
    }

    void handshake_data() { addLinks(); }
    void handshake()
    {
        QFETCH(QString, link);
        auto h = host(link);
        QCOMPARE(h->exchange(HandshakeRequest, 3), HandshakeAnswer + QByteArray(61, '\0'));
        // No handshake is needed before other requests, and the host announcement echoes.
        QCOMPARE(h->exchange(frame({0xFF, 0x7F}), StatusSize), status(0x7F));
        QCOMPARE(h->exchange(frame({0xFF, 0x00}), StatusSize), status(0x00));
    }

    void factoryRecordMatchesDefaults()
    {
        TcpHost h(sim->tcpPort());
        const QByteArray rec = h.readAllWhole();
        QCOMPARE(rec.size(), DeviceRecordSize);
        // CH1: volume 50, not muted, EQ on, 31 gains of 0 dB, 31 Qs of 0.3, 20, 25, 31 Hz...
        QCOMPARE(rec.left(3), bytes({0x32, 0, 0}));
        QCOMPARE(rec.mid(3, 31), QByteArray(31, char(0x78)));
        QCOMPARE(rec.mid(34, 31), QByteArray(31, char(0x03)));
        QCOMPARE(rec.mid(65, 6), bytes({0, 0, 0, 5, 0, 0x0B}));
        // ...and at its end the filters (20 Hz / 20 kHz Linkwitz, off), phase and delay.
        QCOMPARE(rec.mid(158, 11), bytes({0, 0, 3, 0, 0x0B, 0x27, 3, 0, 0, 0, 0}));
        // CH5 cuts at 500 Hz, CH8 at 100 Hz with -24 dB/Oct; frequency mode full-range.
        QCOMPARE(rec.mid(676 + 162, 4), bytes({0x01, 0x31, 3, 3}));
        QCOMPARE(rec.mid(1185, 8), bytes({0, 0x50, 3, 3, 0, 0, 0, 0}));
        // Device values: master 50, unmuted, no links, no routing, mode 0, gate off.
        QCOMPARE(rec.mid(1193), bytes({0x32, 0}) + QByteArray(16, '\0'));
    }

    void fullReadForms_data() { addLinks(); }
    void fullReadForms()
    {
        QFETCH(QString, link);
        auto h = host(link);
        sim->state().current.channels[2].vol = 7;
        sim->state().gate = 9;
        const QByteArray packets = h->readAllPackets();
        const QByteArray whole = h->readAllWhole();
        QCOMPARE(packets.size(), DeviceRecordSize);
        QCOMPARE(whole, packets);
        QCOMPARE(whole.at(338), char(7));
        QCOMPARE(whole.at(1210), char(9));
    }

    void packetLayout()
    {
        // Full-read packets carry 56 bytes (the last 35) and fit one report each; mode packets
        // carry 57 bytes (the last 53), which with the filler byte takes two reports.
        UsbHost h;
        QVERIFY(h.open());
        struct
        {
            QByteArray request;
            int code, index, dataSize, reports;
        } rows[] = {
            {frame({0xFC, 0}), 0xFC, 0, 56, 1},
            {frame({0xFC, 21}), 0xFC, 21, 35, 1},
            {frame({0xF2, 0, 0}), 0xF2, 0, 57, 2},
            {frame({0xF2, 0, 20}), 0xF2, 20, 53, 1},
        };
        for (const auto &row : rows) {
            h.send(row.request);
            QByteArray reply = h.receive(64 * row.reports);
            reply += h.collect(60);
            QCOMPARE(reply.size(), 64 * row.reports);
            const QByteArray data = packetData(reply, row.code, row.index);
            QCOMPARE(data.size(), row.dataSize);
            // Zero filler after the reply's sum byte.
            QCOMPARE(reply.mid(7 + row.dataSize),
                     QByteArray(reply.size() - 7 - row.dataSize, '\0'));
        }
        QCOMPARE(h.collect(100), QByteArray()); // nothing more than the padded replies
        // Indexes past the record are not answered.
        h.send(frame({0xFC, 22}));
        h.send(frame({0xF2, 0, 21}));
        h.send(frame({0xF2, 6, 0}));
        QCOMPARE(h.collect(150), QByteArray());
    }

    void edits_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("ack");
        QTest::addColumn<int>("offset"); // in the device record
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("volume CH3") << bytes({2, 4, 0x20}) << 4 << 338 << bytes({0x20});
        QTest::newRow("mute CH1") << bytes({0, 5, 0x7F}) << 5 << 1 << bytes({0x7F});
        QTest::newRow("bypass CH2") << bytes({1, 9, 0x7F}) << 9 << 171 << bytes({0x7F});
        QTest::newRow("band 16 CH1 gain")
            << bytes({0, 1, 15, 0x0A, 0x96, 0x02, 0x01, 0x7F}) << 1 << 3 + 15 << bytes({0x96});
        QTest::newRow("band 16 CH1 Q")
            << bytes({0, 1, 15, 0x0A, 0x96, 0x02, 0x01, 0x7F}) << 1 << 34 + 15 << bytes({0x0A});
        QTest::newRow("band 16 CH1 freq") << bytes({0, 1, 15, 0x0A, 0x96, 0x02, 0x01, 0x7F}) << 1
                                          << 65 + 30 << bytes({0x02, 0x01});
        QTest::newRow("band 16 CH1 state")
            << bytes({0, 1, 15, 0x0A, 0x96, 0x02, 0x01, 0x7F}) << 1 << 127 + 15 << bytes({0x7F});
        QTest::newRow("band 15 CH8") << bytes({7, 1, 14, 0x20, 0x10, 0x00, 0x90, 0x00}) << 1
                                     << 1103 + 3 + 14 << bytes({0x10});
        QTest::newRow("low cut CH2")
            << bytes({1, 2, 0x00, 0x64, 1, 2}) << 2 << 169 + 158 << bytes({0x00, 0x64, 1, 2});
        QTest::newRow("high cut CH7")
            << bytes({6, 3, 0x01, 0x00, 2, 4}) << 3 << 1014 + 82 << bytes({0x01, 0x00, 2, 4});
        QTest::newRow("phase CH4") << bytes({3, 6, 0x7F}) << 6 << 507 + 166 << bytes({0x7F});
        QByteArray delays = bytes({9, 6});
        for (int ch = 0; ch < 8; ++ch)
            delays += bytes({ch == 7 ? 3 : 0, ch == 7 ? 0xC0 : ch * 10});
        QTest::newRow("delay CH2") << delays << 6 << 169 + 167 << bytes({0, 10});
        QTest::newRow("delay CH8") << delays << 6 << 1103 + 87 << bytes({0x03, 0xC0});
        QTest::newRow("EQ reset CH1") << bytes({0, 8, 0x7F}) << 8 << 34 << QByteArray(31, char(43));
        QTest::newRow("EQ reset CH7")
            << bytes({6, 8, 0x7F}) << 8 << 1014 + 18 << QByteArray(15, char(43));
        QTest::newRow("frequency mode") << bytes({9, 4, 1}) << 4 << 1192 << bytes({1});
        QTest::newRow("master volume") << bytes({9, 1, 0x28}) << 1 << 1193 << bytes({0x28});
        QTest::newRow("master mute") << bytes({9, 2, 0x7F}) << 2 << 1194 << bytes({0x7F});
        QTest::newRow("pair link 3") << bytes({8, 3, 2}) << 3 << 1197 << bytes({2});
        QTest::newRow("whole-car link") << bytes({8, 5, 3}) << 5 << 1199 << bytes({3});
        QTest::newRow("routing CH6") << bytes({9, 5, 5, 0x25}) << 5 << 1205 << bytes({0x25});
        QTest::newRow("gate") << bytes({9, 7, 0x47}) << 7 << 1210 << bytes({0x47});
        QTest::newRow("EQ mode") << bytes({9, 3, 1}) << 3 << -1 << QByteArray();
    }
    void edits()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, ack);
        QFETCH(int, offset);
        QFETCH(QByteArray, expected);
        TcpHost h(sim->tcpPort());
        const QByteArray before = h.readAllWhole();
        QCOMPARE(h.exchange(frame(payload), StatusSize), status(ack));
        const QByteArray after = h.readAllWhole();
        QCOMPARE(after.size(), DeviceRecordSize);
        if (offset >= 0) {
            QCOMPARE(after.mid(offset, expected.size()), expected);
            QVERIFY(before.mid(offset, expected.size()) != expected);
        }
        if (payload == bytes({9, 3, 1}))
            QCOMPARE(sim->state().eqMode, std::uint8_t(1));
    }

    void editsNotUnderstood_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("unknown item") << bytes({0, 0x0A, 1});
        QTest::newRow("band index past CH7's bands") << bytes({6, 1, 15, 3, 0x78, 0, 0, 0});
        QTest::newRow("band frame too short") << bytes({0, 1, 3, 3, 0x78});
        QTest::newRow("routing of output 9") << bytes({9, 5, 9, 1});
        QTest::newRow("store into mode 7") << bytes({0xFB, 6});
        QTest::newRow("unknown command") << bytes({0xF5, 1});
    }
    void editsNotUnderstood()
    {
        QFETCH(QByteArray, payload);
        TcpHost h(sim->tcpPort());
        const ampsim::DeviceState before = sim->state();
        h.send(frame(payload));
        QCOMPARE(h.collect(150), QByteArray());
        QVERIFY(sim->state() == before);
        QCOMPARE(sim->counters().framesIgnored, 1);
    }

    void badSumIsIgnored()
    {
        TcpHost h(sim->tcpPort());
        QByteArray bad = frame({2, 4, 0x20});
        bad[bad.size() - 1] = char(bad.back() + 1);
        h.send(bad);
        QCOMPARE(h.collect(150), QByteArray());
        QCOMPARE(sim->state().current.channels[2].vol, std::uint8_t(50));
        QCOMPARE(sim->counters().framesBadChecksum, 1);
        // Junk before a frame in the stream does not hide the frame.
        QCOMPARE(h.exchange(bytes({0x12, 0xF0, 0x75}) + frame({2, 4, 0x20}), StatusSize),
                 status(4));
        QCOMPARE(sim->state().current.channels[2].vol, std::uint8_t(0x20));
    }

    void storeAndRecall_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("packets");
        QTest::newRow("tcp whole") << QStringLiteral("tcp") << false;
        QTest::newRow("tcp packets") << QStringLiteral("tcp") << true;
        QTest::newRow("usb packets") << QStringLiteral("usb") << true;
        QTest::newRow("usb whole") << QStringLiteral("usb") << false;
    }
    void storeAndRecall()
    {
        QFETCH(QString, link);
        QFETCH(bool, packets);
        auto h = host(link);
        QCOMPARE(h->exchange(frame({0, 4, 10}), StatusSize), status(4));
        QCOMPARE(h->exchange(frame({0xFB, 2}), StatusSize), status(0xFB));
        QCOMPARE(h->exchange(frame({0, 4, 20}), StatusSize), status(4));
        const QByteArray stored = h->readAllWhole().left(ModeRecordSize);
        QCOMPARE(stored.at(0), char(20));

        QByteArray record;
        if (packets) {
            for (int k = 0; k < 21; ++k) {
                const QByteArray data =
                    packetData(h->exchange(frame({0xFA, 2, k}), k < 20 ? 64 : 60), 0xFA, k);
                QCOMPARE(data.size(), k < 20 ? 57 : 53);
                record += data;
            }
        } else {
            record = recordData(h->exchange(frame({0xF7, 2}), 6 + ModeRecordSize + 1), 0xF7);
        }
        QCOMPARE(record.size(), ModeRecordSize);
        QCOMPARE(record.at(0), char(10));
        QCOMPARE(record.mid(1), stored.mid(1));
        // The recalled mode is now the current setting and the current mode number.
        const QByteArray now = h->readAllWhole();
        QCOMPARE(now.left(ModeRecordSize), record);
        QCOMPARE(now.at(1209), char(2));
    }

    void exportDoesNotChangeCurrent()
    {
        UsbHost h;
        sim->state().modes[3].channels[5].phase = 0x7F;
        QByteArray packets;
        for (int k = 0; k < 21; ++k)
            packets += packetData(h.exchange(frame({0xF2, 3, k}), k < 20 ? 64 : 60), 0xF2, k);
        // The whole-mode read travels in the host's seven-byte form: head, 04, F3, mode, sum.
        const QByteArray whole =
            recordData(h.exchange(QByteArray::fromHex("f0758f04f303f6"), 1200), 0xF3);
        QCOMPARE(packets.size(), ModeRecordSize);
        QCOMPARE(whole, packets);
        QCOMPARE(whole.at(845 + 166), char(0x7F));
        QCOMPARE(sim->state().current.channels[5].phase, std::uint8_t(0));
        QCOMPARE(sim->state().modeNo, std::uint8_t(0));
    }

    void download_data() { addLinks(); }
    void download()
    {
        QFETCH(QString, link);
        auto h = host(link);
        QByteArray record = h->readAllWhole().left(ModeRecordSize);
        record[0] = char(33);           // CH1 volume
        record[1192] = char(1);         // three-way
        record[1103 + 87] = char(0x02); // CH8 delay high byte
        // An earlier download that stopped after its first packet: the new one starts afresh.
        QByteArray earlier(57, char(0x44));
        QCOMPARE(h->exchange(frame(bytes({0xFD, 0}) + earlier), StatusSize), status(0xFD));
        for (int c = 0; c * 57 < ModeRecordSize; ++c) {
            const QByteArray packet = frame(bytes({0xFD, c}) + record.mid(c * 57, 57));
            QCOMPARE(h->exchange(packet, StatusSize), status(0xFD));
            if (c == 5) // a resend whose acknowledgement went missing
                QCOMPARE(h->exchange(packet, StatusSize), status(0xFD));
            if (c < 20)
                QCOMPARE(sim->state().current.channels[0].vol, std::uint8_t(50));
        }
        QCOMPARE(h->readAllWhole().left(ModeRecordSize), record);
        // A packet out of sequence is not answered.
        h->send(frame(bytes({0xFD, 3}) + record.left(57)));
        QCOMPARE(h->collect(150), QByteArray());
    }

    void importIntoMode()
    {
        TcpHost h(sim->tcpPort());
        QByteArray record = h.readAllWhole().left(ModeRecordSize);
        record[338] = char(44);
        int packets = 0;
        for (int c = 0; c * 56 < ModeRecordSize; ++c, ++packets)
            QCOMPARE(h.exchange(frame(bytes({0xF1, 4, c}) + record.mid(c * 56, 56)), StatusSize),
                     status(0xF1));
        QCOMPARE(packets, 22);
        QCOMPARE(recordData(h.exchange(QByteArray::fromHex("f0758f04f304f7"), 1200), 0xF3), record);
        QCOMPARE(sim->state().current.channels[2].vol, std::uint8_t(50));
        QCOMPARE(sim->state().modes[3].channels[2].vol, std::uint8_t(50));
    }

    void factoryReset()
    {
        TcpHost h(sim->tcpPort());
        const QByteArray factory = h.readAllWhole();
        QCOMPARE(h.exchange(frame({9, 1, 5}), StatusSize), status(1));
        QCOMPARE(h.exchange(frame({0xFB, 5}), StatusSize), status(0xFB));
        QCOMPARE(h.exchange(frame({0xF7, 5}), 1200).size(), 1216);
        QCOMPARE(h.exchange(frame({0xF9, 0x7F}), StatusSize), status(0xF9));
        QCOMPARE(h.readAllWhole(), factory);
        QVERIFY(sim->state() == ampsim::DeviceState::factory());
    }

    void firmware()
    {
        UsbHost h;
        QVERIFY(h.open());
        QSignalSpy finished(sim.get(), &ampsim::Simulator::firmwareFinished);
        const QByteArray img = image(2048);
        QCOMPARE(h.exchange(frame({0xFE, 0x7F}), StatusSize), status(0xFE));
        const QList<FirmwarePacket> packets = firmwarePackets(img);
        QCOMPARE(packets.size(), 36);
        for (const FirmwarePacket &p : packets) {
            QCOMPARE(h.exchange(p.frame, 4), upgradeAck(p.block));
            if (p.block == 1 && p.packet == 4) // resent after a lost acknowledgement
                QCOMPARE(h.exchange(p.frame, 4), upgradeAck(1));
        }
        QVERIFY(sim->upgrading());
        QCOMPARE(h.exchange(QByteArray::fromHex("f0758f0000"), 4), upgradeAck(0xFF));
        // A resent end frame (its acknowledgement lost) is answered again, and counted once.
        QCOMPARE(h.exchange(QByteArray::fromHex("f0758f0000"), 4), upgradeAck(0xFF));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(sim->firmwareBytesReceived(), 2048);
        QCOMPARE(sim->firmwareImage(), img);
        QCOMPARE(sim->firmwareChecksum(),
                 QCryptographicHash::hash(img, QCryptographicHash::Sha256));
        // Out of upgrade mode, frames are commands again.
        QCOMPARE(h.exchange(frame({0xFF, 0x7F}), StatusSize), status(0x7F));
    }

    // Firmware packets against the device's sequence check: after `sent` packets of the image,
    // taken in order, `probe` gets `answer` (none when empty). `then` follows right behind it and
    // gets `thenAnswer`, which shows that nothing answered the probe when nothing should. `held`
    // is the image the device holds after both.
    void firmwareSequence_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("img");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QByteArray>("probe");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("then");
        QTest::addColumn<QByteArray>("thenAnswer");
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<bool>("upgrading");
        QTest::addColumn<bool>("complete");
        const QByteArray two = image(2048);         // two whole blocks
        const QByteArray shortImage = image(300);   // five packets of 57 bytes and one of 15
        const QByteArray wholePackets = image(570); // ten packets of 57, short of a block
        const QList<FirmwarePacket> p = firmwarePackets(two);
        const QByteArray full(57, char(0x3C));
        const QByteArray none;
        const QByteArray end = QByteArray::fromHex("f0758f0000");
        const QByteArray endAck = upgradeAck(0xFF);
        const QByteArray cut = frame({0, 3, 0x03, 0xE8, 1, 3}); // CH1's high cut at 1000 Hz
        // The program upgrades over USB.
        const auto row = [](const char *name) -> QTestData & {
            return QTest::newRow(name) << QStringLiteral("usb");
        };

        row("next in the block") << two << 5 << p[5].frame << upgradeAck(0) << p[6].frame
                                 << upgradeAck(0) << two.left(7 * 57) << true << false;
        row("the packet taken last again") << two << 5 << p[4].frame << upgradeAck(0) << p[5].frame
                                           << upgradeAck(0) << two.left(6 * 57) << true << false;
        row("an earlier packet again") << two << 5 << p[3].frame << none << p[5].frame
                                       << upgradeAck(0) << two.left(6 * 57) << true << false;
        row("one skipped in the block") << two << 5 << p[6].frame << none << p[5].frame
                                        << upgradeAck(0) << two.left(6 * 57) << true << false;
        row("packet 1 first") << two << 0 << p[1].frame << none << p[0].frame << upgradeAck(0)
                              << two.left(57) << true << false;
        row("next block before the last packet")
            << two << 17 << p[18].frame << none << p[17].frame << upgradeAck(0) << two.left(1024)
            << true << false;
        row("next block after a whole block")
            << two << 18 << p[18].frame << upgradeAck(1) << p[19].frame << upgradeAck(1)
            << two.left(1024 + 2 * 57) << true << false;
        row("a block skipped") << two << 18 << frame(bytes({2, 0}) + full) << none << p[18].frame
                               << upgradeAck(1) << two.left(1024 + 57) << true << false;
        row("a full packet past the end of the block")
            << two << 17 << frame(bytes({0, 17}) + full) << none << p[17].frame << upgradeAck(0)
            << two.left(1024) << true << false;
        // Only over the network: a USB report holds no more than 57 data bytes.
        QTest::newRow("more than a packet's data")
            << QStringLiteral("tcp") << two << 5 << frame(bytes({0, 5}) + full + char(0x3C)) << none
            << p[5].frame << upgradeAck(0) << two.left(6 * 57) << true << false;
        row("a packet behind the short last one")
            << shortImage << 6 << frame(bytes({0, 6}) + full) << none << end << endAck << shortImage
            << false << true;
        // Out of sequence, each of these would change a setting if it were read as what it looks
        // like: a channel frame, a device frame (the main volume), a command (factory reset).
        row("a channel frame out of sequence")
            << two << 2 << cut << none << p[2].frame << upgradeAck(0) << two.left(3 * 57) << true
            << false;
        row("a device frame") << two << 2 << frame({9, 1, 30}) << none << p[2].frame
                              << upgradeAck(0) << two.left(3 * 57) << true << false;
        row("a command") << two << 2 << frame({0xF9, 0x7F}) << none << p[2].frame << upgradeAck(0)
                         << two.left(3 * 57) << true << false;
        // In sequence the same channel frame is a short last packet: four bytes of image.
        row("a channel frame in sequence")
            << two << 3 << cut << upgradeAck(0) << end << endAck
            << two.left(3 * 57) + bytes({0x03, 0xE8, 1, 3}) << false << true;
        row("the start again") << two << 5 << frame({0xFE, 0x7F}) << status(0xFE) << p[0].frame
                               << upgradeAck(0) << two.left(57) << true << false;
        // A host that connects anew: its frames are commands again.
        row("a handshake") << two << 5 << HandshakeRequest << HandshakeAnswer + QByteArray(61, '\0')
                           << frame({0xFF, 0x7F}) << status(0x7F) << two.left(5 * 57) << false
                           << false;
        // A resent end is answered again: its acknowledgement may have been lost.
        row("end after a whole block")
            << two << 36 << end << endAck << end << endAck << two << false << true;
        row("end after a short packet")
            << shortImage << 6 << end << endAck << end << endAck << shortImage << false << true;
        // A refused end leaves the device waiting for what is missing.
        row("end without the short last packet")
            << shortImage << 5 << end << none << firmwarePackets(shortImage)[5].frame
            << upgradeAck(0) << shortImage << true << false;
        row("end without the last packet of a block")
            << two << 35 << end << none << p[35].frame << upgradeAck(1) << two << true << false;
        row("end before any packet") << two << 0 << end << none << p[0].frame << upgradeAck(0)
                                     << two.left(57) << true << false;
        // The device cannot tell this image from one whose next packet was lost.
        row("end after whole packets short of a block")
            << wholePackets << 10 << end << none << firmwarePackets(wholePackets)[9].frame
            << upgradeAck(0) << wholePackets << true << false;
    }
    void firmwareSequence()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, img);
        QFETCH(int, sent);
        QFETCH(QByteArray, probe);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, then);
        QFETCH(QByteArray, thenAnswer);
        QFETCH(QByteArray, held);
        QFETCH(bool, upgrading);
        QFETCH(bool, complete);
        // Not the factory state, so that a factory reset would show.
        sim->state().mainVol = 33;
        const ampsim::DeviceState before = sim->state();
        auto h = host(link);
        QSignalSpy finished(sim.get(), &ampsim::Simulator::firmwareFinished);
        QCOMPARE(h->exchange(frame({0xFE, 0x7F}), StatusSize), status(0xFE));
        const QList<FirmwarePacket> packets = firmwarePackets(img);
        for (int i = 0; i < sent; ++i)
            QCOMPARE(h->exchange(packets[i].frame, 4), upgradeAck(packets[i].block));

        sendTogether(*h, {probe, then});
        QCOMPARE(h->receive(int(answer.size() + thenAnswer.size())), answer + thenAnswer);
        QVERIFY(sim->state() == before);
        QCOMPARE(sim->firmwareImage(), held);
        QCOMPARE(sim->upgrading(), upgrading);
        QCOMPARE(sim->firmwareComplete(), complete);
        QCOMPARE(finished.count(), complete ? 1 : 0);
    }

    void handshakeLeavesAnUnfinishedUpgrade()
    {
        UsbHost h;
        QCOMPARE(h.exchange(frame({0xFE, 0x7F}), StatusSize), status(0xFE));
        const QList<FirmwarePacket> packets = firmwarePackets(image(300));
        QCOMPARE(h.exchange(packets[0].frame, 4), upgradeAck(0));
        // A host that gave up and connects anew.
        QCOMPARE(h.exchange(HandshakeRequest, 3), HandshakeAnswer + QByteArray(61, '\0'));
        QVERIFY(!sim->upgrading());
        // An end frame now completes nothing and is not acknowledged; the frame behind it, a
        // setting again, gets the first answer.
        sendTogether(h, {QByteArray::fromHex("f0758f0000"), frame({9, 7, 8})});
        QCOMPARE(h.receive(64), status(7));
        QCOMPARE(sim->state().gate, std::uint8_t(8));
        QVERIFY(!sim->firmwareComplete());
        QCOMPARE(sim->firmwareBytesReceived(), 57);
        // The next upgrade starts afresh.
        QCOMPARE(h.exchange(frame({0xFE, 0x7F}), StatusSize), status(0xFE));
        QCOMPARE(h.exchange(packets[0].frame, 4), upgradeAck(0));
        QCOMPARE(sim->firmwareBytesReceived(), 57);
    }

    void emptyFirmwareImage()
    {
        // An empty image would go out as one packet without data numbered block 1, then the end
        // (the program refuses an empty file before it sends anything). With no block 0 before it
        // the packet is out of sequence, so the device refuses it, and then the end, since no
        // block arrived: an upgrade that wrote nothing is not reported as done.
        UsbHost h;
        QCOMPARE(h.exchange(frame({0xFE, 0x7F}), StatusSize), status(0xFE));
        const QList<FirmwarePacket> packets = firmwarePackets(image(100));
        sendTogether(h, {frame({1, 0}), QByteArray::fromHex("f0758f0000"), packets[0].frame});
        QCOMPARE(h.receive(64), upgradeAck(0));
        QVERIFY(!sim->firmwareComplete());
        QVERIFY(sim->upgrading());
    }

    // --- fault switches

    void faultSilent_data() { addLinks(); }
    void faultSilent()
    {
        QFETCH(QString, link);
        auto h = host(link);
        sim->faults().silent = true;
        h->send(HandshakeRequest);
        h->send(frame({2, 4, 1}));
        QCOMPARE(h->collect(200), QByteArray());
        QCOMPARE(sim->counters().framesReceived, 2);
        QCOMPARE(sim->state().current.channels[2].vol, std::uint8_t(50));
        sim->faults().silent = false;
        QCOMPARE(h->exchange(HandshakeRequest, 3).left(3), HandshakeAnswer);
    }

    void faultAnswerOnSend()
    {
        TcpHost h(sim->tcpPort());
        sim->faults().answerOnSend = 3;
        h.send(frame({2, 4, 1}));
        h.send(frame({2, 4, 1}));
        QCOMPARE(h.collect(150), QByteArray());
        QCOMPARE(sim->state().current.channels[2].vol, std::uint8_t(50));
        QCOMPARE(h.exchange(frame({2, 4, 1}), StatusSize), status(4));
        QCOMPARE(sim->state().current.channels[2].vol, std::uint8_t(1));
        // The count starts again for the next time the same frame comes.
        h.send(frame({2, 4, 1}));
        QCOMPARE(h.collect(100), QByteArray());
    }

    void faultBadChecksum_data() { addLinks(); }
    void faultBadChecksum()
    {
        QFETCH(QString, link);
        auto h = host(link);
        sim->faults().badChecksumReplies = 1;
        const QByteArray spoiled = h->exchange(frame({0xFC, 3}), 63);
        QCOMPARE(spoiled.size(), 64);
        QVERIFY(packetData(spoiled, 0xFC, 3).isNull());
        // Status replies are untouched, and only the next n data replies are spoiled.
        QCOMPARE(h->exchange(frame({0xFF, 0x7F}), StatusSize), status(0x7F));
        QCOMPARE(packetData(h->exchange(frame({0xFC, 3}), 63), 0xFC, 3).size(), 56);
        sim->faults().badChecksumReplies = -1;
        QVERIFY(h->readAllWhole().isNull());
        QVERIFY(h->readAllWhole().isNull());
    }

    void faultSplit()
    {
        TcpHost h(sim->tcpPort());
        sim->faults().splitBytes = 10;
        sim->faults().splitPauseMs = 60;
        QCOMPARE(h.exchange(frame({0xFF, 0x7F}), StatusSize), status(0x7F));
        // Seven pieces 60 ms apart cannot all land in one read.
        QVERIFY2(h.readSizes.size() >= 2, "the reply should come in pieces");
        QVERIFY(h.readSizes.first() < 64);
        sim->faults().splitPauseMs = 1;
        QCOMPARE(h.readAllWhole().size(), DeviceRecordSize);
    }

    void faultGarbage_data() { addLinks(); }
    void faultGarbage()
    {
        QFETCH(QString, link);
        auto h = host(link);
        sim->faults().garbageBytes = 40;
        QByteArray got = h->exchange(HandshakeRequest, 3);
        got += h->collect(150);
        const int expected = link == QLatin1String("usb") ? 128 : 64 + 40;
        QCOMPARE(got.size(), expected);
        QVERIFY(got.startsWith(HandshakeAnswer));
        const QByteArray junk = got.mid(64, 40);
        QVERIFY(junk.count('\0') < 10);
        QVERIFY(!junk.contains(char(0xF0)));
        QVERIFY(!junk.contains(char(0xA6)));
    }

    void faultWrongHandshake()
    {
        UsbHost h;
        sim->faults().wrongHandshake = true;
        const QByteArray answer = h.exchange(HandshakeRequest, 3).left(3);
        QCOMPARE(answer.at(0), HandshakeAnswer.at(0));
        QVERIFY(answer != HandshakeAnswer);
        QCOMPARE(h.exchange(frame({0xFF, 0x7F}), StatusSize), status(0x7F));
    }

    void faultLatency_data() { addLinks(); }
    void faultLatency()
    {
        QFETCH(QString, link);
        auto h = host(link);
        sim->faults().latencyMs = 400;
        QElapsedTimer clock;
        clock.start();
        h->send(HandshakeRequest);
        // Only a lower bound: a busy machine delays the answer, never hurries it.
        QCOMPARE(h->receive(64, 30000).left(3), HandshakeAnswer);
        QVERIFY2(clock.elapsed() >= 350, qPrintable(QString::number(clock.elapsed())));
    }

    void faultUsbDropDuringUpgrade()
    {
        auto h = std::make_unique<UsbHost>();
        QSignalSpy dropped(sim.get(), &ampsim::Simulator::hidDropped);
        QSignalSpy restored(sim.get(), &ampsim::Simulator::hidRestored);
        sim->faults().usbDropAtBlock = 1;
        // Long enough that the device is still away when the test looks, however late that is.
        sim->faults().usbDropMs = 2000;
        const QByteArray img = image(2048);
        QCOMPARE(h->exchange(frame({0xFE, 0x7F}), StatusSize), status(0xFE));
        const QList<FirmwarePacket> packets = firmwarePackets(img);
        for (const FirmwarePacket &p : packets) {
            QByteArray ack = h->exchange(p.frame, 4);
            if (p.block == 1 && p.packet == 0) {
                // The device went away with this packet: reads fail, opens fail until it is
                // back, then the packet in flight is sent again on a new handle.
                QVERIFY(ack.isEmpty());
                QVERIFY(h->lost);
                QCOMPARE(dropped.count(), 1);
                QVERIFY(UsbHost().device() == nullptr);
                QVERIFY(restored.wait(30000));
                h = std::make_unique<UsbHost>();
                QVERIFY(h->open());
                ack = h->exchange(p.frame, 4);
            }
            QCOMPARE(ack, upgradeAck(p.block));
        }
        QCOMPARE(h->exchange(QByteArray::fromHex("f0758f0000"), 4), upgradeAck(0xFF));
        QCOMPARE(sim->firmwareImage(), img);
        QCOMPARE(sim->counters().usbDrops, 1);
        QCOMPARE(sim->faults().usbDropAtBlock, -1);
    }

    void pauseKeepsFramesForAfterwards_data() { addLinks(); }
    void pauseKeepsFramesForAfterwards()
    {
        QFETCH(QString, link);
        auto h = host(link);
        auto other =
            host(link == QLatin1String("usb") ? QStringLiteral("tcp") : QStringLiteral("usb"));
        QSignalSpy paused(sim.get(), &ampsim::Simulator::paused);
        QSignalSpy resumed(sim.get(), &ampsim::Simulator::resumed);
        QObject scope;
        ampsim::DeviceState atResume;
        connect(sim.get(), &ampsim::Simulator::resumed, &scope, [&] { atResume = sim->state(); });
        sim->faults().pauseAtFrame = 1;
        sim->faults().pauseMs = 1000;
        // The first frame stops the device. The frame right behind it and those sent while it
        // stands still are kept: two edits of one value with another edit between them, and one
        // from a host on the other link.
        h->send(HandshakeRequest);
        h->send(frame({2, 4, 1}));
        QTRY_COMPARE_WITH_TIMEOUT(paused.count(), 1, 30000);
        h->send(frame({0, 5, 0x7F}));
        other->send(frame({9, 7, 9}));
        h->send(frame({2, 4, 2}));
        QByteArray otherDuring;
        const QByteArray during = h->collectWhile([&] {
            if (!resumed.isEmpty())
                return false;
            otherDuring += other->collect(0);
            return true;
        });
        QCOMPARE(during, QByteArray());
        QCOMPARE(otherDuring, QByteArray());
        QCOMPARE(resumed.count(), 1);
        QVERIFY(atResume == ampsim::DeviceState::factory());
        // Then each is answered and acted upon, in the order it came.
        QCOMPARE(h->receive(4 * 64),
                 HandshakeAnswer + QByteArray(61, '\0') + status(4) + status(5) + status(4));
        QCOMPARE(other->receive(64), status(7));
        QCOMPARE(sim->state().current.channels[2].vol, std::uint8_t(2));
        QCOMPARE(sim->state().current.channels[0].mute, std::uint8_t(0x7F));
        QCOMPARE(sim->state().gate, std::uint8_t(9));
        QCOMPARE(sim->counters().pauses, 1);
        // The switch is spent: the next frame is answered at once.
        QCOMPARE(sim->faults().pauseAtFrame, 0);
        QCOMPARE(h->exchange(frame({0xFF, 0x7F}), StatusSize), status(0x7F));
        QCOMPARE(paused.count(), 1);
    }

    void pausePostponesRepliesOnTheirWay_data()
    {
        QTest::addColumn<int>("splitBytes");
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<int>("sentBefore"); // bytes of the first reply out before the pause
        QTest::newRow("split in pieces") << 10 << 0 << 10;
        QTest::newRow("held back by latency") << 0 << 600 << 0;
    }
    void pausePostponesRepliesOnTheirWay()
    {
        QFETCH(int, splitBytes);
        QFETCH(int, latencyMs);
        QFETCH(int, sentBefore);
        TcpHost h(sim->tcpPort());
        QSignalSpy resumed(sim.get(), &ampsim::Simulator::resumed);
        sim->faults().splitBytes = splitBytes;
        sim->faults().splitPauseMs = 100; // seven pieces: the last 600 ms after the first
        sim->faults().latencyMs = latencyMs;
        sim->faults().pauseAtFrame = 2;
        sim->faults().pauseMs = 1000;
        QElapsedTimer sinceSend;
        sinceSend.start();
        // The second frame stops the device while the reply to the first is on its way.
        h.send(frame({0xFF, 0x7F}) + frame({9, 7, 5}));
        QByteArray reply = h.collectWhile([&] { return resumed.isEmpty(); });
        QCOMPARE(resumed.count(), 1);
        QVERIFY2(reply.size() <= sentBefore, qPrintable(reply.toHex(' ')));
        reply += h.receive(64 - int(reply.size()));
        QCOMPARE(reply, status(0x7F));
        // What still had 600 ms to go goes out 600 ms after the pause, not at its end. A lower
        // bound only: a busy machine delays the reply, never hurries it.
        QVERIFY2(sinceSend.elapsed() >= 1000 + 450,
                 qPrintable(QString::number(sinceSend.elapsed())));
        QCOMPARE(h.receive(64), status(7));
        QCOMPARE(sim->state().gate, std::uint8_t(5));
    }

    void pauseAtFrameCountsFromWhenItIsSet()
    {
        TcpHost tcp(sim->tcpPort());
        UsbHost usb;
        QVERIFY(usb.open());
        QSignalSpy paused(sim.get(), &ampsim::Simulator::paused);
        sim->faults().pauseMs = 200;
        const QByteArray ask = frame({0xFF, 0x7F});
        QCOMPARE(tcp.exchange(ask, StatusSize), status(0x7F)); // before the switch: not counted
        sim->faults().pauseAtFrame = 3;
        QCOMPARE(usb.exchange(ask, StatusSize), status(0x7F));
        // Setting it again, even to the same number, starts the count afresh.
        sim->faults().pauseAtFrame = 3;
        QByteArray bad = frame({0xFF, 0x00});
        bad[bad.size() - 1] = char(bad.back() + 1);
        // A frame with a wrong sum is no frame.
        QCOMPARE(tcp.exchange(bad + frame({0xFF, 0x00}), StatusSize), status(0x00));
        QCOMPARE(usb.exchange(ask, StatusSize), status(0x7F));
        QCOMPARE(paused.count(), 0);
        QCOMPARE(tcp.exchange(frame({9, 7, 8}), StatusSize), status(7));
        QCOMPARE(paused.count(), 1);
        QCOMPARE(sim->counters().framesBadChecksum, 1);
        QCOMPARE(sim->state().gate, std::uint8_t(8));
    }

    void pauseAtBlockDuringUpgrade_data() { addLinks(); }
    void pauseAtBlockDuringUpgrade()
    {
        QFETCH(QString, link);
        auto h = host(link);
        QSignalSpy paused(sim.get(), &ampsim::Simulator::paused);
        QSignalSpy resumed(sim.get(), &ampsim::Simulator::resumed);
        QObject scope;
        int takenAtResume = -1;
        connect(sim.get(), &ampsim::Simulator::resumed, &scope,
                [&] { takenAtResume = sim->firmwareBytesReceived(); });
        sim->faults().pauseAtBlock = 1;
        sim->faults().pauseMs = 1000;
        const QByteArray img = image(2048);
        QCOMPARE(h->exchange(frame({0xFE, 0x7F}), StatusSize), status(0xFE));
        for (const FirmwarePacket &p : firmwarePackets(img)) {
            if (p.block != 1 || p.packet != 0) {
                QCOMPARE(h->exchange(p.frame, 4), upgradeAck(p.block));
                continue;
            }
            QCOMPARE(paused.count(), 0);
            h->send(p.frame);
            QTRY_COMPARE_WITH_TIMEOUT(paused.count(), 1, 30000);
            // A host tired of waiting sends the packet again; the stopped device has taken
            // neither copy.
            h->send(p.frame);
            QCOMPARE(h->collectWhile([&] { return resumed.isEmpty(); }), QByteArray());
            QCOMPARE(takenAtResume, 1024);
            // Afterwards both copies are answered, and the packet is taken once.
            QCOMPARE(h->receive(128), upgradeAck(1) + upgradeAck(1));
            QCOMPARE(sim->firmwareBytesReceived(), 1024 + 57);
        }
        QCOMPARE(h->exchange(QByteArray::fromHex("f0758f0000"), 4), upgradeAck(0xFF));
        QCOMPARE(sim->firmwareImage(), img);
        QCOMPARE(paused.count(), 1);
        QCOMPARE(sim->faults().pauseAtBlock, -1);
    }

    void duplicateAnswersAFrameTwice_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("delayMs");
        for (const char *link : {"tcp", "usb"}) {
            QTest::addRow("%s, at once", link) << QString::fromLatin1(link) << 0;
            QTest::addRow("%s, 300 ms later", link) << QString::fromLatin1(link) << 300;
        }
    }
    void duplicateAnswersAFrameTwice()
    {
        QFETCH(QString, link);
        QFETCH(int, delayMs);
        auto h = host(link);
        sim->state().modes[2].channels[0].vol = 20;
        QSignalSpy sent(sim.get(), &ampsim::Simulator::replySent);
        sim->faults().duplicateAtFrame = 1;
        sim->faults().duplicateDelayMs = delayMs;
        // The first packet of a recall (57 data bytes: two reports over USB), then an edit that
        // the recall would undo if the device carried it out again for the copy.
        sendTogether(*h, {frame({0xFA, 2, 0}), frame({0, 4, 9})});
        const QByteArray recallReply = h->receive(128);
        QCOMPARE(packetData(recallReply, 0xFA, 0), sim->state().modes[2].encode().left(57));
        if (delayMs == 0) {
            QCOMPARE(h->receive(128), recallReply);
            QCOMPARE(h->receive(64), status(4));
        } else {
            // The answer to the next frame does not wait for the copy.
            QCOMPARE(h->receive(64), status(4));
            QCOMPARE(h->receive(128), recallReply);
        }
        QCOMPARE(sent.count(), 3);
        QCOMPARE(sim->state().modeNo, std::uint8_t(2));
        QCOMPARE(sim->state().current.channels[0].vol, std::uint8_t(9));
        QCOMPARE(sim->counters().duplicates, 1);
        // Spent: the next frame is answered once.
        QCOMPARE(sim->faults().duplicateAtFrame, 0);
        QCOMPARE(h->exchange(frame({0xFF, 0x7F}), StatusSize), status(0x7F));
        QCOMPARE(h->collect(150), QByteArray());
    }

    void duplicateAtFrameCountsLikeThePause()
    {
        // Both switches set to the same number fire at the same frame.
        TcpHost tcp(sim->tcpPort());
        UsbHost usb;
        QVERIFY(usb.open());
        QSignalSpy paused(sim.get(), &ampsim::Simulator::paused);
        sim->faults().pauseMs = 200;
        const QByteArray ask = frame({0xFF, 0x7F});
        const auto arm = [this] {
            sim->faults().pauseAtFrame = 3;
            sim->faults().duplicateAtFrame = 3;
        };
        QCOMPARE(tcp.exchange(ask, StatusSize), status(0x7F)); // before the switches
        arm();
        // The handshake request is a frame.
        QCOMPARE(usb.exchange(HandshakeRequest, 3), HandshakeAnswer + QByteArray(61, '\0'));
        arm(); // counts afresh
        QByteArray bad = frame({0xFF, 0x00});
        bad[bad.size() - 1] = char(bad.back() + 1);
        QCOMPARE(tcp.exchange(bad + frame({0xFF, 0x00}), StatusSize), status(0x00));
        QCOMPARE(usb.exchange(ask, StatusSize), status(0x7F));
        QCOMPARE(sim->counters().duplicates, 0);
        QCOMPARE(paused.count(), 0);
        // The third frame on either link: the device stands still, then answers it twice.
        QCOMPARE(tcp.exchange(frame({9, 7, 8}), 64 + StatusSize), status(7) + status(7));
        QCOMPARE(paused.count(), 1);
        QCOMPARE(sim->counters().duplicates, 1);
        QCOMPARE(sim->state().gate, std::uint8_t(8));
        QCOMPARE(usb.exchange(ask, StatusSize), status(0x7F));
        QCOMPARE(tcp.collect(150), QByteArray());
    }

    void delayedCopyWaitsOutAPause()
    {
        TcpHost h(sim->tcpPort());
        QSignalSpy resumed(sim.get(), &ampsim::Simulator::resumed);
        sim->faults().duplicateAtFrame = 1;
        sim->faults().duplicateDelayMs = 300;
        sim->faults().pauseAtFrame = 2;
        sim->faults().pauseMs = 1000;
        // The frame behind the duplicated one stops the device while the copy is on its way.
        h.send(frame({0xFF, 0x7F}) + frame({9, 7, 5}));
        QByteArray reply = h.collectWhile([&] { return resumed.isEmpty(); });
        QCOMPARE(resumed.count(), 1);
        QVERIFY2(reply.size() <= 64, qPrintable(reply.toHex(' ')));
        reply += h.receive(64 - int(reply.size()));
        QCOMPARE(reply, status(0x7F));
        // The copy's time runs on after the pause, behind the answer the pause held back.
        QCOMPARE(h.receive(128), status(7) + status(0x7F));
        QCOMPARE(sim->state().gate, std::uint8_t(5));
    }

    void noEndAckLeavesTheEndFrameUnanswered_data() { addLinks(); }
    void noEndAckLeavesTheEndFrameUnanswered()
    {
        QFETCH(QString, link);
        auto h = host(link);
        QSignalSpy finished(sim.get(), &ampsim::Simulator::firmwareFinished);
        sim->faults().noEndAck = true;
        const QByteArray img = image(1500);
        QCOMPARE(h->exchange(frame({0xFE, 0x7F}), StatusSize), status(0xFE));
        for (const FirmwarePacket &p : firmwarePackets(img))
            QCOMPARE(h->exchange(p.frame, 4), upgradeAck(p.block));
        // The frame behind the end frame gets the first answer; the upgrade is complete.
        const QByteArray end = QByteArray::fromHex("f0758f0000");
        const QByteArray ask = frame({0xFF, 0x7F});
        sendTogether(*h, {end, ask});
        QCOMPARE(h->receive(64), status(0x7F));
        QCOMPARE(finished.count(), 1);
        QVERIFY(sim->firmwareComplete());
        QCOMPARE(sim->firmwareImage(), img);
        // A resent end frame is not answered either, until the switch is off.
        sendTogether(*h, {end, ask});
        QCOMPARE(h->receive(64), status(0x7F));
        sim->faults().noEndAck = false;
        QCOMPARE(h->exchange(end, 4), upgradeAck(0xFF));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(sim->firmwareImage(), img);
    }

    void networkPadding_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("bare");
        QTest::addColumn<int>("splitBytes");
        QTest::newRow("tcp, padded") << QStringLiteral("tcp") << false << 0;
        QTest::newRow("tcp, padded, in pieces of 3") << QStringLiteral("tcp") << false << 3;
        QTest::newRow("tcp, bare") << QStringLiteral("tcp") << true << 0;
        QTest::newRow("tcp, bare, in pieces of 3") << QStringLiteral("tcp") << true << 3;
        QTest::newRow("usb, bare asked for") << QStringLiteral("usb") << true << 0;
    }
    void networkPadding()
    {
        QFETCH(QString, link);
        QFETCH(bool, bare);
        QFETCH(int, splitBytes);
        auto h = host(link);
        sim->faults().bareNetwork = bare;
        sim->faults().splitBytes = splitBytes;
        sim->faults().splitPauseMs = 1;
        // The handshake answer, a status reply and a packet of the device record (63 bytes), asked
        // for in one burst and answered back to back. Over USB every report is whole whatever the
        // switch says; the pieces are cut from the stream as it goes out, filler and all.
        const QByteArray packet =
            replies::shortReply(0xFC, char(3) + sim->state().encodeDeviceRecord().mid(3 * 56, 56));
        QByteArray expected;
        for (const QByteArray &answer :
             {HandshakeAnswer, QByteArray::fromHex("f0758f7f"), packet}) {
            expected += answer;
            if (!bare || link == QLatin1String("usb"))
                expected += QByteArray(paddedSize(int(answer.size())) - answer.size(), '\0');
        }
        sendTogether(*h, {HandshakeRequest, frame({0xFF, 0x7F}), frame({0xFC, 3})});
        QCOMPARE(h->receive(int(expected.size())).toHex(' '), expected.toHex(' '));
        QCOMPARE(h->collect(100), QByteArray());
    }

    void loseAtFrameCountsLikeThePause()
    {
        TcpHost tcp(sim->tcpPort());
        UsbHost usb;
        QVERIFY(usb.open());
        QSignalSpy paused(sim.get(), &ampsim::Simulator::paused);
        sim->faults().pauseMs = 200;
        const QByteArray ask = frame({0xFF, 0x7F});
        const QByteArray gate = frame({9, 7, 8});
        QCOMPARE(tcp.exchange(ask, StatusSize), status(0x7F)); // before the switches
        // A pause and a duplicate aimed at the lost frame are spent with it.
        sim->faults().loseAtFrame = 3;
        sim->faults().pauseAtFrame = 3;
        sim->faults().duplicateAtFrame = 3;
        // The handshake request is a frame, one with a wrong sum is none.
        QCOMPARE(usb.exchange(HandshakeRequest, 3), HandshakeAnswer + QByteArray(61, '\0'));
        QByteArray bad = frame({0xFF, 0x00});
        bad[bad.size() - 1] = char(bad.back() + 1);
        QCOMPARE(tcp.exchange(bad + frame({0xFF, 0x00}), StatusSize), status(0x00));
        // The third frame never reaches the device; the one right behind it is answered alone.
        sendTogether(usb, {gate, ask});
        QCOMPARE(usb.receive(64), status(0x7F));
        QCOMPARE(usb.collect(150), QByteArray());
        QCOMPARE(sim->state().gate, std::uint8_t(0));
        QCOMPARE(sim->counters().framesLost, 1);
        QCOMPARE(sim->counters().duplicates, 0);
        QCOMPARE(paused.count(), 0);
        QCOMPARE(sim->faults().loseAtFrame, 0);
        QCOMPARE(sim->faults().pauseAtFrame, 0);
        QCOMPARE(sim->faults().duplicateAtFrame, 0);
        // Spent: the host's next copy is taken and answered.
        QCOMPARE(usb.exchange(gate, StatusSize), status(7));
        QCOMPARE(sim->state().gate, std::uint8_t(8));
        QCOMPARE(sim->counters().framesLost, 1);
    }

    void duplicateThenLost_data() { addLinks(); }
    void duplicateThenLost()
    {
        // The pair no count of answers can see: the answer to one import packet comes again later,
        // and the packet after it never arrives. The host gets two answers for two packets; the
        // device holds the first only.
        QFETCH(QString, link);
        auto h = host(link);
        QByteArray record = sim->state().modes[4].encode();
        record[338] = char(44); // CH3 volume
        const auto packet = [&record](int c) {
            return frame(bytes({0xF1, 4, c}) + record.mid(c * 56, 56));
        };
        sim->faults().duplicateAtFrame = 1;
        sim->faults().duplicateDelayMs = 300;
        sim->faults().loseAtFrame = 2;
        QCOMPARE(h->exchange(packet(0), StatusSize), status(0xF1));
        QCOMPARE(h->exchange(packet(1), StatusSize), status(0xF1)); // the copy
        QCOMPARE(sim->counters().duplicates, 1);
        QCOMPARE(sim->counters().framesLost, 1);
        // Packet 2 is out of sequence and goes unanswered; packet 1 sent again is taken, and the
        // import goes on from there.
        sendTogether(*h, {packet(2), packet(1)});
        QCOMPARE(h->receive(64), status(0xF1));
        for (int c = 2; c < 22; ++c)
            QCOMPARE(h->exchange(packet(c), StatusSize), status(0xF1));
        QCOMPARE(h->collect(150), QByteArray());
        QCOMPARE(sim->state().modes[4].encode(), record);
    }

    void ackWithoutStoring_data() { addLinks(); }
    void ackWithoutStoring()
    {
        QFETCH(QString, link);
        auto h = host(link);
        const ampsim::DeviceState before = sim->state();
        QByteArray record = before.modes[1].encode();
        record[338] = char(44); // CH3 volume
        const auto download = [&] {
            for (int c = 0; c < 21; ++c) {
                const QByteArray packet = frame(bytes({0xFD, c}) + record.mid(c * 57, 57));
                if (h->exchange(packet, StatusSize) != status(0xFD))
                    return false;
            }
            return true;
        };
        const auto import = [&](int mode) {
            for (int c = 0; c < 22; ++c) {
                const QByteArray packet = frame(bytes({0xF1, mode, c}) + record.mid(c * 56, 56));
                if (h->exchange(packet, StatusSize) != status(0xF1))
                    return false;
            }
            return true;
        };
        // Every packet acknowledged as usual, every transfer while the switch is on.
        sim->faults().ackWithoutStoring = true;
        QVERIFY(download());
        QVERIFY(import(3));
        QVERIFY(import(5));
        QVERIFY(sim->state() == before);
        QCOMPARE(sim->counters().recordsDiscarded, 3);
        sim->faults().ackWithoutStoring = false;
        QVERIFY(import(3));
        QCOMPARE(sim->state().modes[3].encode(), record);
        QVERIFY(sim->state().current == before.current);
    }

    // --- the stand-in itself

    void standInOpen()
    {
        QVERIFY(hid_init() == 0);
        QVERIFY(hid_open(0x2E3C, 0xAF02, nullptr) == nullptr);
        QVERIFY(hid_open(0x1234, 0xAF01, nullptr) == nullptr);
        QVERIFY(hid_open(0x2E3C, 0xAF01, L"OTHER") == nullptr);
        QVERIFY(QString::fromWCharArray(hid_error(nullptr)).contains(QLatin1String("VID/PID")));
        hid_device *dev = hid_open(0x2E3C, 0xAF01, L"AMPSIM-0001");
        QVERIFY(dev);
        hid_close(dev);
        // No endpoint, no device.
        sim->stopHid();
        QVERIFY(hid_open(0x2E3C, 0xAF01, nullptr) == nullptr);
        QVERIFY(sim->listenHid(socketPath));
        dev = hid_open(0x2E3C, 0xAF01, nullptr);
        QVERIFY(dev);
        hid_close(dev);
        QCOMPARE(hid_exit(), 0);
    }

    void standInReportNumbers()
    {
        hid_device *dev = hid_open(0x2E3C, 0xAF01, nullptr);
        QVERIFY(dev);
        hid_set_nonblocking(dev, 1);
        unsigned char buf[65] = {};
        // Nothing waiting: 0 at once, and 0 after a bounded wait.
        QCOMPARE(hid_read(dev, buf, 64), 0);
        QCOMPARE(hid_read_timeout(dev, buf, 64, 20), 0);
        // Report number 0 is not part of the report: 65 bytes carry one 64-byte report.
        buf[0] = 0;
        buf[1] = 0xA5;
        buf[2] = 0x5A;
        QCOMPARE(hid_write(dev, buf, 65), 65);
        unsigned char in[64] = {};
        int n = 0;
        for (int i = 0; i < 500 && n == 0; ++i) {
            QTest::qWait(2);
            n = hid_read(dev, in, sizeof in);
        }
        QCOMPARE(n, 64);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(in), 3), HandshakeAnswer);
        // A report longer than 64 bytes is refused.
        QCOMPARE(hid_write(dev, buf, 66), -1);
        buf[0] = 0xF0;
        QCOMPARE(hid_write(dev, buf, 65), -1);
        // A short read buffer gets the front of the report.
        buf[0] = 0xA5;
        buf[1] = 0x5A;
        QCOMPARE(hid_write(dev, buf, 64), 64);
        unsigned char small[8] = {};
        n = 0;
        for (int i = 0; i < 500 && n == 0; ++i) {
            QTest::qWait(2);
            n = hid_read(dev, small, sizeof small);
        }
        QCOMPARE(n, 8);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(small), 3), HandshakeAnswer);
        hid_close(dev);
    }

    void standInDroppedEndpoint()
    {
        hid_device *dev = hid_open(0x2E3C, 0xAF01, nullptr);
        QVERIFY(dev);
        hid_set_nonblocking(dev, 1);
        QTest::qWait(20); // let the simulator take the connection
        sim->stopHid();
        unsigned char buf[64] = {};
        int n = 0;
        for (int i = 0; i < 200 && n == 0; ++i) {
            QTest::qWait(2);
            n = hid_read(dev, buf, sizeof buf);
        }
        QCOMPARE(n, -1);
        QCOMPARE(hid_read(dev, buf, sizeof buf), -1);
        QCOMPARE(hid_write(dev, buf, sizeof buf), -1);
        QVERIFY(!QString::fromWCharArray(hid_error(dev)).isEmpty());
        hid_close(dev);
    }

    void closingEndpointsDropsEveryClient_data() { addLinks(); }
    void closingEndpointsDropsEveryClient()
    {
        QFETCH(QString, link);
        std::vector<std::unique_ptr<Host>> hosts;
        for (int i = 0; i < 3; ++i)
            hosts.push_back(host(link));
        // Each client is served, so the simulator has taken all three connections.
        for (auto &h : hosts)
            QCOMPARE(h->exchange(frame({0xFF, 0x7F}), StatusSize), status(0x7F));
        if (link == QLatin1String("usb"))
            sim->stopHid();
        else
            sim->stopTcp();
        for (auto &h : hosts) {
            QTRY_VERIFY_WITH_TIMEOUT((h->collect(5), h->lost), 30000);
        }
    }

    void burstInOneWriteIsReadWhole()
    {
        // 160000 small frames in one write all come out; the reader's cost per byte is measured
        // by bench_framereader.
        constexpr int Frames = 160000;
        QByteArray burst;
        burst.reserve(Frames * 7);
        for (int i = 0; i < Frames; ++i)
            burst += frame({0xFF, 0x7F});
        ampsim::FrameReader reader;
        reader.feed(burst);
        QByteArray f;
        int count = 0;
        while (reader.next(&f, false) == ampsim::FrameReader::Result::Frame)
            ++count;
        QCOMPARE(count, Frames);
    }

    void firmwareFloodIsCapped()
    {
        // A host that keeps sending whole blocks past the largest image the program can send:
        // block numbers are one byte and do not wrap, so the device stops taking them instead of
        // growing without end.
        ampsim::Amplifier amp;
        bool changed = false;
        QCOMPARE(amp.handle(frame({0xFE, 0x7F}), &changed).size(), 1);
        int taken = 0;
        for (int block = 0; block < 300; ++block) {
            for (int k = 0; k < 18; ++k) {
                const QByteArray chunk(k < 17 ? 57 : 55, char(0x5A));
                const QList<ampsim::Reply> replies = amp.handle(
                    frame(QByteArray(1, char(block & 0xFF)) + char(k) + chunk), &changed);
                if (replies.size() == 1 && replies.first().kind == ampsim::ReplyKind::Upgrade)
                    ++taken;
            }
        }
        QCOMPARE(amp.firmware().size(), ampsim::protocol::MaxFirmwareSize);
        QCOMPARE(taken, 256 * 18);
    }

    // --- state file

    void stateFileRoundTrip()
    {
        const QString path = dir->filePath(QStringLiteral("amp.state"));
        QVERIFY(sim->setStateFile(path));
        QVERIFY(!QFile::exists(path)); // written at the first change only
        {
            TcpHost h(sim->tcpPort());
            QCOMPARE(h.exchange(frame({4, 4, 12}), StatusSize), status(4));
            QCOMPARE(h.exchange(frame({0xFB, 1}), StatusSize), status(0xFB));
            QCOMPARE(h.exchange(frame({9, 7, 30}), StatusSize), status(7));
            QCOMPARE(h.exchange(frame({9, 3, 1}), StatusSize), status(3));
        }
        QVERIFY(QFile::exists(path));
        const ampsim::DeviceState saved = sim->state();
        ampsim::Simulator again;
        QString error;
        QVERIFY2(again.setStateFile(path, &error), qPrintable(error));
        QVERIFY(again.state() == saved);
        QCOMPARE(again.state().modes[1].channels[4].vol, std::uint8_t(12));
        QCOMPARE(again.state().gate, std::uint8_t(30));
    }

    void unwritableStateFileIsReportedOnce()
    {
        const QString path = dir->filePath(QStringLiteral("missing/amp.state"));
        QVERIFY(sim->setStateFile(path));
        QSignalSpy log(sim.get(), &ampsim::Simulator::logMessage);
        for (int gate = 1; gate <= 3; ++gate) {
            sim->state().gate = std::uint8_t(gate);
            sim->stateChanged();
        }
        QCOMPARE(log.count(), 1);
        QVERIFY(log.first().first().toString().contains(path));
        // Once the file can be written again, its next trouble is reported anew.
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("missing")));
        sim->stateChanged();
        QVERIFY(QFile::exists(path));
        QVERIFY(QDir(dir->filePath(QStringLiteral("missing"))).removeRecursively());
        sim->stateChanged();
        QCOMPARE(log.count(), 2);
    }

    void oversizedStateFileIsRefused()
    {
        const QString path = dir->filePath(QStringLiteral("amp.state"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(64 * 1024 * 1024)); // sparse: nothing is written
        file.close();
        QString error;
        QVERIFY(!sim->setStateFile(path, &error));
        QVERIFY2(error.contains(QLatin1String("bytes")), qPrintable(error));
        QVERIFY(sim->state() == ampsim::DeviceState::factory());
    }

    void stateFileDamaged_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("flip");
        QTest::newRow("empty") << 0 << -1;
        QTest::newRow("short") << 5000 << -1;
        QTest::newRow("one byte changed") << -1 << 2000;
        QTest::newRow("magic changed") << -1 << 0;
    }
    void stateFileDamaged()
    {
        QFETCH(int, cut);
        QFETCH(int, flip);
        const QString path = dir->filePath(QStringLiteral("amp.state"));
        {
            ampsim::Simulator first;
            first.setStateFile(path);
            first.state().mainVol = 70;
            first.stateChanged();
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray content = file.readAll();
        file.close();
        if (cut >= 0)
            content.truncate(cut);
        if (flip >= 0)
            content[flip] = char(content.at(flip) ^ 0x01);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();

        ampsim::Simulator second;
        QSignalSpy log(&second, &ampsim::Simulator::logMessage);
        QString error;
        QVERIFY(!second.setStateFile(path, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(log.count(), 1);
        QVERIFY(second.state() == ampsim::DeviceState::factory());
        // Left alone until the state changes...
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        file.close();
        // ...then replaced by a sound file.
        second.state().gate = 3;
        second.stateChanged();
        ampsim::Simulator third;
        QVERIFY(third.setStateFile(path));
        QCOMPARE(third.state().gate, std::uint8_t(3));
        QCOMPARE(third.state().mainVol, std::uint8_t(50));
    }
};

QTEST_GUILESS_MAIN(tst_Simulator)
#include "tst_simulator.moc"
