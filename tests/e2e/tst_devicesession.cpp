// The reply dispatcher and the connection life cycle, fed with device replies by hand: the
// faults of a slow or misbehaving device (duplicates, short replies, a give-up in the middle of a
// read, stray transfer replies) without a link or a window.

#include "alldata.h"
#include "devicesession.h"
#include "transferstate.h"

#include <QLoggingCategory>
#include <QtTest>

namespace {

// Builds an answer that comes in numbered packets. The length byte counts the index, the data and
// the checksum, so 56 data bytes give 58 and a frame of 60 bytes. Nothing here checks the size:
// the length is one byte, so data must stay at 253 bytes or fewer.
QByteArray packetReply(int code, int index, const QByteArray &data)
{
    QByteArray out(1, char(code));
    out.append(char(data.size() + 2));
    out.append(char(index));
    out.append(data);
    // The checksum starts from the index and adds the data bytes modulo 256. The code and length
    // bytes are not part of it.
    quint8 sum = quint8(index);
    // The cast to quint8 keeps bytes of 0x80 and above positive where char is signed.
    for (char c : data)
        sum = quint8(sum + quint8(c));
    out.append(char(sum));
    return out;
}

// Builds an answer that carries a whole record in one piece. The two length bytes are big-endian
// and count the data plus one trailing byte: 1000 data bytes give 1001, sent as 03 E9, and a frame
// of 1004 bytes.
QByteArray recordReply(int code, const QByteArray &data)
{
    const int n = int(data.size()) + 1;
    QByteArray out(1, char(code));
    out.append(char(n / 256));
    out.append(char(n % 256));
    out.append(data);
    // The trailing byte is zero whatever the data holds, unlike the running sum in packetReply().
    out.append(char(0));
    return out;
}

QByteArray status(int code)
{
    // The count-and-char constructor keeps a zero byte, so status(0x00) is an array of one byte
    // and not an empty one.
    return QByteArray(1, char(code));
}

// A device record that differs from the defaults where a wrong parse would show.
QByteArray deviceRecord(int mainVol)
{
    // Every call puts AllData back to its defaults, so a test that wants its own values in AllData
    // has to set them after its last deviceRecord() call.
    AllData::LoadDefaults();
    // With a mode record of L bytes, the defaults fill offsets 0 to L-2, the three-way byte lies
    // at L-1 and the master volume at L. The first L bytes therefore hold the three-way byte but
    // not the volume, which matters where a download is compared with left(ModeRecordLength()).
    QByteArray record = AllData::SaveModeData().left(AllData::ModeRecordLength() - 1);
    record.append(char(1));       // three-way
    record.append(char(mainVol)); // master volume
    // Zeros fill the rest up to the full device length, so the loader sees a complete record.
    record.append(QByteArray(AllData::DeviceRecordLength() - int(record.size()), '\0'));
    return record;
}

// Link types as the session's link type source returns them. They are not link events:
// linkEvent(3) reports an opened link in these tests for Net as well as for Usb.
constexpr int Usb = 3;
constexpr int Net = 2;

struct LogLine
{
    QByteArray category;
    QString text;
};
// The message handler and the category filter are plain function pointers and can carry no object,
// so what they collect and need is kept at namespace scope.
QList<LogLine> logLines;
QLoggingCategory::CategoryFilter earlierFilter = nullptr;

void keepDebugLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Messages of other levels are dropped while this handler is installed. The category is
    // copied, since the context belongs to the logging call.
    if (type == QtDebugMsg)
        logLines.append({QByteArray(context.category), text});
}

// Debug output on for the session's category and for plain qDebug, whatever the rules say.
void sessionAndPlainDebugOn(QLoggingCategory *category)
{
    // Installing a filter runs it over the categories already registered before installFilter()
    // returns, when earlierFilter is still null; without this check that first pass would call a
    // null pointer.
    if (earlierFilter)
        earlierFilter(category);
    const QByteArray name = category->categoryName();
    // Plain qDebug() logs under "default". Switching it on too makes a debug line that bypasses
    // the session's category show up in the test instead of being silently filtered out.
    if (name == "veltra.session" || name == "default")
        category->setEnabled(QtDebugMsg, true);
}

} // namespace

// Each test drives a fresh DeviceSession through its entry points (linkEvent, reply, linkQuiet,
// strayAnswer) and reads the outcome from the signals that init() records in the members below.
// Signals and slots share one thread, so what a call emits is already recorded when it returns;
// only the tests with timers have to wait.
class tst_DeviceSession : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around every data row, not just around every function, and
    // pairs a test with its rows by the _data suffix. A renamed test needs its data function
    // renamed with it.
    void init();
    void cleanup();

    void fullReadTakesEachPacketOnce_data();
    void fullReadTakesEachPacketOnce();
    void shortOrBrokenRepliesChangeNothing_data();
    void shortOrBrokenRepliesChangeNothing();
    void giveUpEndsTheAttempt_data();
    void giveUpEndsTheAttempt();
    void wrongHandshakeEndsTheAttempt();
    void repliesOutsideTheirTransferAreDropped_data();
    void repliesOutsideTheirTransferAreDropped();
    void upgradeFlagNeverOutlivesTheUpgrade_data();
    void upgradeFlagNeverOutlivesTheUpgrade();
    void importEndsWithAQuietRead();
    void countedTransferEndsOnceTheLinkIsQuiet_data();
    void countedTransferEndsOnceTheLinkIsQuiet();
    void strayAnswerLeavesTheTransferUnfinished_data();
    void strayAnswerLeavesTheTransferUnfinished();
    void downloadEndsWithWhatTheDeviceHolds_data();
    void downloadEndsWithWhatTheDeviceHolds();
    void upgradeMovesOnlyOnTheBlockInFlight();
    void everyAttemptTellsItsOwnFailure_data();
    void everyAttemptTellsItsOwnFailure();
    void interruptedWriteSaysWhatIsUnfinished_data();
    void interruptedWriteSaysWhatIsUnfinished();
    void storeAnsweredDuringAnotherTransfer();
    void diagnosticsGoToTheSessionCategory();
    void resetReplyDuringAnUpgradeStartsNoRead();
    void lostLinkSaysWhichLinkWent_data();
    void lostLinkSaysWhichLinkWent();
    void failureShowsWhatTheDeviceHolds_data();
    void failureShowsWhatTheDeviceHolds();
    void readAgainThatFailsClosesTheLink_data();
    void readAgainThatFailsClosesTheLink();
    void disconnectIsAlwaysHeard_data();
    void disconnectIsAlwaysHeard();

private:
    // Takes the session from an opened link to the start of its full read and checks each step of
    // the handshake on the way.
    void connectUntilReading(int link);
    // Gives the packets from this index up to 21, so that a test can stop a read part way, do
    // something else and go on.
    void feedUsbRecord(const QByteArray &record, int from = 0);
    // Counts the recorded frames that carry this command code.
    int sendsWithCode(int code) const;
    // The device's firmware acknowledgement of the firmware frame sent last: its block number.
    void acknowledgeLastSent();
    // Brings the session to the first firmware packet of an image of this many bytes, with that
    // one frame in sent.
    void startUpgrade(int bytes);
    // Completes a connection and empties messages and sent, so that a test counts from zero.
    void connectOverNet();
    // Starts a transfer of this kind and feeds it up to its last answer, which is not given.
    void runUntilLastAnswer(TransferState::Kind kind);
    void giveLastAnswer(TransferState::Kind kind);
    QStringList shownTexts() const;

    // Created in init() and deleted in cleanup(), which does not null the pointers. Data functions
    // run outside that pair and must not touch them.
    DeviceSession *session = nullptr;
    TransferState *transfer = nullptr;
    // Read through the link type source whenever the session asks, so a test can change the link
    // in the middle of a run.
    int linkType = Usb;
    // Pairs of flag and frame from the send signal, in order. In the handshake the flag is the
    // answer the frame waits for; for firmware frames it carries the block number.
    QList<QPair<QByteArray, QByteArray>> sent;
    struct Message
    {
        QString title, text;
        int kind;
        // State and watchdog as they were at the moment the message was emitted. They prove that
        // the session had finished its own changes before the user was told.
        DeviceSession::State state;
        bool watchdog;
    };
    QList<Message> messages;
    // True answers each awaitQuiet at once; false leaves the token in quietAsked for the test to
    // answer by hand.
    bool quietAtOnce = true;
    QList<int> quietAsked;
    // Frames from the leave signal, kept apart from sent because the session hands over its
    // good-bye by a signal of its own.
    QList<QPair<QByteArray, QByteArray>> leaves;
    // The busy overlay's texts as it is shown, an empty text where it is hidden.
    QStringList overlay;
    int disconnects = 0;
    int closes = 0;
    int restarts = 0;
    int connects = 0;
    int refreshes = 0;
};

void tst_DeviceSession::init()
{
    // AllData is static and survives from one test to the next, so the parts these tests change
    // are reset here before a session exists.
    AllData::LoadDefaults();
    AllData::Upgrading = false;
    AllData::PcData.clear();
    AllData::PacketData.clear();
    for (QByteArray &m : AllData::ModeData)
        m.clear();
    sent.clear();
    leaves.clear();
    overlay.clear();
    messages.clear();
    disconnects = closes = restarts = connects = refreshes = 0;
    linkType = Usb;
    // The transfer and the link type source must be set before the first link event or reply, as
    // the session works with both.
    session = new DeviceSession(this);
    transfer = new TransferState(this);
    session->setTransfer(transfer);
    session->setLinkTypeSource([this] { return linkType; });
    connect(session, &DeviceSession::send, this,
            [this](const QByteArray &flag, const QByteArray &frame) {
                sent.append({flag, frame});
            });
    connect(session, &DeviceSession::message, this,
            [this](const QString &title, const QString &text, int kind) {
                // Asks the session for its state while the signal is still being emitted; asking
                // after the call would show only where it ended up.
                messages.append({title, text, kind, session->state(), session->watchdogRunning()});
            });
    connect(session, &DeviceSession::leave, this,
            [this](const QByteArray &flag, const QByteArray &frame) {
                leaves.append({flag, frame});
            });
    connect(session, &DeviceSession::showOverlay, this,
            [this](const QString &text) { overlay.append(text); });
    // A hidden overlay is recorded as an empty text, so overlay.last() tells whether the overlay
    // is up and with which words.
    connect(session, &DeviceSession::hideOverlay, this, [this] { overlay.append(QString()); });
    connect(session, &DeviceSession::disconnected, this, [this] { ++disconnects; });
    connect(session, &DeviceSession::closeLink, this, [this] { ++closes; });
    connect(session, &DeviceSession::restartLinkLater, this, [this] { ++restarts; });
    connect(session, &DeviceSession::connected, this, [this] { ++connects; });
    connect(session, &DeviceSession::refreshViews, this, [this] { ++refreshes; });
    // The link is quiet at once unless a test answers for it.
    quietAsked.clear();
    connect(session, &DeviceSession::awaitQuiet, this, [this](int token) {
        // linkQuiet() is called from inside the session's own emit, so a transfer can complete
        // within the reply() that gave its last answer.
        if (quietAtOnce)
            session->linkQuiet(token);
        else
            quietAsked.append(token);
    });
    quietAtOnce = true;
}

void tst_DeviceSession::cleanup()
{
    // The session goes first, as it works with the transfer. Both have this object as parent,
    // which lives through all tests, so without the deletes every row would leave a pair behind.
    delete session;
    delete transfer;
    // Qt Test runs cleanup() after a failed row too, so an upgrade test that stops half-way does
    // not leave the static flag set for the next one.
    AllData::Upgrading = false;
}

// A failed QCOMPARE returns from this helper only, and the calling test runs on. The first failure
// in the log is then the one to look at.
void tst_DeviceSession::connectUntilReading(int link)
{
    linkType = link;
    // Event 3 reports the link as open, whichever link it is. The handshake request goes out with
    // the answer it expects as its flag.
    session->linkEvent(3);
    QCOMPARE(sent.last().second, AllData::HandshakeRequest());
    QCOMPARE(sent.last().first, AllData::HandshakeAnswer());
    session->reply(AllData::HandshakeAnswer());
    // The host frame with 127 announces the program; the device answers with the same value, 0x7F,
    // and that answer starts the full read.
    QCOMPARE(sent.last().second, AllData::GetFrame(AllData::CmdHost, 127));
    session->reply(status(0x7F));
    QCOMPARE(session->state(), DeviceSession::Reading);
    QVERIFY(session->watchdogRunning());
}

void tst_DeviceSession::feedUsbRecord(const QByteArray &record, int from)
{
    // A USB read comes as 22 packets of up to 56 bytes. Packet k holds the bytes from k * 56, so
    // packet 21 starts at 1176; mid() cuts at the end of the record, and the last packet may be
    // shorter.
    for (int k = from; k <= 21; ++k)
        session->reply(packetReply(0xFC, k, record.mid(k * 56, 56)));
}

void tst_DeviceSession::acknowledgeLastSent()
{
    // Searches from the newest frame back, since handshake or read frames may have been sent after
    // the last firmware frame. If no firmware frame was sent, nothing is acknowledged.
    for (auto s = sent.crbegin(); s != sent.crend(); ++s) {
        if (s->first.startsWith(AllData::UpgradeTag)) {
            // The block number is byte 3 of the flag. Without quint8 the end frame's 0xFF would
            // become -1 where char is signed.
            session->upgradeAcknowledged(quint8(s->first.at(3)));
            return;
        }
    }
}

int tst_DeviceSession::sendsWithCode(int code) const
{
    int n = 0;
    // The command code is byte 4 of a frame. The size check skips shorter frames, and the
    // comparison adds 1 or 0.
    for (const auto &s : sent)
        n += s.second.size() > 4 && quint8(s.second.at(4)) == code;
    return n;
}

void tst_DeviceSession::fullReadTakesEachPacketOnce_data()
{
    QTest::addColumn<QString>("duplicate");
    // The undisturbed read is the baseline: the rows below must end with exactly the same counts.
    QTest::newRow("in order") << QString();
    QTest::newRow("connected twice") << "7F";
    QTest::newRow("handshake answered twice") << "A6";
    QTest::newRow("packet 3 twice") << "FC3";
    QTest::newRow("reset done during the read") << "F9";
}

void tst_DeviceSession::fullReadTakesEachPacketOnce()
{
    QFETCH(QString, duplicate);
    const QByteArray record = deviceRecord(23);
    AllData::LoadDefaults();
    connectUntilReading(Usb);
    // The disturbance comes after packets 0 to 3, when the session has taken packet 3 and waits
    // for packet 4.
    for (int k = 0; k <= 3; ++k)
        session->reply(packetReply(0xFC, k, record.mid(k * 56, 56)));
    if (duplicate == "7F")
        session->reply(status(0x7F));
    else if (duplicate == "A6")
        session->reply(AllData::HandshakeAnswer());
    else if (duplicate == "FC3")
        session->reply(packetReply(0xFC, 3, record.mid(3 * 56, 56)));
    else if (duplicate == "F9")
        session->reply(status(0xF9));
    feedUsbRecord(record, 4);

    // The answer 0x7F brings the request for packet 0, and packets 0 to 20 each bring the next: 1
    // + 21 = 22. A duplicate that was taken would add another request.
    QCOMPARE(sendsWithCode(0xFC), 22);
    // The volume and the three-way flag stand near the end of the record, so a packet stored twice
    // or out of place would show in them.
    QCOMPARE(AllData::MainVol, 23);
    QCOMPARE(AllData::FreqModeFlag, 1);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, QStringLiteral("数据更新完成"));
    QCOMPARE(messages.first().kind, 1);
    // The watchdog is already stopped when the message appears; still running, it could expire
    // while the user reads it.
    QVERIFY(!messages.first().watchdog);
    QCOMPARE(session->state(), DeviceSession::Connected);
    QCOMPARE(connects, 1);

    // A packet that comes after the read is over starts nothing.
    sent.clear();
    // Packet 21 could end a read once more and packet 0 could begin one, so both ends are tried.
    session->reply(packetReply(0xFC, 21, record.mid(21 * 56, 56)));
    session->reply(packetReply(0xFC, 0, record.left(56)));
    QVERIFY(sent.isEmpty());
    QCOMPARE(messages.size(), 1);
}

void tst_DeviceSession::shortOrBrokenRepliesChangeNothing_data()
{
    QTest::addColumn<int>("link");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text"); // the one message expected, empty for none

    // Data functions run before init(), so no session exists here. deviceRecord() needs only
    // AllData.
    const QByteArray record = deviceRecord(23);
    QByteArray cut = packetReply(0xFC, 0, record.left(56));
    // 50 of the 60 bytes stay. The length byte still says 58, but only 48 bytes follow it.
    cut.chop(10);
    QTest::newRow("packet shorter than its length") << Usb << cut << QString();
    QTest::newRow("packet without index") << Usb << QByteArray::fromHex("FC00") << QString();
    // Length and checksum are right here. Only the index is wrong: the read has just begun and
    // waits for packet 0.
    QTest::newRow("packet skips ahead")
        << Usb << packetReply(0xFC, 1, record.left(56)) << QString();
    QByteArray longCut = recordReply(0xF8, record);
    longCut.chop(100);
    QTest::newRow("record shorter than its length") << Net << longCut << QString();
    // The frame is consistent, with a length of 1001 for 1000 data bytes and the trailing byte, so
    // it gets past the length check and fails in the loader. That is why this row alone expects a
    // message.
    QTest::newRow("record the loader refuses")
        << Net << recordReply(0xF8, record.left(1000)) << QStringLiteral("数据出错");
}

void tst_DeviceSession::shortOrBrokenRepliesChangeNothing()
{
    QFETCH(int, link);
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    AllData::LoadDefaults();
    // 61 differs from the 23 in the record, so even a partly loaded reply would show.
    AllData::MainVol = 61;
    connectUntilReading(link);
    // The handshake and the first read request are already in sent, so the test compares with this
    // count and not with zero.
    const int before = int(sent.size());
    session->reply(reply);
    QCOMPARE(AllData::MainVol, 61);
    QCOMPARE(refreshes, 0);
    if (text.isEmpty()) {
        QCOMPARE(sent.size(), before);
        QVERIFY(messages.isEmpty());
        // A broken reply does not end the read: the session goes on waiting for a good one, and
        // the watchdog or the link decides if none comes.
        QVERIFY(session->read().running());
    } else {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().text, text);
        QCOMPARE(messages.first().kind, 0);
        // What the device holds is asked for again.
        QCOMPARE(sent.size(), before + 1);
        QCOMPARE(sent.last().second, AllData::GetFrame(AllData::CmdReadAll));
    }
}

void tst_DeviceSession::giveUpEndsTheAttempt_data()
{
    QTest::addColumn<int>("how"); // 0 worker's give-up, 1 watchdog, 2 lost link
    QTest::addColumn<QString>("text");
    QTest::newRow("give-up") << 0 << QStringLiteral("设备未响应，请检查相应的接口！");
    QTest::newRow("watchdog") << 1 << QStringLiteral("设备未响应，请检查相应的接口！");
    QTest::newRow("lost link") << 2 << QStringLiteral("USB接口已断开！");
}

void tst_DeviceSession::giveUpEndsTheAttempt()
{
    QFETCH(int, how);
    QFETCH(QString, text);
    const QByteArray record = deviceRecord(23);
    AllData::LoadDefaults();
    connectUntilReading(Usb);
    // Packets 0 to 9 are in, so the session waits for packet 10 when the attempt ends.
    for (int k = 0; k < 10; ++k)
        session->reply(packetReply(0xFC, k, record.mid(k * 56, 56)));

    if (how == 0)
        session->linkEvent(-2);
    else if (how == 1)
        session->watchdogExpired();
    else
        session->linkEvent(-3);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, text);
    // The state is Failed before the message goes out, so replies that arrive while the user reads
    // it already meet a closed attempt.
    QCOMPARE(messages.first().state, DeviceSession::Failed);
    QVERIFY(!messages.first().watchdog);

    // The device finishes its read behind the message: nothing of it is taken.
    const int before = int(sent.size());
    const int mainVol = AllData::MainVol;
    // These start with packet 10, exactly the one the read was waiting for. If the failure had not
    // ended the read, they would complete it.
    feedUsbRecord(record, 10);
    session->reply(status(0x7F));
    QCOMPARE(sent.size(), before);
    QCOMPARE(AllData::MainVol, mainVol);
    QCOMPARE(messages.size(), 1);
    // A second report of the same failure does not stack a second message.
    session->linkEvent(-2);
    QCOMPARE(messages.size(), 1);
}

void tst_DeviceSession::wrongHandshakeEndsTheAttempt()
{
    session->linkEvent(3);
    // The reply starts with the handshake's code but has the wrong content: a device answered,
    // though not a matching one.
    session->reply(QByteArray::fromHex("A60000"));
    QCOMPARE(closes, 1);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, QStringLiteral("请检查当前设备是否配套！"));
    QCOMPARE(session->state(), DeviceSession::Failed);
    // linkType is Usb from init(), so a read started by this late answer would show as a 0xFC
    // request.
    session->reply(status(0x7F));
    QCOMPARE(sendsWithCode(0xFC), 0);
}

void tst_DeviceSession::repliesOutsideTheirTransferAreDropped_data()
{
    // Test columns hold the kind as an int, which needs no metatype registration for the enum; the
    // test casts it back.
    QTest::addColumn<int>("running"); // TransferState::Kind, Idle for none
    QTest::addColumn<QByteArray>("reply");

    const QByteArray chunk(56, '\x11');
    QTest::newRow("store done, none running") << int(TransferState::Idle) << status(0xFB);
    QTest::newRow("download ack, none running") << int(TransferState::Idle) << status(0xFD);
    QTest::newRow("import ack, none running") << int(TransferState::Idle) << status(0xF1);
    QTest::newRow("recall packet, none running")
        << int(TransferState::Idle) << packetReply(0xFA, 0, chunk);
    QTest::newRow("export packet during an import")
        << int(TransferState::Import) << packetReply(0xF2, 0, chunk);
    QTest::newRow("mode record during a recall")
        << int(TransferState::Recall) << recordReply(0xF3, QByteArray(1193, '\0'));
    QTest::newRow("upgrade ready without a start") << int(TransferState::Idle) << status(0xFE);
    QTest::newRow("upgrade ready during an export") << int(TransferState::Export) << status(0xFE);
}

void tst_DeviceSession::repliesOutsideTheirTransferAreDropped()
{
    QFETCH(int, running);
    QFETCH(QByteArray, reply);
    connectUntilReading(Net);
    session->reply(recordReply(0xF8, deviceRecord(40)));
    QCOMPARE(session->state(), DeviceSession::Connected);
    messages.clear();
    sent.clear();
    refreshes = 0;
    // Filled with 0x22, a value that none of the replies carries. A recall or export reply stored
    // here by mistake would change it.
    AllData::ModeData[0] = QByteArray(1193, '\x22');
    if (running != TransferState::Idle)
        QVERIFY(transfer->begin(TransferState::Kind(running)));
    const QByteArray modeData = AllData::ModeData[0];

    session->reply(reply);
    QVERIFY(sent.isEmpty());
    QVERIFY(messages.isEmpty());
    QCOMPARE(refreshes, 0);
    QVERIFY(!AllData::Upgrading);
    QCOMPARE(AllData::ModeData[0], modeData);
    // The reply must not end the running transfer either, nor start one where none ran.
    QCOMPARE(int(transfer->kind()), running);
}

void tst_DeviceSession::startUpgrade(int bytes)
{
    // Connecting over the network takes a single record instead of 22 packets. The link is
    // switched to USB afterwards, for the upgrade itself.
    connectUntilReading(Net);
    session->reply(recordReply(0xF8, deviceRecord(40)));
    linkType = Usb;
    AllData::UpgradeImage = QByteArray(bytes, '\x5A');
    AllData::UpgradeBlock.clear();
    // These counters are static in AllData and init() does not reset them, so an earlier upgrade
    // test would otherwise shift the block numbers.
    AllData::UpgradeBlockNo = AllData::UpgradePacketNo = AllData::UpgradeSent = 0;
    QVERIFY(transfer->begin(TransferState::UpgradeStart));
    messages.clear();
    sent.clear();
    // 0xFE is the device's word that it is ready. It counts only while UpgradeStart is running,
    // and it brings the first packet, block 0.
    session->reply(status(0xFE));
    QVERIFY(AllData::Upgrading);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().first, AllData::UpgradeFlag(0));
}

void tst_DeviceSession::upgradeFlagNeverOutlivesTheUpgrade_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("texts");
    const QString unfinished = QStringLiteral("升级未完成，请重新升级！");
    QTest::newRow("completed") << "end" << QStringList{QStringLiteral("升级成功，请重新启动！")};
    // The device never says it took the end of the image.
    QTest::newRow("end frame unanswered")
        << "end unanswered"
        << QStringList{QStringLiteral("设备未响应，请检查相应的接口！"), unfinished};
    QTest::newRow("given up") << "give-up"
                              << QStringList{QStringLiteral("设备未响应，请检查相应的接口！"),
                                             unfinished};
    QTest::newRow("link lost twice")
        << "lost twice" << QStringList{QStringLiteral("USB接口已断开！"), unfinished};
    // A new connection drops the upgrade without any message, so the list is empty.
    QTest::newRow("new connect") << "connect" << QStringList();
}

void tst_DeviceSession::upgradeFlagNeverOutlivesTheUpgrade()
{
    QFETCH(QString, end);
    QFETCH(QStringList, texts);
    startUpgrade(2048);
    // Matches both "end" and "end unanswered", which share the way up to the end frame.
    if (end.startsWith("end")) {
        // startUpgrade() leaves one frame sent and each acknowledgement brings one more: 1 + 36 =
        // 37, the last being the end frame.
        for (int i = 0; i < 36; ++i)
            acknowledgeLastSent();
        QCOMPARE(sent.size(), 37); // 36 packets and the end frame
        QCOMPARE(sent.last().first, AllData::UpgradeFlag(0xFF));
        QCOMPARE(sent.last().second, AllData::GetFrame(AllData::CmdUpgradeEnd));
        // Nothing is told and nothing closed before the device has answered the end frame.
        QVERIFY(messages.isEmpty());
        QCOMPARE(closes, 0);
        QVERIFY(session->upgradeRunning());
        if (end == "end") {
            acknowledgeLastSent();
            QCOMPARE(closes, 1); // on the answer, not on a timer
            // Repeated answers to the end frame must bring no second success message. The
            // comparison with texts below would show one.
            for (int i = 0; i < 3; ++i)
                acknowledgeLastSent();
        } else {
            session->linkEvent(-2);
        }
        QCOMPARE(sent.size(), 37);
    } else if (end == "give-up") {
        session->linkEvent(-2);
        QCOMPARE(closes, 1); // the packets the worker kept are dropped
    } else if (end == "lost twice") {
        acknowledgeLastSent();
        session->linkEvent(-3);
        // The first loss during an upgrade asks for the link again instead of reporting a failure.
        // The flag is down while the link is away, although the upgrade itself is kept.
        QCOMPARE(restarts, 1);
        QVERIFY(messages.isEmpty());
        QVERIFY(!AllData::Upgrading);
        acknowledgeLastSent(); // the upgrade goes on over the reopened link
        // One frame from startUpgrade(), one after each of the two acknowledgements.
        QCOMPARE(sent.size(), 3);
        session->linkEvent(-3);
        // The link is reopened once per upgrade. The second loss ends it, with the link's message
        // and then the unfinished one.
        QCOMPARE(restarts, 1);
    } else {
        session->linkEvent(3);
    }
    QVERIFY(!AllData::Upgrading);
    QVERIFY(!session->upgradeRunning());
    QStringList shown;
    for (const Message &m : messages)
        shown << m.text;
    QCOMPARE(shown, texts);
    // A late firmware acknowledgement sends nothing more.
    const int before = int(sent.size());
    // In the "connect" row a handshake request was sent after the last firmware frame; the search
    // from the end passes over it and still finds that frame.
    acknowledgeLastSent();
    QCOMPARE(sent.size(), before);
}

void tst_DeviceSession::importEndsWithAQuietRead()
{
    int steps = 0;
    // importBatch is the signal that carries the import on, so counting it shows when its last
    // step is released.
    connect(session, &DeviceSession::importBatch, this, [&steps] { ++steps; });
    connectOverNet();
    runUntilLastAnswer(TransferState::Import);
    giveLastAnswer(TransferState::Import);
    // The import's last step waits for the read of what the device now holds.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().second, AllData::GetFrame(AllData::CmdReadAll));
    QCOMPARE(steps, 0);
    session->reply(recordReply(0xF8, deviceRecord(33)));
    // 33 differs from the 40 loaded while connecting, so the value must come from this second
    // read.
    QCOMPARE(AllData::MainVol, 33);
    QCOMPARE(steps, 1);
    QVERIFY(messages.isEmpty());
}

void tst_DeviceSession::connectOverNet()
{
    connectUntilReading(Net);
    session->reply(recordReply(0xF8, deviceRecord(40)));
    QCOMPARE(session->state(), DeviceSession::Connected);
    // refreshes and overlay keep what the connection added. Tests that look at them reset them,
    // compare with an earlier count or look at the last entry.
    messages.clear();
    sent.clear();
}

void tst_DeviceSession::runUntilLastAnswer(TransferState::Kind kind)
{
    switch (kind) {
    case TransferState::Recall:
        QVERIFY(transfer->begin(kind, 2));
        break;
    case TransferState::Export:
    case TransferState::ImportCheck:
    case TransferState::ExportCheck:
        // Beginning at the last mode makes one answer enough to finish, without feeding the modes
        // before it.
        QVERIFY(transfer->begin(kind, TransferState::LastMode));
        break;
    case TransferState::Import:
        QVERIFY(transfer->begin(kind, TransferState::LastMode));
        // With no data left for this mode the import has nothing more to send, and a single 0xF1
        // is its last answer.
        AllData::ModeData[TransferState::LastMode].clear();
        break;
    case TransferState::Download:
        AllData::PcData.clear();
        QVERIFY(transfer->begin(kind));
        // The file is the first part of a device record with the three-way byte set. The read that
        // ends the download is compared with it, so a device record without that byte would count
        // as not taken.
        transfer->setExpected(deviceRecord(40).left(AllData::ModeRecordLength()));
        break;
    default:
        // Fails loudly for a kind that has no counted answers, instead of letting the test go on
        // without a transfer.
        QFAIL("no counted transfer");
    }
}

void tst_DeviceSession::giveLastAnswer(TransferState::Kind kind)
{
    switch (kind) {
    case TransferState::Recall:
        // The current settings serve as the answer, so the record has a length the loader accepts.
        session->reply(recordReply(0xF7, AllData::SaveModeData()));
        break;
    case TransferState::Export:
    case TransferState::ImportCheck:
    case TransferState::ExportCheck:
        session->reply(recordReply(0xF3, AllData::SaveModeData()));
        break;
    case TransferState::Import:
        session->reply(status(0xF1));
        break;
    case TransferState::Download:
        session->reply(status(0xFD));
        break;
    default:
        break;
    }
}

QStringList tst_DeviceSession::shownTexts() const
{
    QStringList shown;
    for (const Message &m : messages)
        shown << m.text;
    return shown;
}

// The last answer of a transfer that counts answers completes it only once the link has been
// quiet after it; the quiet of an earlier request completes nothing.
void tst_DeviceSession::countedTransferEndsOnceTheLinkIsQuiet_data()
{
    // Idle stands for the full read of a new connection, which is counted too though it is no
    // transfer.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("done"); // the message, or the signal that carries the transfer on
    QTest::newRow("recall") << int(TransferState::Recall) << QStringLiteral("模式调用完成！");
    QTest::newRow("export, last mode") << int(TransferState::Export) << QStringLiteral("export");
    QTest::newRow("import, last mode") << int(TransferState::Import) << QStringLiteral("read");
    QTest::newRow("download") << int(TransferState::Download) << QStringLiteral("read");
    QTest::newRow("full read") << int(TransferState::Idle) << QStringLiteral("数据更新完成");
}

void tst_DeviceSession::countedTransferEndsOnceTheLinkIsQuiet()
{
    QFETCH(int, kind);
    QFETCH(QString, done);
    int exports = 0;
    connect(session, &DeviceSession::exportFull, this, [&exports] { ++exports; });
    quietAtOnce = false;
    if (kind == TransferState::Idle) {
        connectUntilReading(Net);
        sent.clear();
        session->reply(recordReply(0xF8, deviceRecord(40)));
        // The record is in, but the connection does not count as made until the quiet has been
        // reported.
        QCOMPARE(session->state(), DeviceSession::Reading);
    } else {
        // The connection needs its own quiet to complete, so quiet is held back only once the
        // session is connected.
        quietAtOnce = true;
        connectOverNet();
        quietAtOnce = false;
        runUntilLastAnswer(TransferState::Kind(kind));
        giveLastAnswer(TransferState::Kind(kind));
    }
    QCOMPARE(quietAsked.size(), 1);
    QVERIFY(messages.isEmpty());
    QCOMPARE(exports, 0);
    QVERIFY(sent.isEmpty());

    // A token one lower than the one asked for stands for an earlier request and must complete
    // nothing.
    session->linkQuiet(quietAsked.first() - 1);
    QVERIFY(messages.isEmpty());
    QVERIFY(sent.isEmpty());
    session->linkQuiet(quietAsked.first());
    if (done == "export")
        QCOMPARE(exports, 1);
    else if (done == "read")
        QCOMPARE(sent.size(), 1);
    else
        QCOMPARE(shownTexts(), QStringList{done});
    // Quiet once more completes nothing more.
    const int shown = int(messages.size());
    // The same token a second time: it was used up by the completion and must not trigger another.
    session->linkQuiet(quietAsked.first());
    QCOMPARE(messages.size(), shown);
    QVERIFY(sent.size() <= 1);
}

// A stray answer while answers are counted means one of them was miscounted: the transfer ends
// as unfinished, never with its success.
void tst_DeviceSession::strayAnswerLeavesTheTransferUnfinished_data()
{
    QTest::addColumn<int>("kind");
    // The moment of the stray answer: "running" before the last answer, "quiet" after it while the
    // link is not yet quiet, "read" during the read that ends an import or a download.
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("text");
    const QString dataError = QStringLiteral("数据出错");
    const QString importUnfinished = QStringLiteral("导入未完成，请重新导入！");
    // Reads that change nothing on the device, and the check that follows an import, leave the
    // window as it was; the rest read the device again.
    QTest::newRow("recall, half-way") << int(TransferState::Recall) << "running" << dataError;
    QTest::newRow("recall, waiting for quiet")
        << int(TransferState::Recall) << "quiet" << dataError;
    QTest::newRow("export, waiting for quiet")
        << int(TransferState::Export) << "quiet" << dataError;
    QTest::newRow("import, half-way")
        << int(TransferState::Import) << "running" << importUnfinished;
    QTest::newRow("import, waiting for quiet")
        << int(TransferState::Import) << "quiet" << importUnfinished;
    QTest::newRow("import, in its read")
        << int(TransferState::Import) << "read" << importUnfinished;
    QTest::newRow("download, waiting for quiet")
        << int(TransferState::Download) << "quiet" << importUnfinished;
    // The reads that check an import or an export are counted like the transfer they check.
    QTest::newRow("import read back, half-way")
        << int(TransferState::ImportCheck) << "running" << importUnfinished;
    QTest::newRow("import read back, waiting for quiet")
        << int(TransferState::ImportCheck) << "quiet" << importUnfinished;
    QTest::newRow("export read again, waiting for quiet")
        << int(TransferState::ExportCheck) << "quiet" << dataError;
    QTest::newRow("download, in its read")
        << int(TransferState::Download) << "read" << importUnfinished;
    QTest::newRow("full read, waiting for quiet")
        << int(TransferState::Idle) << "quiet" << dataError;
    // Nothing counted: a stray answer to an edit is no news.
    QTest::newRow("nothing running") << -1 << "idle" << QString();
}

void tst_DeviceSession::strayAnswerLeavesTheTransferUnfinished()
{
    QFETCH(int, kind);
    QFETCH(QString, when);
    QFETCH(QString, text);
    int steps = 0;
    connect(session, &DeviceSession::exportFull, this, [&steps] { ++steps; });
    connect(session, &DeviceSession::importBatch, this, [&steps] { ++steps; });
    int hides = 0;
    connect(session, &DeviceSession::hideOverlay, this, [&hides] { ++hides; });
    if (kind == TransferState::Idle) {
        quietAtOnce = false;
        connectUntilReading(Net);
        session->reply(recordReply(0xF8, deviceRecord(40)));
    } else {
        connectOverNet();
        // Set after connecting and before the last answer, so that the transfer itself is what
        // waits.
        quietAtOnce = when != "quiet";
        if (kind > 0)
            runUntilLastAnswer(TransferState::Kind(kind));
        if (when == "quiet" || when == "read")
            giveLastAnswer(TransferState::Kind(kind));
        if (when == "read")
            QVERIFY(session->read().running());
    }
    // Setting up may already have hidden the overlay and sent frames. Only what the stray answer
    // causes is counted.
    hides = 0;
    sent.clear();
    session->strayAnswer();
    QCOMPARE(shownTexts(), text.isEmpty() ? QStringList() : QStringList{text});
    if (text.isEmpty())
        return;
    QCOMPARE(messages.first().kind, 0);
    // The transfer ends but the connection stays: a miscount is no reason to drop the link.
    QVERIFY(transfer->isIdle());
    QCOMPARE(session->state(), DeviceSession::Connected);
    const bool readsAgain = kind == TransferState::Idle || kind == TransferState::Recall ||
                            kind == TransferState::Import || kind == TransferState::Download;
    if (readsAgain) {
        // Tested in full by failureShowsWhatTheDeviceHolds.
        QCOMPARE(hides, 0);
        QCOMPARE(sent.size(), 1);
        QVERIFY(session->read().running());
        return;
    }
    QCOMPARE(hides, 1);
    QVERIFY(sent.isEmpty());
    QVERIFY(!session->read().running());

    // What comes after ends nothing a second time and completes nothing.
    const QByteArray late = deviceRecord(33);
    const int refreshesBefore = refreshes;
    // All the ways an ended transfer could still be completed are tried in turn: old quiet tokens,
    // a late record, its last answer and another stray one.
    for (int token : quietAsked)
        session->linkQuiet(token);
    session->reply(recordReply(0xF8, late));
    if (kind > 0)
        giveLastAnswer(TransferState::Kind(kind));
    session->strayAnswer();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(steps, 0);
    QCOMPARE(refreshes, refreshesBefore);
}

// A download ends with a read of the device's current setting: only the file found there is a
// download done.
void tst_DeviceSession::downloadEndsWithWhatTheDeviceHolds_data()
{
    QTest::addColumn<int>("link");
    QTest::addColumn<bool>("taken");
    QTest::newRow("WIFI, file taken") << Net << true;
    QTest::newRow("WIFI, device kept its setting") << Net << false;
    QTest::newRow("USB, file taken") << Usb << true;
    QTest::newRow("USB, device kept its setting") << Usb << false;
}

void tst_DeviceSession::downloadEndsWithWhatTheDeviceHolds()
{
    QFETCH(int, link);
    QFETCH(bool, taken);
    connectOverNet();
    // The connection was made over the network; from here the session sees the link under test, so
    // the read that ends the download comes as one record or as 22 packets.
    linkType = link;
    runUntilLastAnswer(TransferState::Download);
    // Copied while the transfer still runs, for comparison after it has ended.
    const QByteArray file = transfer->expected();
    giveLastAnswer(TransferState::Download);
    QVERIFY(messages.isEmpty());
    // The device's acknowledgement alone does not finish a download, which stays running until the
    // read has shown the result.
    QVERIFY(transfer->isRunning(TransferState::Download));

    QByteArray device = deviceRecord(40);
    // Flips one bit within the part that the file covers. The smallest difference is enough to
    // make the download unfinished.
    if (!taken)
        device[100] = char(quint8(device.at(100)) ^ 1);
    // Checks the test's own data: the record begins with the file exactly in the rows that say so.
    QCOMPARE(device.startsWith(file), taken);
    if (link == Net)
        session->reply(recordReply(0xF8, device));
    else
        feedUsbRecord(device);
    QVERIFY(transfer->isIdle());
    // The views show what the device holds either way.
    QVERIFY(AllData::SaveModeData() == device.left(AllData::ModeRecordLength()));
    QCOMPARE(shownTexts(), QStringList{taken ? QStringLiteral("数据下载完成")
                                             : QStringLiteral("导入未完成，请重新导入！")});
}

// The device's word for another block, or for a packet before the end frame, moves nothing on.
void tst_DeviceSession::upgradeMovesOnlyOnTheBlockInFlight()
{
    // 56 bytes fit in one packet, so block 0 is followed directly by the end frame.
    startUpgrade(56);
    // Block 1 while block 0 is in flight: nothing further may be sent.
    session->upgradeAcknowledged(1);
    QCOMPARE(sent.size(), 1);
    acknowledgeLastSent();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.last().second, AllData::GetFrame(AllData::CmdUpgradeEnd));
    // The packet's acknowledgement once more is not the end's.
    session->upgradeAcknowledged(0);
    QVERIFY(messages.isEmpty());
    QVERIFY(session->upgradeRunning());
    // Only the end frame's own block number completes the upgrade.
    session->upgradeAcknowledged(DeviceSession::EndBlock);
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("升级成功，请重新启动！")});
}

void tst_DeviceSession::everyAttemptTellsItsOwnFailure_data()
{
    QTest::addColumn<QString>("ended"); // how the last attempt ended
    QTest::addColumn<int>("failure");   // the link event that ends each of the next attempts
    QTest::addColumn<QString>("text");
    const QString noReply = QStringLiteral("设备未响应，请检查相应的接口！");
    const QString netFailed = QStringLiteral("网络连接超时，请检查你的网络连接！");
    QTest::newRow("network refused, again and again") << "nothing" << -4 << netFailed;
    QTest::newRow("USB absent, again and again") << "nothing" << -2 << noReply;
    QTest::newRow("after a lost USB link") << "lost link" << -2 << noReply;
    QTest::newRow("after a good-bye that never came") << "no good-bye" << -4 << netFailed;
}

void tst_DeviceSession::everyAttemptTellsItsOwnFailure()
{
    QFETCH(QString, ended);
    QFETCH(int, failure);
    QFETCH(QString, text);
    if (ended != "nothing") {
        connectUntilReading(Net);
        session->reply(recordReply(0xF8, deviceRecord(40)));
        QCOMPARE(session->state(), DeviceSession::Connected);
        if (ended == "lost link")
            session->linkEvent(-3);
        else
            session->userDisconnects(); // and the device never answers the host-leaves frame
        // The lost link has told its own message, which is not among those counted below.
        messages.clear();
    }
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // Marks a new attempt, so that its failure is told again. Without it the session treats
        // the next report as a repeat of the failure already shown and stays silent.
        session->attemptStarts();
        session->linkEvent(failure);
        QCOMPARE(messages.size(), attempt);
        QCOMPARE(messages.last().text, text);
        QCOMPARE(messages.last().kind, 0);
        QCOMPARE(session->state(), DeviceSession::Failed);
    }
    // A late report of the same attempt still stacks nothing.
    session->linkEvent(failure);
    QCOMPARE(messages.size(), 3);

    // The next attempt that opens connects as ever.
    session->attemptStarts();
    const int before = int(sent.size());
    session->reply(status(0x7F)); // nothing is open yet: a stray reply starts nothing
    QCOMPARE(sent.size(), before);
    connectUntilReading(Net);
    session->reply(recordReply(0xF8, deviceRecord(33)));
    QCOMPARE(session->state(), DeviceSession::Connected);
    QCOMPARE(AllData::MainVol, 33);
}

void tst_DeviceSession::interruptedWriteSaysWhatIsUnfinished_data()
{
    QTest::addColumn<int>("kind"); // TransferState::Kind
    QTest::addColumn<int>("event");
    QTest::addColumn<QStringList>("texts");
    const QString noReply = QStringLiteral("设备未响应，请检查相应的接口！");
    // Connected over the network below.
    const QString lost = QStringLiteral("网络连接已断开！");
    const QString importAgain = QStringLiteral("导入未完成，请重新导入！");
    const QString upgradeAgain = QStringLiteral("升级未完成，请重新升级！");
    QTest::newRow("download, given up")
        << int(TransferState::Download) << -2 << QStringList{noReply, importAgain};
    QTest::newRow("download, link lost")
        << int(TransferState::Download) << -3 << QStringList{lost, importAgain};
    QTest::newRow("import, given up")
        << int(TransferState::Import) << -2 << QStringList{noReply, importAgain};
    QTest::newRow("import, link lost")
        << int(TransferState::Import) << -3 << QStringList{lost, importAgain};
    QTest::newRow("upgrade start unanswered")
        << int(TransferState::UpgradeStart) << -2 << QStringList{noReply, upgradeAgain};
    // Reading from the device leaves it as it was: the link's message says all.
    QTest::newRow("recall, given up") << int(TransferState::Recall) << -2 << QStringList{noReply};
    QTest::newRow("export, link lost") << int(TransferState::Export) << -3 << QStringList{lost};
    QTest::newRow("nothing running") << int(TransferState::Idle) << -2 << QStringList{noReply};
}

void tst_DeviceSession::interruptedWriteSaysWhatIsUnfinished()
{
    QFETCH(int, kind);
    QFETCH(int, event);
    QFETCH(QStringList, texts);
    connectUntilReading(Net);
    session->reply(recordReply(0xF8, deviceRecord(40)));
    QCOMPARE(session->state(), DeviceSession::Connected);
    messages.clear();
    if (kind != TransferState::Idle)
        QVERIFY(transfer->begin(TransferState::Kind(kind)));

    session->linkEvent(event);
    QStringList shown;
    for (const Message &m : messages) {
        shown << m.text;
        QCOMPARE(m.kind, 0);
        QCOMPARE(m.title, QStringLiteral("错误！"));
    }
    // The order counts: first what happened to the link, then what the user has to do again.
    QCOMPARE(shown, texts);
    QVERIFY(transfer->isIdle());
    // The second report of the same end tells nothing more.
    session->linkEvent(-2);
    QCOMPARE(messages.size(), texts.size());
}

void tst_DeviceSession::storeAnsweredDuringAnotherTransfer()
{
    connectUntilReading(Net);
    session->reply(recordReply(0xF8, deviceRecord(40)));
    messages.clear();
    sent.clear();
    // The user stores a mode and, before the device has answered, recalls another one.
    transfer->beginStore();
    QVERIFY(transfer->begin(TransferState::Recall, 2));
    session->reply(status(0xFB));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, QStringLiteral("模式保存完成！"));
    QVERIFY(transfer->isRunning(TransferState::Recall));
    // The store's answer belongs to no step of the recall and must not make it send anything.
    QVERIFY(sent.isEmpty());

    session->reply(recordReply(0xF7, AllData::SaveModeData()));
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.last().text, QStringLiteral("模式调用完成！"));
    // One answer per store: a repeated FB says nothing.
    session->reply(status(0xFB));
    QCOMPARE(messages.size(), 2);
}

void tst_DeviceSession::diagnosticsGoToTheSessionCategory()
{
    connectUntilReading(Net);
    logLines.clear();
    // Both the filter and the handler apply to the whole process, so the earlier ones are kept and
    // put back below.
    earlierFilter = QLoggingCategory::installFilter(sessionAndPlainDebugOn);
    const QtMessageHandler earlierHandler = qInstallMessageHandler(keepDebugLine);
    // During the read this reply starts nothing, but it is logged. The expired watchdog gives the
    // second line.
    session->reply(QByteArray::fromHex("F9"));
    session->watchdogExpired();
    // Restored before the first check, because a failing QCOMPARE returns at once and would leave
    // the handler in place for the later tests.
    qInstallMessageHandler(earlierHandler);
    QLoggingCategory::installFilter(earlierFilter);
    earlierFilter = nullptr;

    QStringList texts;
    for (const LogLine &line : logLines) {
        // A line logged with plain qDebug() would arrive here with the category "default" and
        // fail.
        QCOMPARE(line.category, QByteArray("veltra.session"));
        texts << line.text;
    }
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.at(0).contains(QStringLiteral("上传的数据：F9")), qPrintable(texts.at(0)));
    QVERIFY2(texts.at(1).contains(QStringLiteral("timer Out")), qPrintable(texts.at(1)));
    // The prefix names the source file without its directories.
    QVERIFY(texts.at(0).startsWith(QStringLiteral("[devicesession.cpp][")));
}

// A reset reply during an upgrade starts no read: the upgrade's packets would be in its way, and
// a stray answer ending that read must not leave the upgrade flag behind it.
void tst_DeviceSession::resetReplyDuringAnUpgradeStartsNoRead()
{
    startUpgrade(56);
    session->reply(status(0xF9));
    QVERIFY(!session->read().running());
    session->strayAnswer();
    QVERIFY(messages.isEmpty());
    QVERIFY(session->upgradeRunning());
    QVERIFY(AllData::Upgrading);
    // The first acknowledgement takes the only packet and brings the end frame, the second answers
    // the end frame. The one after the loop comes late and must add no second message.
    for (int i = 0; i < 2; ++i)
        acknowledgeLastSent();
    QCOMPARE(sent.last().second, AllData::GetFrame(AllData::CmdUpgradeEnd));
    acknowledgeLastSent();
    QCOMPARE(session->state(), DeviceSession::NoLink);
    QVERIFY(!AllData::Upgrading);
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("升级成功，请重新启动！")});
}

void tst_DeviceSession::lostLinkSaysWhichLinkWent_data()
{
    QTest::addColumn<int>("link");
    QTest::addColumn<QString>("text");
    QTest::newRow("USB") << Usb << QStringLiteral("USB接口已断开！");
    QTest::newRow("WIFI") << Net << QStringLiteral("网络连接已断开！");
}

void tst_DeviceSession::lostLinkSaysWhichLinkWent()
{
    QFETCH(int, link);
    QFETCH(QString, text);
    // This spy hides the member of the same name within the test; it counts the same signal from
    // here on.
    QSignalSpy disconnects(session, &DeviceSession::disconnected);
    connectUntilReading(link);
    if (link == Usb)
        feedUsbRecord(deviceRecord(40));
    else
        session->reply(recordReply(0xF8, deviceRecord(40)));
    QCOMPARE(session->state(), DeviceSession::Connected);
    messages.clear();

    session->linkEvent(-3);
    QCOMPARE(closes, 1);
    QCOMPARE(disconnects.count(), 1);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().title, QStringLiteral("错误！"));
    QCOMPARE(messages.first().text, text);
    QCOMPARE(messages.first().kind, 0);
    QCOMPARE(messages.first().state, DeviceSession::Failed);
    // Outside an upgrade a lost link is reported and closed, not reopened.
    QCOMPARE(restarts, 0);
}

// A failure that may leave the device other than the window shows it (a recall switches the mode
// when it is asked for, a download, an import or a reset may be taken in part, a read may not have
// come whole) is followed by a read of the device, under the overlay, without a message of its
// own: the failure's message is the one the user sees.
void tst_DeviceSession::failureShowsWhatTheDeviceHolds_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("text"); // the failure's own message, if the session shows one
    const QString dataError = QStringLiteral("数据出错");
    const QString importUnfinished = QStringLiteral("导入未完成，请重新导入！");
    QTest::newRow("recall, stray answer") << "recall stray" << dataError;
    QTest::newRow("recall, record refused") << "recall refused" << dataError;
    // The title bar tells the user of a stalled transfer.
    QTest::newRow("recall, stalled") << "recall stalled" << QString();
    QTest::newRow("download, stray answer in its read") << "download stray" << importUnfinished;
    QTest::newRow("import, stray answer half-way") << "import stray" << importUnfinished;
    QTest::newRow("connect, stray answer") << "connect stray" << dataError;
    QTest::newRow("connect, record refused") << "connect refused" << dataError;
    QTest::newRow("factory reset, stray answer in its read") << "reset stray" << dataError;
}

void tst_DeviceSession::failureShowsWhatTheDeviceHolds()
{
    QFETCH(QString, failure);
    QFETCH(QString, text);
    // 1000 bytes in a consistent frame: the reply is read as a record and then refused by the
    // loader.
    const QByteArray refused = deviceRecord(40).left(1000);
    if (failure.startsWith("connect")) {
        // A stray answer while the read waits for quiet after its record.
        quietAtOnce = failure != "connect stray";
        connectUntilReading(Net);
        session->reply(recordReply(0xF8, failure == "connect stray" ? deviceRecord(40) : refused));
        if (failure == "connect stray")
            session->strayAnswer();
    } else {
        connectOverNet();
        if (failure.startsWith("recall")) {
            QVERIFY(transfer->begin(TransferState::Recall, 2));
            if (failure == "recall stray") {
                session->strayAnswer();
            } else if (failure == "recall refused") {
                session->reply(recordReply(0xF7, refused));
            } else {
                // The stall timer is found by its object name, so renaming it in TransferState
                // breaks this lookup. An interval of 0 lets it fire on the next turn of the event
                // loop instead of after the real wait.
                auto *stall = transfer->findChild<QTimer *>(QStringLiteral("transferStallTimer"));
                QVERIFY(stall);
                stall->setInterval(0);
                stall->start();
                // Runs the event loop, which the timer needs in order to fire.
                QTRY_VERIFY(transfer->isIdle());
            }
        } else if (failure == "download stray") {
            runUntilLastAnswer(TransferState::Download);
            giveLastAnswer(TransferState::Download);
            QVERIFY(session->read().running());
            // The first read's request is removed, so the read request checked at the end can only
            // be the one that the failure caused.
            sent.clear();
            session->strayAnswer();
        } else if (failure == "import stray") {
            QVERIFY(transfer->begin(TransferState::Import, 2));
            session->strayAnswer();
        } else if (failure == "reset stray") {
            session->reply(status(0xF9));
            QVERIFY(session->read().running());
            sent.clear();
            session->strayAnswer();
        }
    }
    QCOMPARE(shownTexts(), text.isEmpty() ? QStringList() : QStringList{text});
    QCOMPARE(session->state(), DeviceSession::Connected);
    QVERIFY(transfer->isIdle());
    QCOMPARE(overlay.last(), QStringLiteral("数据校验中，请稍等！"));
    QCOMPARE(sent.last().second, AllData::GetFrame(AllData::CmdReadAll));
    QVERIFY(session->read().running());

    // The device's answer fills the window, and says nothing more.
    quietAtOnce = true;
    const int refreshesBefore = refreshes;
    session->reply(recordReply(0xF8, deviceRecord(33)));
    // 40 was the volume in the earlier records, so 33 shows that this last one was loaded.
    QCOMPARE(AllData::MainVol, 33);
    QCOMPARE(refreshes, refreshesBefore + 1);
    QCOMPARE(shownTexts(), text.isEmpty() ? QStringList() : QStringList{text});
    QVERIFY(overlay.last().isEmpty());
    QVERIFY(!session->read().running());
    QCOMPARE(session->state(), DeviceSession::Connected);
    // The first failure keeps the link open. It is closed only when the read that follows fails
    // too.
    QCOMPARE(disconnects, 0);
    QVERIFY(leaves.isEmpty());
}

// The read that was to put the window right fails as well: the link closes, so that the next
// connect reads the device, and the user is told it did.
void tst_DeviceSession::readAgainThatFailsClosesTheLink_data()
{
    QTest::addColumn<bool>("stray"); // or a record that does not load
    QTest::newRow("stray answer") << true;
    QTest::newRow("record refused") << false;
}

void tst_DeviceSession::readAgainThatFailsClosesTheLink()
{
    QFETCH(bool, stray);
    connectOverNet();
    QVERIFY(transfer->begin(TransferState::Recall, 2));
    // The first stray answer ends the recall and starts the read that puts the window right.
    session->strayAnswer();
    QVERIFY(session->read().running());
    if (stray)
        session->strayAnswer();
    else
        session->reply(recordReply(0xF8, deviceRecord(33).left(1000)));
    // One message for both failures: the second one shows itself through the disconnect instead of
    // repeating the same text.
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("数据出错")});
    QCOMPARE(disconnects, 1);
    QCOMPARE(leaves.size(), 1);
    // The host frame with 0 is the counterpart of the 127 sent while connecting, and the device
    // answers it with 0x00 in the same way.
    QCOMPARE(leaves.first().second, AllData::GetFrame(AllData::CmdHost, 0));
    QCOMPARE(session->state(), DeviceSession::Leaving);
    QVERIFY(!session->read().running());
    session->reply(status(0x00));
    // The extra parentheses keep the comma inside the braces from being taken as a separator
    // between macro arguments.
    QCOMPARE(shownTexts(), (QStringList{QStringLiteral("数据出错"), QStringLiteral("连接断开")}));
    auto *leaving = session->findChild<QTimer *>(QStringLiteral("leaveTimer"));
    QVERIFY(leaving);
    // The link closes when the leave timer has run out, even though the device has already
    // answered. The 30 seconds are a generous limit for the test, not the length of the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!leaving->isActive(), 30000);
    QCOMPARE(closes, 1);
}

// The user's disconnect tells the device at once and closes the link after the time it gives the
// device; the user hears "连接断开" once, whether the device answered or not.
void tst_DeviceSession::disconnectIsAlwaysHeard_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("closes");
    QTest::addColumn<QStringList>("shown");
    const QStringList left{QStringLiteral("连接断开")};
    QTest::newRow("the device answers") << "answer" << 1 << left;
    QTest::newRow("the device never answers") << "nothing" << 1 << left;
    QTest::newRow("the device answers twice") << "answer twice" << 1 << left;
    // The loss closes the link at once and the end of the wait closes it again, so two are
    // counted.
    QTest::newRow("the link is lost") << "lost" << 2 << left;
    // On exit no text is shown, even though the device answers in this row.
    QTest::newRow("the program exits") << "exit" << 1 << QStringList();
    // The new link closes the old one as it opens.
    QTest::newRow("a new connection at once") << "connect" << 0 << QStringList();
}

void tst_DeviceSession::disconnectIsAlwaysHeard()
{
    QFETCH(QString, meanwhile);
    // Hides the member of the same name, so the recorded count is reached through this->closes
    // below.
    QFETCH(int, closes);
    QFETCH(QStringList, shown);
    connectOverNet();
    // A transfer was still under way; it ends with the link.
    QVERIFY(transfer->begin(TransferState::Recall, 2));
    if (meanwhile == "exit")
        session->prepareExit();
    else
        session->userDisconnects();
    QCOMPARE(leaves.size(), 1);
    QCOMPARE(leaves.first().first, AllData::FrameFlag(0));
    QCOMPARE(leaves.first().second, AllData::GetFrame(AllData::CmdHost, 0));
    QVERIFY(sent.isEmpty());
    QVERIFY(transfer->isIdle());
    // Nothing is closed yet: the good-bye frame needs the link open to reach the device.
    QCOMPARE(this->closes, 0);
    if (meanwhile.startsWith("answer") || meanwhile == "exit")
        session->reply(status(0x00));
    if (meanwhile == "answer twice")
        session->reply(status(0x00));
    if (meanwhile == "lost")
        session->linkEvent(-3);
    if (meanwhile == "connect")
        session->attemptStarts();
    auto *leaving = session->findChild<QTimer *>(QStringLiteral("leaveTimer"));
    QVERIFY(leaving);
    QTRY_VERIFY_WITH_TIMEOUT(!leaving->isActive(), 30000);
    QCOMPARE(this->closes, closes);
    QCOMPARE(shownTexts(), shown);
    // In the "connect" row a new attempt is already under way, so the state there is no longer the
    // outcome of the disconnect.
    if (meanwhile != "connect")
        QCOMPARE(session->state(), DeviceSession::NoLink);
    // Neither the answer, the lost link nor the end of the wait sends a second good-bye.
    QCOMPARE(leaves.size(), 1);
}

// Runs with a QCoreApplication, so the timers get their event loop without a display. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_DeviceSession)
#include "tst_devicesession.moc"
