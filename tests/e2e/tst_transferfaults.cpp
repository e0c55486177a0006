// Every transfer of the program against an amplifier that misbehaves on the wire: replies in
// pieces down to single bytes, padded replies in pieces a few milliseconds apart, a device that
// stops for a second or two in the middle (and then answers every copy of a request that the link
// sent meanwhile), a slow device, garbage between the replies, a device that answers one request
// twice, sooner or later, one that does so and then goes silent before the last packet, one that
// does so and loses the request after it, and one that acknowledges what it does not store. Each
// row ends with the right bytes on both ends and the success message, or with a message that says
// the transfer did not finish - never with a success message over wrong bytes. A device that the
// program can ride out must end in success; one that answers twice may end either way; one that
// stores nothing can only end unfinished.

#include "alldata.h"
#include "appdriver.h"
#include "communicationthread.h"
#include "devicestate.h"
#include "mainwindow.h"
#include "simlink.h"
#include "windowdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace e2e;

namespace {

constexpr int TransferWaitMs = AppDriver::WaitMs;
constexpr int GarbageBytes = 200;
constexpr int SplitPauseMs = 15;
// Pieces of a byte or three come 1 ms apart: a record still arrives within seconds.
constexpr int TinySplitPauseMs = 1;
constexpr int TinySplit = 3;

// The texts that end a transfer without success: the link's own, then what the device was left
// with.
const QStringList Unfinished{QStringLiteral("设备未响应，请检查相应的接口！"),
                             QStringLiteral("USB接口已断开！"), QStringLiteral("网络连接已断开！"),
                             QStringLiteral("导入未完成，请重新导入！"),
                             QStringLiteral("升级未完成，请重新升级！")};
// What a read of the device (a recall, an export, a full read) says when it did not finish.
const QString DataError = QStringLiteral("数据出错");
// What a download or an import says when the device does not hold what was sent.
const QString ImportUnfinished = QStringLiteral("导入未完成，请重新导入！");
// The device acknowledges every download and import packet and stores nothing.
const QString NotStored = QStringLiteral("acknowledged, not stored");

// The frames of each transfer, counted from its first, whose answer is sent twice: the first, one
// in the middle and the last.
struct Frames
{
    int first, middle, last;
};

// A one-mode download: 21 packets. A whole-machine export: 126 packets over USB, six records over
// the network. A whole-machine import: 132 packets.
constexpr Frames DownloadFrames{1, 11, 21};
constexpr Frames ExportUsbFrames{1, 63, 126};
constexpr Frames ExportNetFrames{1, 3, 6};
constexpr Frames ImportFrames{1, 66, 132};

// The modes, as the menus number them, whose block in a whole-machine file is not the record of
// that mode in `dev`, each with the mode whose record it holds instead, if any: "6 (holds 5)".
QString wrongBlocks(const QByteArray &file, const ampsim::DeviceState &dev)
{
    constexpr int BlockSize = 1197;
    QStringList wrong;
    for (int m = 0; m < 6; ++m) {
        const QByteArray record = file.mid(m * BlockSize + 4, BlockSize - 4);
        if (record == dev.modes[m].encode())
            continue;
        QString entry = QString::number(m + 1);
        for (int other = 0; other < 6; ++other) {
            if (other != m && record == dev.modes[other].encode())
                entry += QStringLiteral(" (holds %1)").arg(other + 1);
        }
        wrong << entry;
    }
    return wrong.isEmpty() ? QString()
                           : QStringLiteral("modes ") + wrong.join(QStringLiteral(", "));
}

QString linkName(int type)
{
    return type == Usb ? QStringLiteral("USB") : QStringLiteral("WIFI");
}

} // namespace

class tst_TransferFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fullRead_data();
    void fullRead();
    void recall_data();
    void recall();
    void store_data();
    void store();
    void download_data();
    void download();
    // The whole-machine transfers take longest: each link's rows are a CTest entry of their own.
    void exportMachine_data();
    void exportMachine();
    void exportMachineWifi_data();
    void exportMachineWifi() { exportMachine(); }
    void importMachine_data();
    void importMachine();
    void importMachineWifi_data();
    void importMachineWifi() { importMachine(); }
    void upgrade_data();
    void upgrade();
    // A firmware acknowledgement sent again, late, and the packet after it lost: the copy names
    // the block the lost packet's answer would name, unless the lost one begins a block.
    void upgradeDuplicatedLost_data();
    void upgradeDuplicatedLost() { upgrade(); }
    // The same transfers against a device that answers one request twice.
    void fullReadDuplicated_data();
    void fullReadDuplicated() { fullRead(); }
    void recallDuplicated_data();
    void recallDuplicated() { recall(); }
    void downloadDuplicated_data();
    void downloadDuplicated() { download(); }
    void exportDuplicated_data();
    void exportDuplicated() { exportMachine(); }
    void importDuplicated_data();
    void importDuplicated() { importMachine(); }
    // A device that answers one request twice and loses the request after it.
    void downloadDuplicatedLost_data();
    void downloadDuplicatedLost() { download(); }
    void exportDuplicatedLost_data();
    void exportDuplicatedLost() { exportMachine(); }
    void importDuplicatedLost_data();
    void importDuplicatedLost() { importMachine(); }
    // The same at a connect, a recall and a download that end unfinished with the link up; then
    // the user disconnects.
    void disconnectAfterDuplicateLost_data();
    void disconnectAfterDuplicateLost();

private:
    // One row per link and fault; `middle` is the frame of the transfer, counted from its start,
    // at which the device stops (-1: the transfer does not run over that link).
    static void faultRows(int usbMiddle, int netMiddle);
    // A device that answers one request twice: the first, a middle and the last of the transfer
    // (over the network `net`, or none for a transfer that does not run there), the copy 0, 20,
    // 100 or 300 ms late. With `goneRows`, also a duplicate and then the device silent from the
    // last packet on.
    static void duplicateRows(Frames usb, Frames net, bool goneRows = false);
    // The answer to request k sent twice, the copy 100 or 300 ms late, when request k + 1 has gone
    // out, and request k + 1 lost on the way: the extra answer and the missing one balance. k is
    // the first request of the transfer, the one in the middle, the one before the last (the last
    // is lost) and the last (the request after the transfer is lost).
    static void duplicateLostRows(Frames usb, Frames net);
    // A device that acknowledges every download and import packet and stores nothing, on these
    // links.
    static void notStoredRows(const QList<int> &types = {Usb, Net});
    // Sets the row's fault on the device; from now on it acts.
    void applyFault();
    void connectClean(int type);
    // The messages a transfer ended with: its success message and the right bytes, or a message
    // that says it did not finish. A fault that the program can ride out must end in success.
    // The texts of the program's messages that were answered.
    static QStringList promptTexts(const ModalHandler &modal);
    // True when it ended in success.
    // `wrong` says which bytes are wrong, for the failure message.
    bool expectSuccess(const ModalHandler &modal, const QString &success, bool bytesRight,
                       const QString &wrong = QString());
    // With the link still up, once the program is done (the overlay gone), the window shows what
    // the device holds, however the transfer ended.
    void expectWindowShowsDevice();
    ModalHandler::Seen chooseAndWait(const char *button, const QString &path, ModalHandler &modal);
    // Connects, sets the row's fault and downloads a one-mode file of `sent`, a setting the device
    // does not hold, answering the transfer's modals with `modal`.
    void runDownload(int type, ModalHandler &modal, ampsim::Setting *sent);

    std::unique_ptr<AppDriver> app;
    SimLink *link = nullptr;
    QTemporaryDir dir;
    QMetaObject::Connection goneAt;
};

void tst_TransferFaults::initTestCase()
{
    QVERIFY(dir.isValid());
    app = std::make_unique<AppDriver>();
    QVERIFY(app->setUp());
    link = &app->link();
}

void tst_TransferFaults::init()
{
    QVERIFY(app->startTest());
}

void tst_TransferFaults::cleanup()
{
    QObject::disconnect(goneAt);
    link->sim().faults() = ampsim::Faults();
    app->closeWindow();
}

void tst_TransferFaults::faultRows(int usbMiddle, int netMiddle)
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("middle");
    for (int type : {Usb, Net}) {
        const int middle = type == Usb ? usbMiddle : netMiddle;
        if (middle < 0)
            continue;
        QStringList faults;
        if (type == Net)
            faults << QStringLiteral("split 1") << QStringLiteral("split 2")
                   << QStringLiteral("split 3") << QStringLiteral("split 50")
                   << QStringLiteral("split 100") << QStringLiteral("split 150")
                   << QStringLiteral("padded, split 1 every 3 ms")
                   << QStringLiteral("padded, split 2 every 5 ms")
                   << QStringLiteral("padded, split 3 every 5 ms");
        faults << QStringLiteral("pause 1 s") << QStringLiteral("pause 2 s")
               << QStringLiteral("latency 300") << QStringLiteral("garbage");
        for (const QString &fault : faults) {
            QTest::addRow("%s, %s", qPrintable(linkName(type)), qPrintable(fault))
                << type << fault << middle;
        }
    }
}

void tst_TransferFaults::duplicateRows(Frames usb, Frames net, bool goneRows)
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("middle");
    for (int type : {Usb, Net}) {
        const Frames frames = type == Usb ? usb : net;
        if (frames.first < 0)
            continue;
        QList<QPair<const char *, int>> which{{"first", frames.first}};
        if (frames.middle != frames.first)
            which.append({"middle", frames.middle});
        if (frames.last != frames.middle)
            which.append({"last", frames.last});
        for (const auto &[name, frame] : which) {
            for (int late : {0, 20, 100, 300}) {
                QTest::addRow("%s, %s answer twice, %d ms", qPrintable(linkName(type)), name, late)
                    << type << QStringLiteral("duplicate %1").arg(late) << frame;
            }
        }
        if (goneRows) {
            QTest::addRow("%s, middle answer twice, then gone", qPrintable(linkName(type)))
                << type << QStringLiteral("duplicate 0, gone at %1").arg(frames.last)
                << frames.middle;
        }
    }
}

void tst_TransferFaults::duplicateLostRows(Frames usb, Frames net)
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("middle");
    for (int type : {Usb, Net}) {
        const Frames frames = type == Usb ? usb : net;
        const QList<QPair<const char *, int>> which{{"first", frames.first},
                                                    {"middle", frames.middle},
                                                    {"next to last", frames.last - 1},
                                                    {"last", frames.last}};
        for (const auto &[name, frame] : which) {
            for (int late : {100, 300}) {
                QTest::addRow("%s, %s answer twice, %d ms, the next request lost",
                              qPrintable(linkName(type)), name, late)
                    << type << QStringLiteral("duplicate %1, next lost").arg(late) << frame;
            }
        }
    }
}

void tst_TransferFaults::notStoredRows(const QList<int> &types)
{
    for (int type : types)
        QTest::addRow("%s, %s", qPrintable(linkName(type)), qPrintable(NotStored))
            << type << NotStored << 0;
}

void tst_TransferFaults::applyFault()
{
    QFETCH(QString, fault);
    QFETCH(int, middle);
    ampsim::Faults &f = link->sim().faults();
    const int amount = fault.section(QLatin1Char(' '), 1, 1).remove(QLatin1Char(',')).toInt();
    if (fault.startsWith(QStringLiteral("split"))) {
        f.splitBytes = amount;
        f.splitPauseMs = amount <= TinySplit ? TinySplitPauseMs : SplitPauseMs;
    } else if (fault.startsWith(QStringLiteral("padded"))) {
        // A device that passes its USB reports unchanged to the network: most reads bring nothing
        // but the zeros behind a reply. The device runs in this thread, which sleeps up to 10 ms
        // between its passes while the test waits, so pieces closer than that leave a few at a
        // time: the wider spacings make the most reads that bring only zeros.
        f.bareNetwork = false;
        f.splitBytes = fault.section(QLatin1Char(' '), 2, 2).toInt();
        f.splitPauseMs = fault.section(QLatin1Char(' '), 4, 4).toInt();
    } else if (fault.startsWith(QStringLiteral("duplicate"))) {
        f.duplicateAtFrame = middle;
        f.duplicateDelayMs = amount;
        if (fault.contains(QStringLiteral("next lost")))
            f.loseAtFrame = middle + 1;
        const int gone = fault.section(QStringLiteral("gone at "), 1).toInt();
        if (gone > 0) {
            // The device goes silent at that frame of the transfer: it neither takes nor answers
            // it, nor anything after it.
            goneAt = connect(&link->sim(), &ampsim::Simulator::frameReceived, this,
                             [this, gone, count = 0](const QByteArray &) mutable {
                                 if (++count == gone)
                                     link->sim().faults().silent = true;
                             });
        }
    } else if (fault.startsWith(QStringLiteral("pause"))) {
        f.pauseMs = amount * 1000;
        if (fault.contains(QStringLiteral("block")))
            f.pauseAtBlock = middle;
        else
            f.pauseAtFrame = middle;
    } else if (fault.startsWith(QStringLiteral("latency"))) {
        f.latencyMs = amount;
    } else if (fault == QStringLiteral("no end ack")) {
        f.noEndAck = true;
    } else if (fault == QStringLiteral("garbage")) {
        f.garbageBytes = GarbageBytes;
    } else if (fault == NotStored) {
        f.ackWithoutStoring = true;
    }
    link->clearFrames();
}

void tst_TransferFaults::connectClean(int type)
{
    const ModalHandler::Seen seen = app->pressConnect(type);
    QCOMPARE(seen.text, QStringLiteral("数据更新完成"));
    link->clearFrames();
}

QStringList tst_TransferFaults::promptTexts(const ModalHandler &modal)
{
    QStringList texts;
    for (const ModalHandler::Seen &seen : modal.seen()) {
        if (seen.className == QStringLiteral("PromptDialog"))
            texts << seen.text;
    }
    return texts;
}

bool tst_TransferFaults::expectSuccess(const ModalHandler &modal, const QString &success,
                                       bool bytesRight, const QString &wrong)
{
    QFETCH(QString, fault);
    // A device that answers twice may leave the program unable to tell which answer was whose;
    // saying so is right, with one message or two. One that stores nothing leaves nothing to
    // succeed over: only the message that the download or import did not finish is right. Every
    // other fault here is one to ride out.
    const bool cannotSucceed = fault == NotStored;
    const bool mayEndUnfinished = fault.startsWith(QStringLiteral("duplicate")) || cannotSucceed;
    [&] {
        if (!mayEndUnfinished)
            QVERIFY2(modal.unexpected().isEmpty(), qPrintable(modal.unexpectedSummary()));
        QStringList texts = promptTexts(modal);
        for (const ModalHandler::Seen &seen : modal.unexpected()) {
            QVERIFY2(seen.className == QStringLiteral("PromptDialog"),
                     qPrintable(modal.unexpectedSummary()));
            texts << seen.text;
        }
        QVERIFY2(!texts.isEmpty(), "no message ended the transfer");
        if (mayEndUnfinished)
            qInfo("ended with: %s", qPrintable(texts.join(QStringLiteral(" / "))));
        if (texts.contains(success)) {
            // Never a success message over wrong bytes.
            QVERIFY2(bytesRight, qPrintable(success + QStringLiteral(" shown over wrong bytes") +
                                            (wrong.isEmpty() ? QString() : ": " + wrong)));
            QCOMPARE(texts.size(), 1);
            return;
        }
        for (const QString &text : texts) {
            QVERIFY2(Unfinished.contains(text) || text == DataError,
                     qPrintable(QStringLiteral("shown: ") + text));
        }
        if (cannotSucceed)
            QCOMPARE(texts, QStringList{ImportUnfinished});
        if (!mayEndUnfinished)
            QFAIL(qPrintable(QStringLiteral("the transfer did not finish: ") + texts.join(" / ")));
    }();
    if (QTest::currentTestFailed())
        return false;
    for (const ModalHandler::Seen &seen : modal.seen()) {
        if (seen.text == success)
            return true;
    }
    return false;
}

void tst_TransferFaults::expectWindowShowsDevice()
{
    if (!communication::CommunicationThread::linkActive)
        return;
    QVERIFY(QTest::qWaitFor([this] { return !app->overlayVisible(); }, TransferWaitMs));
    const ampsim::DeviceState &dev = link->sim().state();
    QVERIFY2(AllData::SaveModeData() == dev.current.encode(),
             "the views show a setting the device does not hold");
    QCOMPARE(AllData::MainVol, int(dev.mainVol));
    QCOMPARE(AllData::ModeNo, int(dev.modeNo));
}

ModalHandler::Seen tst_TransferFaults::chooseAndWait(const char *button, const QString &path,
                                                     ModalHandler &modal)
{
    const ModalHandler::Seen seen = app->choose(button, path, modal, TransferWaitMs);
    // Whatever the device still sends afterwards (answers to copies sent meanwhile) starts nothing.
    QTest::qWait(0);
    return seen;
}

void tst_TransferFaults::fullRead_data()
{
    // The handshake and the host announcement come first.
    faultRows(2 + 11, 3);
}

void tst_TransferFaults::fullRead()
{
    QFETCH(int, type);
    applyFault();
    QVERIFY(app->chooseLink(type));
    ModalHandler modal;
    modal.accept();
    QTest::mouseClick(app->button("toolButton_connect"), Qt::LeftButton);
    QVERIFY(modal.waitDone(TransferWaitMs));

    const ampsim::DeviceState &dev = link->sim().state();
    const bool right = AllData::SaveModeData() == dev.current.encode() &&
                       AllData::MainVol == dev.mainVol && AllData::ModeNo == dev.modeNo;
    const bool succeeded = expectSuccess(modal, QStringLiteral("数据更新完成"), right);
    expectWindowShowsDevice();
    if (type == Usb && succeeded) {
        // Each packet asked for once it came, in order; a resend repeats the one in flight.
        QList<QByteArray> requests = app->framesWithCode(0xFC);
        requests.erase(std::unique(requests.begin(), requests.end()), requests.end());
        QCOMPARE(requests.size(), 22);
        for (int k = 0; k < 22; ++k)
            QCOMPARE(payloadOf(requests.at(k)), QByteArray::fromHex("FC") + char(k));
    }
}

void tst_TransferFaults::fullReadDuplicated_data()
{
    // The handshake and the host announcement come first; then 22 packets, or one record.
    duplicateRows({3, 13, 24}, {3, 3, 3});
}

void tst_TransferFaults::recallDuplicated_data()
{
    duplicateRows({1, 11, 21}, {1, 1, 1});
}

void tst_TransferFaults::downloadDuplicated_data()
{
    duplicateRows(DownloadFrames, DownloadFrames, true);
}

void tst_TransferFaults::exportDuplicated_data()
{
    duplicateRows(ExportUsbFrames, ExportNetFrames);
}

void tst_TransferFaults::importDuplicated_data()
{
    duplicateRows(ImportFrames, ImportFrames, true);
}

void tst_TransferFaults::downloadDuplicatedLost_data()
{
    duplicateLostRows(DownloadFrames, DownloadFrames);
}

void tst_TransferFaults::exportDuplicatedLost_data()
{
    duplicateLostRows(ExportUsbFrames, ExportNetFrames);
}

void tst_TransferFaults::importDuplicatedLost_data()
{
    duplicateLostRows(ImportFrames, ImportFrames);
}

void tst_TransferFaults::disconnectAfterDuplicateLost_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("middle");
    QTest::addColumn<QString>("transfer");
    const QString fault = QStringLiteral("duplicate 100, next lost");
    // A packet request in the middle of the connect's read over USB (the handshake and the
    // announcement come first), the announcement over the network, whose next request is the
    // read; a packet request in the middle of a recall over USB, the one request of a recall over
    // the network; the last packet of a download, whose next request reads the device.
    QTest::newRow("USB, connect") << Usb << fault << 13 << "connect";
    QTest::newRow("WIFI, connect") << Net << fault << 2 << "connect";
    QTest::newRow("USB, recall") << Usb << fault << 11 << "recall";
    QTest::newRow("WIFI, recall") << Net << fault << 1 << "recall";
    QTest::newRow("USB, download") << Usb << fault << DownloadFrames.last << "download";
    QTest::newRow("WIFI, download") << Net << fault << DownloadFrames.last << "download";
}

void tst_TransferFaults::disconnectAfterDuplicateLost()
{
    QFETCH(int, type);
    QFETCH(QString, transfer);
    ModalHandler modal;
    if (transfer == "connect") {
        applyFault();
        QVERIFY(app->chooseLink(type));
        modal.accept();
        QTest::mouseClick(app->button("toolButton_connect"), Qt::LeftButton);
        QVERIFY(modal.waitDone(TransferWaitMs));
    } else if (transfer == "recall") {
        connectClean(type);
        applyFault();
        modal.accept();
        chooseAndWait("toolButton_scene", QStringLiteral("调用/模式3"), modal);
    } else {
        ampsim::Setting sent;
        runDownload(type, modal, &sent);
    }
    if (QTest::currentTestFailed())
        return;
    qInfo("ended with: %s", qPrintable(promptTexts(modal).join(QStringLiteral(" / "))));
    QVERIFY2(modal.unexpected().isEmpty(), qPrintable(modal.unexpectedSummary()));
    QVERIFY(communication::CommunicationThread::linkActive);
    expectWindowShowsDevice();

    // The user disconnects as soon as the window lets them.
    link->clearFrames();
    ModalHandler bye;
    bye.accept();
    QTest::mouseClick(app->button("toolButton_connect"), Qt::LeftButton);
    // The user is told by the time the link has closed, whether the device answered or not.
    QVERIFY(QTest::qWaitFor([] { return !communication::CommunicationThread::linkActive; },
                            TransferWaitMs));
    QCOMPARE(promptTexts(bye), QStringList{QStringLiteral("连接断开")});
    const QList<QByteArray> leaves = app->framesWithCode(0xFF);
    QCOMPARE(leaves.size(), 1);
    QCOMPARE(payloadOf(leaves.first()), QByteArray::fromHex("FF00"));
    QCOMPARE(app->button("toolButton_connect")->text(), QStringLiteral("连接"));
}

void tst_TransferFaults::recall_data()
{
    faultRows(11, 1);
}

void tst_TransferFaults::recall()
{
    QFETCH(int, type);
    connectClean(type);
    applyFault();
    ModalHandler modal;
    modal.accept();
    chooseAndWait("toolButton_scene", QStringLiteral("调用/模式3"), modal);
    const ampsim::DeviceState &dev = link->sim().state();
    const bool right =
        AllData::SaveModeData() == dev.modes[2].encode() && dev.modeNo == 2 && AllData::ModeNo == 2;
    expectSuccess(modal, QStringLiteral("模式调用完成！"), right);
    expectWindowShowsDevice();
}

void tst_TransferFaults::store_data()
{
    faultRows(1, 1);
}

void tst_TransferFaults::store()
{
    QFETCH(int, type);
    connectClean(type);
    applyFault();
    ModalHandler modal;
    modal.accept();
    chooseAndWait("toolButton_scene", QStringLiteral("保存/模式4"), modal);
    const ampsim::DeviceState &dev = link->sim().state();
    expectSuccess(modal, QStringLiteral("模式保存完成！"), dev.modes[3] == dev.current);
    QVERIFY(!(dev.modes[2] == dev.current));
    expectWindowShowsDevice();
}

void tst_TransferFaults::download_data()
{
    faultRows(11, 11);
    notStoredRows();
}

void tst_TransferFaults::runDownload(int type, ModalHandler &modal, ampsim::Setting *sent)
{
    *sent = link->sim().state().modes[5];
    sent->channels[1].vol = 44;
    const QString path = dir.filePath(QStringLiteral("mode.nv"));
    QVERIFY(writeFile(path, sent->encode()));
    connectClean(type);
    applyFault();
    modal.chooseFile(path).accept();
    chooseAndWait("toolButton_scene", QStringLiteral("导入"), modal);
}

void tst_TransferFaults::download()
{
    QFETCH(int, type);
    ModalHandler modal;
    ampsim::Setting sent;
    runDownload(type, modal, &sent);
    expectSuccess(modal, QStringLiteral("数据下载完成"), link->sim().state().current == sent);
    expectWindowShowsDevice();
}

void tst_TransferFaults::exportMachine_data()
{
    faultRows(63, -1);
}

void tst_TransferFaults::exportMachineWifi_data()
{
    faultRows(-1, 3);
}

void tst_TransferFaults::exportMachine()
{
    QFETCH(int, type);
    const QString path = dir.filePath(QStringLiteral("export.allnv"));
    QFile::remove(path);
    connectClean(type);
    applyFault();
    ModalHandler modal;
    QFETCH(QString, fault);
    if (fault.startsWith(QStringLiteral("duplicate"))) {
        // The export may end with its save dialog and a message, or with a message alone.
        modal.custom([&modal, path](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files) {
                static_cast<QDialog *>(dialog)->accept();
                return;
            }
            modal.accept(); // the message that follows the save
            files->setDirectory(QFileInfo(path).absolutePath());
            if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(QFileInfo(path).fileName());
            static_cast<QDialog *>(files)->accept();
        });
    } else {
        modal.chooseFile(path).accept();
    }
    chooseAndWait("toolButton_setting", QStringLiteral("整机导出"), modal);
    QFile file(path);
    const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const ampsim::DeviceState &dev = link->sim().state();
    expectSuccess(modal, shown("数据保存完成!"), written == machineFile(dev),
                  QStringLiteral("the file's ") + wrongBlocks(written, dev));
    expectWindowShowsDevice();
}

void tst_TransferFaults::importMachine_data()
{
    faultRows(66, -1);
    notStoredRows({Usb});
}

void tst_TransferFaults::importMachineWifi_data()
{
    faultRows(-1, 66);
    notStoredRows({Net});
}

void tst_TransferFaults::importMachine()
{
    QFETCH(int, type);
    ampsim::DeviceState changed = link->sim().state();
    for (int m = 0; m < 6; ++m)
        changed.modes[m].channels[0].vol = std::uint8_t(40 + m);
    const QString path = dir.filePath(QStringLiteral("import.allnv"));
    QVERIFY(writeFile(path, machineFile(changed)));

    connectClean(type);
    applyFault();
    ModalHandler modal;
    modal.chooseFile(path).accept();
    chooseAndWait("toolButton_setting", QStringLiteral("整机导入"), modal);
    ampsim::DeviceState stored = changed;
    for (int m = 0; m < 6; ++m)
        stored.modes[m] = link->sim().state().modes[m];
    const QByteArray held = machineFile(stored);
    expectSuccess(modal, QStringLiteral("整机模式导入完成"), held == machineFile(changed),
                  QStringLiteral("the device's ") + wrongBlocks(held, changed));
    // The views are refilled from the device afterwards.
    expectWindowShowsDevice();
}

void tst_TransferFaults::upgrade_data()
{
    faultRows(-1, -1);
    // Over USB only. The image has seven blocks: the device stops after the third, or in the last.
    QTest::newRow("USB, pause 1 s at block 3") << Usb << QStringLiteral("pause 1 s, block") << 3;
    QTest::newRow("USB, pause 2 s at block 3") << Usb << QStringLiteral("pause 2 s, block") << 3;
    QTest::newRow("USB, pause 2 s in the last block")
        << Usb << QStringLiteral("pause 2 s, block") << 6;
    QTest::newRow("USB, latency 300") << Usb << QStringLiteral("latency 300") << 0;
    QTest::newRow("USB, garbage") << Usb << QStringLiteral("garbage") << 0;
    // The device takes the whole image but never acknowledges its end.
    QTest::newRow("USB, end never acknowledged") << Usb << QStringLiteral("no end ack") << 0;
}

void tst_TransferFaults::upgrade()
{
    QByteArray image;
    for (int i = 0; i < 6444; ++i)
        image.append(char((i * 37 + i / 7) & 0xFF));
    const QString path = dir.filePath(QStringLiteral("fw.bin"));
    QVERIFY(writeFile(path, image));

    connectClean(Usb);
    const ampsim::DeviceState before = link->sim().state();
    applyFault();
    QFETCH(QString, fault);
    const bool endUnanswered = fault == QStringLiteral("no end ack");
    // The link's own messages: when one comes, what the upgrade left follows it.
    const QStringList linkMessages{QStringLiteral("设备未响应，请检查相应的接口！"),
                                   QStringLiteral("USB接口已断开！")};
    const QString success = QStringLiteral("升级成功，请重新启动！");
    const QString unfinished = QStringLiteral("升级未完成，请重新升级！");
    ModalHandler modal;
    modal
        .custom([](QWidget *dialog) {
            dialog->findChild<QAbstractButton *>(QStringLiteral("pushButton_SelectPath"))->click();
            dialog->findChild<QAbstractButton *>(QStringLiteral("toolButton_startUpdata"))->click();
        })
        .chooseFile(path)
        // The dialog stays open while the upgrade runs and comes up again as the modal on top.
        .custom([](QWidget *) {})
        .custom([&modal, &linkMessages](QWidget *message) {
            if (linkMessages.contains(ModalHandler::describe(message).text))
                modal.accept();
            if (auto *dialog = qobject_cast<QDialog *>(message))
                dialog->accept();
        });
    chooseAndWait("toolButton_setting", QStringLiteral("固件升级"), modal);
    ampsim::Simulator &sim = link->sim();
    const QStringList texts = promptTexts(modal);
    if (endUnanswered) {
        // The device has the image but never said so: no success.
        QCOMPARE(texts, (QStringList{linkMessages.first(), unfinished}));
        QVERIFY(sim.firmwareComplete());
    } else {
        const bool whole =
            sim.firmwareComplete() &&
            sim.firmwareChecksum() == QCryptographicHash::hash(image, QCryptographicHash::Sha256);
        if (!expectSuccess(modal, success, whole) && !QTest::currentTestFailed()) {
            QCOMPARE(texts.size(), 2);
            QVERIFY2(linkMessages.contains(texts.first()), qPrintable(texts.first()));
            QCOMPARE(texts.last(), unfinished);
        }
    }
    // Firmware is no setting: whether the upgrade ended or not, the device's settings are what
    // they were. A packet taken as a channel or device frame would show here.
    QVERIFY(sim.state() == before);
    QVERIFY(!AllData::Upgrading);
}

void tst_TransferFaults::upgradeDuplicatedLost_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("middle");
    // After the connect the start is frame 1 and packet k of block b frame 2 + 18 b + k. The
    // image's last block, block 6, has six packets.
    const QList<QPair<const char *, int>> lost{{"the first of block 3", 2 + 18 * 3},
                                               {"one in the middle of block 3", 2 + 18 * 3 + 8},
                                               {"the last of block 3", 2 + 18 * 3 + 17},
                                               {"the last of the image", 2 + 18 * 6 + 5}};
    for (const auto &[name, frame] : lost) {
        for (int late : {0, 100, 300, 600}) {
            QTest::addRow("USB, answer twice, %d ms late, then %s lost", late, name)
                << Usb << QStringLiteral("duplicate %1, next lost").arg(late) << frame - 1;
        }
    }
}

QTEST_MAIN(tst_TransferFaults)
#include "tst_transferfaults.moc"
