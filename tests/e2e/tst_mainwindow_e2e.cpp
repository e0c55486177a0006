// The whole program in-process against the simulated amplifier: the real main window driven through
// its title bar, its menus and its dialogs, over WIFI (a loopback port) and over USB (the hidapi
// stand-in). Each step checks what the window shows, the frames the amplifier received and the
// amplifier's state afterwards.

#include "alldata.h"
#include "appdriver.h"
#include "communicationthread.h"
#include "delayview.h"
#include "devicesession.h"
#include "mainwindow.h"
#include "menutitle.h"
#include "modalhandler.h"
#include "simlink.h"
#include "transferstate.h"
#include "wheelinput.h"
#include "windowdriver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

using communication::CommunicationThread;
using namespace e2e;

namespace {

// The two limits are equal; the separate names tell a wait for a message from a wait for a whole
// transfer.
constexpr int ModalWaitMs = AppDriver::WaitMs;
constexpr int TransferWaitMs = AppDriver::WaitMs;

} // namespace

// One AppDriver and its simulated amplifier serve the whole run, while each test function and data
// row gets its own window. A test usually connects, clears the recorded frames, queues answers in
// a ModalHandler, acts, and then compares messages, frames and amplifier state. The answers have
// to be queued first, because a modal dialog blocks the call that opens it until it is answered.
class tst_MainWindowE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectShowsTheDevice_data();
    void connectShowsTheDevice();
    void failedAttemptLeavesAUsableWindow_data();
    void failedAttemptLeavesAUsableWindow();
    void everyFailedAttemptSaysWhy_data();
    void everyFailedAttemptSaysWhy();
    void disconnectSaysGoodbye();
    void factoryResetReadsTheDeviceAgain();
    void exitTellsTheDevice();
    void duplicateAnswersReadOnce();
    void recallAMode_data();
    void recallAMode();
    void storeAMode();
    void storeAnsweredWhileARecallRuns();
    void oneModeFileSaveAndDownload_data();
    void oneModeFileSaveAndDownload();
    void wholeMachineExportAndImport_data();
    void wholeMachineExportAndImport();
    void keysAndWheelWaitForTheImport();
    void slowDeviceExportsEachModeInItsPlace();
    void importCutShortSaysItIsUnfinished_data();
    void importCutShortSaysItIsUnfinished();
    void firmwareUpgrade_data();
    void firmwareUpgrade();
    void firmwareUpgradeRefusedOverTheNetwork();
    void networkLostWhileIdleIsTold();
    void networkLostDuringARecallIsTold();

private:
    // A failed check ends this helper only; the calling test function continues with the failure
    // recorded.
    void chooseLink(int type) { QVERIFY(app->chooseLink(type)); }
    ModalHandler::Seen pressConnect(int type) { return app->pressConnect(type); }
    void connectDevice(int type);
    // Listens again on whatever link the device had left and connects over this one.
    void reconnectDeviceBack(int type);
    QToolButton *button(const char *name) const { return app->button(name); }
    // Searches the whole window by object name. A missing field gives null and a warning with the
    // name, so the reason stands in the log if the caller then crashes on it.
    QLineEdit *field(const char *name) const;
    bool overlayVisible() const { return app->overlayVisible(); }
    QList<QByteArray> framesWithCode(int code) const { return app->framesWithCode(code); }
    QMenu *menuOf(const char *buttonName) const { return ::menuOf(window, buttonName); }
    // A device slower than the link's resend, with no race against the clock: each of the next
    // `requests` requests (0 = every one) is answered only when it comes the second time, and then
    // twice, the copy 100 ms later, when the host may already wait for its next answer. The
    // requests after them are answered at once.
    void answerOnlyResendsAndTwice(int requests = 0);
    ModalHandler::Seen choose(const char *buttonName, const QString &path, ModalHandler &modal,
                              int timeoutMs = ModalWaitMs)
    {
        return app->choose(buttonName, path, modal, timeoutMs);
    }

    std::unique_ptr<AppDriver> app;
    // Belongs to the AppDriver and is valid as long as that lives; never deleted here.
    SimLink *link = nullptr;
    // The window of the test function now running.
    MainWindow *window = nullptr;
    // Removed with its content at the end of the run. The files of the tests share it, so each
    // test uses names of its own, with the link type in them where rows would otherwise collide.
    QTemporaryDir dir;
    // Kept as a member so that cleanup() can end it even when a failed check leaves the test
    // early.
    QMetaObject::Connection slowDevice;
};

void tst_MainWindowE2E::initTestCase()
{
    QVERIFY(dir.isValid());
    app = std::make_unique<AppDriver>();
    QVERIFY(app->setUp());
    link = &app->link();
}

void tst_MainWindowE2E::init()
{
    QVERIFY(app->startTest());
    window = app->window();
}

void tst_MainWindowE2E::cleanup()
{
    // Does nothing for the tests that never made the connection. For the others it stops the frame
    // counting before the next test sends its first frame.
    QObject::disconnect(slowDevice);
    app->closeWindow();
    window = nullptr;
}

// Works by counting frames in pairs: the odd one is a first send, which stays unanswered, and the
// even one is its resend, which is answered with a copy after it. This holds only while requests
// come strictly as send and resend, so call it when no other frame is under way.
void tst_MainWindowE2E::answerOnlyResendsAndTwice(int requests)
{
    ampsim::Simulator &sim = link->sim();
    sim.faults().answerOnSend = 2;
    sim.faults().duplicateDelayMs = 100;
    slowDevice = connect(&sim, &ampsim::Simulator::frameReceived, this,
                         [&sim, requests, received = 0](const QByteArray &) mutable {
                             ++received;
                             // A first send arms the copy for the frame after it, its resend.
                             if (received % 2 == 1)
                                 sim.faults().duplicateAtFrame = 2;
                             // With requests = 2 the fourth frame, the resend of the second
                             // request, switches back to answering at once. With 0 the condition
                             // is never met, since the count is at least 1 here, and the device
                             // stays slow until cleanup() or the end of the run.
                             if (received == 2 * requests)
                                 sim.faults().answerOnSend = 1;
                         });
}

QLineEdit *tst_MainWindowE2E::field(const char *name) const
{
    auto *edit = window->findChild<QLineEdit *>(QLatin1String(name));
    if (!edit)
        qWarning("no field %s", name);
    return edit;
}

void tst_MainWindowE2E::reconnectDeviceBack(int type)
{
    ampsim::Simulator &sim = link->sim();
    if (!sim.hidListening())
        QVERIFY(sim.listenHid(sim.hidSocketPath()));
    if (sim.tcpPort() == 0) {
        QVERIFY(sim.listenTcp());
        // A port of 0 stands for not listening. The new listener may have another port than the
        // old one, so the variable that names it is set again before connecting.
        qputenv("VELTRA_AMP_PORT", QByteArray::number(sim.tcpPort()));
    }
    link->clearFrames();
    connectDevice(type);
    // 23 is the main volume the simulated device starts with. Reading it again shows that the new
    // connection has really read the device and not just opened the link.
    QCOMPARE(AllData::MainVol, 23);
}

void tst_MainWindowE2E::connectDevice(int type)
{
    // Returns after the message that ends the attempt, so a test that calls this can go on with a
    // finished read. The button now offers to disconnect, and the overlay must be gone.
    const ModalHandler::Seen seen = pressConnect(type);
    QCOMPARE(seen.text, QStringLiteral("数据更新完成"));
    QCOMPARE(button("toolButton_connect")->text(), QStringLiteral("断开"));
    QVERIFY(!overlayVisible());
}

void tst_MainWindowE2E::connectShowsTheDevice_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("reads"); // read requests on the wire
    // The setting is read over USB in 22 numbered packets and over the network with one request.
    QTest::newRow("USB") << Usb << 22;
    QTest::newRow("WIFI") << Net << 1;
}

void tst_MainWindowE2E::connectShowsTheDevice()
{
    QFETCH(int, type);
    QFETCH(int, reads);
    connectDevice(type);

    const QList<QByteArray> &frames = link->frames();
    // Guards the fixed positions below: the handshake, the host announcement and at least one read
    // request.
    QVERIFY(frames.size() >= 3);
    QCOMPARE(frames.at(0), AllData::HandshakeRequest());
    QCOMPARE(payloadOf(frames.at(1)), QByteArray::fromHex("FF7F"));
    const QList<QByteArray> readFrames = framesWithCode(type == Usb ? 0xFC : 0xF8);
    QCOMPARE(readFrames.size(), reads);
    if (type == Usb) {
        // The second payload byte is the packet number, counted from 0, so the last of the 22
        // requests is FC 15 in hexadecimal.
        for (int k = 0; k < reads; ++k)
            QCOMPARE(payloadOf(readFrames.at(k)), QByteArray::fromHex("FC") + char(k));
    }

    // These are the values of the simulated device. They differ from one another, so a field read
    // from the wrong place in the packets shows up as a wrong number.
    QCOMPARE(AllData::MainVol, 23);
    QCOMPARE(AllData::ModeNo, 4);
    QCOMPARE(AllData::FreqModeFlag, 1);
    QCOMPARE(AllData::ChOUT[2].Vol, 33);
    QCOMPARE(AllData::ChOUT[0].Mute, 127);
    QCOMPARE(AllData::ChOUT[5].Delay, 480);
    QCOMPARE(int(AllData::ChOUT[1].Gain[4]), 150);
    QCOMPARE(AllData::ChOUT[0].HCutFreq, 1111);

    // What the views show.
    auto *delay = window->findChild<DelayView *>(QStringLiteral("widget_Delay"));
    QVERIFY(delay);
    // The expected text comes from the view's own formatting, so the check holds for whatever unit
    // is selected. It compares which value is shown, not how it is written.
    QCOMPARE(field("LineEdit_CH6_Delay")->text(), delay->formatDelay(480));
    QCOMPARE(field("LineEdit_CH1_Delay")->text(), delay->formatDelay(0));
    QCOMPARE(field("LineEdit_Main_Vol")->text(), QStringLiteral("23"));
    QCOMPARE(field("LineEdit_CH3_Vol")->text(), QStringLiteral("33"));
    auto *highCut = window->findChild<QWidget *>(QStringLiteral("widget_HCut"));
    QVERIFY(highCut);
    auto *highCutFreq = highCut->findChild<QLineEdit *>(QStringLiteral("lineEdit_Freq"));
    QVERIFY(highCutFreq);
    // The model holds index 1111, checked above; the field shows the frequency found at that
    // index.
    QCOMPARE(highCutFreq->text(), QStringLiteral("3424Hz"));
    auto *bandGain = window->findChild<QLineEdit *>(QStringLiteral("lineEdit_Gain_5"));
    QVERIFY(bandGain);
    QVERIFY(bandGain->text().startsWith(QStringLiteral("-3")));
}

void tst_MainWindowE2E::failedAttemptLeavesAUsableWindow_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("text");

    const QString noReply = QStringLiteral("设备未响应，请检查相应的接口！");
    // The middle column names the fault, which the test function turns into simulator settings.
    // The two silent rows expect the same text on both links, while a refused network connection
    // has a message of its own.
    QTest::newRow("silent device, USB") << Usb << "silent" << noReply;
    QTest::newRow("silent device, WIFI") << Net << "silent" << noReply;
    QTest::newRow("wrong handshake answer") << Usb << "wrong handshake" << noReply;
    QTest::newRow("device stops during the read") << Usb << "stops in read" << noReply;
    QTest::newRow("USB link lost") << Usb << "usb lost" << QStringLiteral("USB接口已断开！");
    QTest::newRow("network refused")
        << Net << "refused" << QStringLiteral("网络连接超时，请检查你的网络连接！");
}

void tst_MainWindowE2E::failedAttemptLeavesAUsableWindow()
{
    QFETCH(int, type);
    QFETCH(QString, fault);
    QFETCH(QString, text);
    ampsim::Simulator &sim = link->sim();
    QMetaObject::Connection stopper;
    if (fault == "silent") {
        sim.faults().silent = true;
    } else if (fault == "wrong handshake") {
        sim.faults().wrongHandshake = true;
    } else if (fault == "refused") {
        sim.stopTcp();
    } else if (fault == "stops in read") {
        // The device answers packets 0 to 4 and falls silent when the request for packet 5
        // arrives, in the middle of the read. The connection is kept so that it can be ended after
        // the attempt.
        stopper =
            connect(&sim, &ampsim::Simulator::frameReceived, this, [&sim](const QByteArray &frame) {
                if (payloadOf(frame) == QByteArray::fromHex("FC05"))
                    sim.faults().silent = true;
            });
    } else if (fault == "usb lost") {
        // This fault strikes an established link, so the connection is made first and the link is
        // cut further down.
        connectDevice(Usb);
    }

    ModalHandler::Seen seen;
    if (fault == "usb lost") {
        // The loss is reported without anybody pressing a button, so the handler has to be waiting
        // before the link is stopped.
        ModalHandler modal;
        modal.accept();
        sim.stopHid();
        QVERIFY(modal.waitDone(ModalWaitMs));
        seen = modal.last();
    } else {
        seen = pressConnect(type);
    }
    disconnect(stopper);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.title, QStringLiteral("错误！"));
    QVERIFY(!overlayVisible());
    QCOMPARE(button("toolButton_connect")->text(), QStringLiteral("连接"));
    // The message can come before the link worker has finished closing. A new connection is tried
    // only after the flag has dropped.
    QVERIFY(QTest::qWaitFor([] { return !CommunicationThread::linkActive; }, ModalWaitMs));
    if (fault == "stops in read")
        QCOMPARE(framesWithCode(0xFC).last(), AllData::GetFrame(AllData::CmdReadPacket, -1, -1, 5));

    // The window is usable again: the same device, mended, connects.
    sim.faults() = ampsim::Faults();
    reconnectDeviceBack(type);
}

void tst_MainWindowE2E::everyFailedAttemptSaysWhy_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("before"); // how the last connection ended
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("text");

    const QString noReply = QStringLiteral("设备未响应，请检查相应的接口！");
    const QString netFailed = QStringLiteral("网络连接超时，请检查你的网络连接！");
    // The rows differ in how the previous connection ended, because anything left over from it
    // could swallow the next failure message. Pressing several times checks that the second and
    // third failures are told as well as the first.
    QTest::newRow("nothing listening, three times") << Net << "nothing" << 3 << netFailed;
    QTest::newRow("USB absent, twice") << Usb << "nothing" << 2 << noReply;
    QTest::newRow("after a pulled USB cable") << Usb << "cable pulled" << 1 << noReply;
    QTest::newRow("after a good-bye that never came") << Net << "no good-bye" << 1 << netFailed;
}

void tst_MainWindowE2E::everyFailedAttemptSaysWhy()
{
    QFETCH(int, type);
    QFETCH(QString, before);
    QFETCH(int, presses);
    QFETCH(QString, text);
    ampsim::Simulator &sim = link->sim();
    if (before == "cable pulled") {
        connectDevice(Usb);
        ModalHandler modal;
        modal.accept();
        sim.stopHid();
        QVERIFY(modal.waitDone(ModalWaitMs));
        QCOMPARE(modal.last().text, QStringLiteral("USB接口已断开！"));
    } else if (before == "no good-bye") {
        connectDevice(type);
        // The device still receives but no longer answers, so the good-bye sent by the next press
        // gets no reply.
        sim.faults().silent = true;
        // The device says nothing; the user is told all the same once the link has closed.
        ModalHandler bye;
        bye.accept();
        QTest::mouseClick(button("toolButton_connect"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([] { return !CommunicationThread::linkActive; }, ModalWaitMs));
        QVERIFY(bye.waitDone(ModalWaitMs));
        QCOMPARE(bye.last().text, QStringLiteral("连接断开"));
        // The session must have returned to its state without a link by itself, or the next press
        // would not start a new attempt.
        QCOMPARE(window->session()->state(), DeviceSession::NoLink);
        // Only the good-bye was meant to go unanswered. The failures that follow come from a link
        // that is not listening, which is set up next.
        sim.faults().silent = false;
    }
    // The link under test is taken down. In the row with the pulled cable the USB side has already
    // stopped, hence the check.
    if (type == Net)
        sim.stopTcp();
    else if (sim.hidListening())
        sim.stopHid();

    for (int press = 1; press <= presses; ++press) {
        const ModalHandler::Seen seen = pressConnect(type);
        // The message carries the number of the press, since the loop runs inside one data row and
        // the row name would not tell which attempt failed.
        QVERIFY2(seen.text == text,
                 qPrintable(QStringLiteral("press %1: \"%2\"").arg(press).arg(seen.text)));
        QCOMPARE(seen.title, QStringLiteral("错误！"));
        QVERIFY(!overlayVisible());
        QCOMPARE(button("toolButton_connect")->text(), QStringLiteral("连接"));
    }

    // The device is back: the next press connects.
    reconnectDeviceBack(type);
}

void tst_MainWindowE2E::disconnectSaysGoodbye()
{
    connectDevice(Net);
    link->clearFrames();
    ModalHandler modal;
    modal.accept();
    QTest::mouseClick(button("toolButton_connect"), Qt::LeftButton);
    // Checked before waiting for the message: the button changes with the click itself, not with
    // the device's answer.
    QCOMPARE(button("toolButton_connect")->text(), QStringLiteral("连接"));
    QVERIFY(modal.waitDone(ModalWaitMs));
    QCOMPARE(modal.last().text, QStringLiteral("连接断开"));
    QCOMPARE(link->frames().size(), 1);
    // FF 00 is the good-bye; its counterpart when connecting is FF 7F.
    QCOMPARE(payloadOf(link->frames().first()), QByteArray::fromHex("FF00"));
    QVERIFY(QTest::qWaitFor([] { return !CommunicationThread::linkActive; }, ModalWaitMs));
    QVERIFY(modal.unexpected().isEmpty());
}

void tst_MainWindowE2E::factoryResetReadsTheDeviceAgain()
{
    connectDevice(Usb);
    QCOMPARE(AllData::MainVol, 23);
    link->clearFrames();
    ModalHandler modal;
    // Two dialogs are expected in turn: the question before the reset and the message after the
    // device has been read again.
    modal.accept().accept();
    QTest::mouseClick(button("toolButton_Reset"), Qt::LeftButton);
    QVERIFY(modal.waitDone(ModalWaitMs));
    QCOMPARE(modal.seen().size(), 2);
    QCOMPARE(modal.last().text, QStringLiteral("数据更新完成"));
    QVERIFY(!overlayVisible());
    // The reset goes out first and the full read of 22 packets follows it. The main volume moves
    // from 23 to 50, so the new values come from the device after the reset and not from the model
    // before it.
    QCOMPARE(payloadOf(link->frames().first()), QByteArray::fromHex("F97F"));
    QCOMPARE(framesWithCode(0xFC).size(), 22);
    QCOMPARE(AllData::MainVol, 50);
    QCOMPARE(AllData::ChOUT[2].Vol, 50);
    QCOMPARE(button("toolButton_connect")->text(), QStringLiteral("断开"));
}

void tst_MainWindowE2E::exitTellsTheDevice()
{
    connectDevice(Usb);
    link->clearFrames();
    ModalHandler modal;
    // The exit question is answered from inside close(), which does not return before that.
    modal.click(QStringLiteral("确定"));
    window->close();
    QVERIFY(modal.waitDone());
    // The frame is on the wire by the time the window has closed: the link worker stops with the
    // event loop right after.
    QVERIFY(!window->isVisible());
    QCOMPARE(link->frames().size(), 1);
    QCOMPARE(payloadOf(link->frames().first()), QByteArray::fromHex("FF00"));
    QVERIFY2(modal.unexpected().isEmpty(), qPrintable(modal.unexpectedSummary()));
}

void tst_MainWindowE2E::duplicateAnswersReadOnce()
{
    // A slow device: the handshake request and the host announcement are resent before their
    // answers come, and each is answered twice. Only one read may follow, and one message.
    answerOnlyResendsAndTwice(2);
    // The simulator's counters run on from one test to the next, so the copies are counted as a
    // difference.
    const int copiesBefore = link->sim().counters().duplicates;
    chooseLink(Net);
    ModalHandler modal;
    modal.accept();
    QTest::mouseClick(button("toolButton_connect"), Qt::LeftButton);
    QVERIFY(modal.waitDone(ModalWaitMs));
    QCOMPARE(modal.last().text, QStringLiteral("数据更新完成"));
    QTest::qWait(1500); // whatever else comes starts nothing
    QVERIFY2(modal.unexpected().isEmpty(), qPrintable(modal.unexpectedSummary()));
    // One first send and one resend of the handshake. The two copies counted next belong to the
    // handshake and to the announcement, and the single read request shows that neither copy
    // started a second read.
    QCOMPARE(link->frames().count(AllData::HandshakeRequest()), 2);
    QCOMPARE(link->sim().counters().duplicates - copiesBefore, 2);
    QCOMPARE(framesWithCode(0xF8).size(), 1);
    QCOMPARE(AllData::MainVol, 23);
}

void tst_MainWindowE2E::recallAMode_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("USB") << Usb;
    QTest::newRow("WIFI") << Net;
}

void tst_MainWindowE2E::recallAMode()
{
    QFETCH(int, type);
    connectDevice(type);
    link->clearFrames();
    ModalHandler modal;
    modal.accept();
    // The path leads through the submenu to the entry. Mode names count from 1 and the protocol
    // from 0, so entry 3 is mode 2 in the frames and in ModeNo.
    const ModalHandler::Seen seen = choose("toolButton_scene", QStringLiteral("调用/模式3"), modal);
    QCOMPARE(seen.text, QStringLiteral("模式调用完成！"));
    QVERIFY(!overlayVisible());

    if (type == Usb) {
        // Over USB the mode comes in 21 packets, each asked for by mode and packet number, from FA
        // 02 00 to FA 02 14. Over the network one request is enough.
        const QList<QByteArray> requests = framesWithCode(0xFA);
        QCOMPARE(requests.size(), 21);
        for (int k = 0; k < 21; ++k)
            QCOMPARE(payloadOf(requests.at(k)), QByteArray::fromHex("FA02") + char(k));
    } else {
        QCOMPARE(link->frames().size(), 1);
        QCOMPARE(payloadOf(link->frames().first()), QByteArray::fromHex("F702"));
    }
    // Channel 3 had volume 33 after connecting. 12 is what the recalled mode holds, so the recall
    // has replaced the model's values.
    QCOMPARE(AllData::ChOUT[2].Vol, 12);
    QCOMPARE(AllData::ModeNo, 2);
    QCOMPARE(int(link->sim().state().modeNo), 2);
    // The menu's check mark has to follow the device's new mode as well.
    QVERIFY(findAction(subMenu(menuOf("toolButton_scene"), QStringLiteral("调用")),
                       QStringLiteral("模式3"))
                ->isChecked());
}

void tst_MainWindowE2E::storeAMode()
{
    connectDevice(Usb);
    link->clearFrames();
    ModalHandler modal;
    modal.accept();
    const ModalHandler::Seen seen = choose("toolButton_scene", QStringLiteral("保存/模式4"), modal);
    QCOMPARE(seen.text, QStringLiteral("模式保存完成！"));
    QCOMPARE(link->frames().size(), 1);
    // Entry 4 is mode index 3. No setting data travels: the device copies its own current setting
    // into the mode, as the next check confirms.
    QCOMPARE(payloadOf(link->frames().first()), QByteArray::fromHex("FB03"));
    QVERIFY(link->sim().state().modes[3] == link->sim().state().current);
    QCOMPARE(AllData::ModeNo, 4); // storing changes no mode mark
}

void tst_MainWindowE2E::storeAnsweredWhileARecallRuns()
{
    connectDevice(Net);
    ampsim::Simulator &sim = link->sim();
    // Copied before the two commands, because the recall replaces the current setting. The stored
    // mode must equal the state from before it.
    const ampsim::Setting stored = sim.state().current;
    // Slow enough that the user has chosen the recall before the store's answer is in.
    sim.faults().latencyMs = 500;
    link->clearFrames();
    ModalHandler modal;
    modal.accept().accept();
    // Both entries are triggered one right after the other, without waiting for a message in
    // between, so the recall is chosen while the store is still unanswered. The messages must
    // still come in the order of the commands.
    menuEntry(window, "toolButton_scene", QStringLiteral("保存/模式4"))->trigger();
    menuEntry(window, "toolButton_scene", QStringLiteral("调用/模式3"))->trigger();
    QVERIFY2(modal.waitDone(ModalWaitMs),
             qPrintable(QStringLiteral("seen %1 message(s)").arg(modal.seen().size())));
    QStringList texts;
    for (const ModalHandler::Seen &seen : modal.seen())
        texts << seen.text;
    QCOMPARE(texts,
             (QStringList{QStringLiteral("模式保存完成！"), QStringLiteral("模式调用完成！")}));
    QVERIFY(!overlayVisible());
    QCOMPARE(payloadOf(framesWithCode(0xFB).first()), QByteArray::fromHex("FB03"));
    QVERIFY(sim.state().modes[3] == stored);
    QCOMPARE(int(sim.state().modeNo), 2);
    QCOMPARE(AllData::ChOUT[2].Vol, 12);
}

void tst_MainWindowE2E::oneModeFileSaveAndDownload_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("USB") << Usb;
    QTest::newRow("WIFI") << Net;
}

void tst_MainWindowE2E::oneModeFileSaveAndDownload()
{
    QFETCH(int, type);
    connectDevice(type);
    const QString path = dir.filePath(QStringLiteral("one-%1.nv").arg(type));

    ModalHandler saving;
    // The first answer is for the file dialog, the second for the message that follows.
    saving.chooseFile(path).accept();
    QCOMPARE(choose("toolButton_scene", QStringLiteral("导出"), saving).text,
             shown("数据保存完成!"));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray content = saved.readAll();
    saved.close();
    QCOMPARE(content.size(), 1193);
    // The file is the plain encoded setting, byte for byte what the device holds. Its 1193 bytes
    // are also the sum of the download packets checked below: 20 of 57 and one of 53.
    QCOMPARE(content, link->sim().state().current.encode());

    // Download another setting: the device's mode 6 as a file.
    const ampsim::Setting other = link->sim().state().modes[5];
    QVERIFY(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
    saved.write(other.encode());
    saved.close();
    link->clearFrames();
    ModalHandler loading;
    loading.chooseFile(path).accept();
    QCOMPARE(choose("toolButton_scene", QStringLiteral("导入"), loading, TransferWaitMs).text,
             QStringLiteral("数据下载完成"));
    QVERIFY(!overlayVisible());
    const QList<QByteArray> packets = framesWithCode(0xFD);
    QCOMPARE(packets.size(), 21);
    for (int c = 0; c < 21; ++c) {
        QCOMPARE(quint8(payloadOf(packets.at(c)).at(1)), quint8(c));
        // Two bytes stand before the data, the code and the packet number, so packets 0 to 19 have
        // a payload of 59 bytes and packet 20 one of 55.
        QCOMPARE(payloadOf(packets.at(c)).size(), 2 + (c < 20 ? 57 : 53));
    }
    QVERIFY(link->sim().state().current == other);
    QCOMPARE(AllData::ChOUT[5].Vol, 15);
}

void tst_MainWindowE2E::wholeMachineExportAndImport_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("USB") << Usb;
    QTest::newRow("WIFI") << Net;
}

void tst_MainWindowE2E::wholeMachineExportAndImport()
{
    QFETCH(int, type);
    connectDevice(type);
    // The link type is part of the name, so the network row cannot pass on the file that the USB
    // row left behind.
    const QString path = dir.filePath(QStringLiteral("all-%1.allnv").arg(type));
    link->clearFrames();

    ModalHandler exporting;
    exporting.chooseFile(path).accept();
    QCOMPARE(
        choose("toolButton_setting", QStringLiteral("整机导出"), exporting, TransferWaitMs).text,
        shown("数据保存完成!"));
    QVERIFY(!overlayVisible());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray exported = file.readAll();
    file.close();
    QCOMPARE(exported.size(), 7182);
    QCOMPARE(exported, machineFile(link->sim().state()));
    if (type == Usb) {
        const QList<QByteArray> requests = framesWithCode(0xF2);
        // Six modes of 21 packets, 126 requests in order. Request 47, for example, must ask for
        // mode 2, packet 5, since 47 = 2 * 21 + 5.
        QCOMPARE(requests.size(), 6 * 21);
        for (int i = 0; i < requests.size(); ++i)
            QCOMPARE(payloadOf(requests.at(i)),
                     QByteArray::fromHex("F2") + char(i / 21) + char(i % 21));
    } else {
        // The records name no mode: the six are read twice, and the file is written only when
        // both reads agree.
        const QList<QByteArray> requests = framesWithCode(0xF3);
        QCOMPARE(requests.size(), 2 * 6);
        for (int i = 0; i < requests.size(); ++i)
            QCOMPARE(payloadOf(requests.at(i)).at(1), char(i % 6));
    }
    // The device's mode stays marked as the device's.
    QCOMPARE(AllData::ModeNo, 4);

    // Import a changed machine back; the device's current setting is not the file's first mode.
    ampsim::DeviceState changed = link->sim().state();
    // Each mode gets its own volume, 40 to 45, so modes written to the wrong place or mixed up
    // would be noticed.
    for (int m = 0; m < 6; ++m)
        changed.modes[m].channels[0].vol = std::uint8_t(40 + m);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(machineFile(changed));
    file.close();
    link->clearFrames();
    ModalHandler importing;
    importing.chooseFile(path).accept();
    QCOMPARE(
        choose("toolButton_setting", QStringLiteral("整机导入"), importing, TransferWaitMs).text,
        QStringLiteral("整机模式导入完成"));
    const QList<QByteArray> packets = framesWithCode(0xF1);
    // An imported mode takes 22 packets, one more than the 21 requests used to read it. The
    // packets run mode by mode: number 47 is mode 2, packet 3.
    QCOMPARE(packets.size(), 6 * 22);
    for (int i = 0; i < packets.size(); ++i) {
        QCOMPARE(quint8(payloadOf(packets.at(i)).at(1)), quint8(i / 22));
        QCOMPARE(quint8(payloadOf(packets.at(i)).at(2)), quint8(i % 22));
    }
    for (int m = 0; m < 6; ++m)
        QVERIFY(link->sim().state().modes[m] == changed.modes[m]);
    // The six modes were read back before the import was called complete.
    if (type == Usb) {
        QCOMPARE(framesWithCode(0xF2).size(), 6 * 21);
    } else {
        const QList<QByteArray> readBack = framesWithCode(0xF3);
        // One round of six requests here, against two rounds for the export.
        QCOMPARE(readBack.size(), 6);
        for (int m = 0; m < 6; ++m)
            QCOMPARE(payloadOf(readBack.at(m)).at(1), char(m));
    }
    // The views are refilled from the device.
    QVERIFY(QTest::qWaitFor(
        [this, type] { return !framesWithCode(type == Usb ? 0xFC : 0xF8).isEmpty(); },
        ModalWaitMs));
    // The request seen above need not be answered yet. While the volume is 40 the model still
    // holds the file's first mode; the wait ends when the device's own current setting has
    // replaced it.
    QVERIFY(QTest::qWaitFor([] { return AllData::ChOUT[0].Vol != 40; }, ModalWaitMs));
    QCOMPARE(AllData::ChOUT[0].Vol, int(link->sim().state().current.channels[0].vol));
    QCOMPARE(AllData::ChOUT[2].Vol, 33);
    QVERIFY(QTest::qWaitFor([this] { return !overlayVisible(); }, ModalWaitMs));
}

// The overlay covers the window during a transfer, and the keyboard and the wheel wait with the
// mouse: keys on a focused field, Space on the connect button and a wheel turned over the field
// put nothing between the packets of a whole-machine import, nor end it.
void tst_MainWindowE2E::keysAndWheelWaitForTheImport()
{
    connectDevice(Net);
    ampsim::Simulator &sim = link->sim();
    // Kept for the end of the test: importing the modes must not change the setting the device is
    // playing with now.
    const ampsim::Setting current = sim.state().current;
    ampsim::DeviceState changed = sim.state();
    for (int m = 0; m < 6; ++m)
        changed.modes[m].channels[3].vol = std::uint8_t(30 + m);
    const QString path = dir.filePath(QStringLiteral("held.allnv"));
    QVERIFY(writeFile(path, machineFile(changed)));

    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QLineEdit *q = field("lineEdit_QValue_5");
    QVERIFY(q);
    q->setFocus();
    QTRY_VERIFY(q->hasFocus());
    link->clearFrames();
    ModalHandler importing;
    importing.chooseFile(path).accept();
    // Triggered directly and not through choose(), which would return only after the final
    // message. The test has to act while the packets are still going out.
    menuEntry(window, "toolButton_setting", QStringLiteral("整机导入"))->trigger();
    // 20 of the 132 packets are out, so the import is certainly under way and most of it still
    // lies ahead.
    QVERIFY(QTest::qWaitFor([this] { return framesWithCode(0xF1).size() >= 20; }, TransferWaitMs));
    QVERIFY(overlayVisible());
    // Without the overlay, the arrow key, the typed value and the wheel would edit this band and
    // send frames, and Space would press the button and disconnect.
    QTest::keyClick(q, Qt::Key_Up);
    QTest::keyClicks(q, QStringLiteral("5"));
    QTest::keyClick(q, Qt::Key_Return);
    deviceWheel(q, QPoint(0, 120));
    QTest::keyClick(button("toolButton_connect"), Qt::Key_Space);

    QVERIFY2(importing.waitDone(TransferWaitMs), qPrintable(importing.unexpectedSummary()));
    QVERIFY2(importing.unexpected().isEmpty(), qPrintable(importing.unexpectedSummary()));
    QCOMPARE(importing.last().text, QStringLiteral("整机模式导入完成"));
    // Once the packets are in, the current setting is read, then the six modes; nothing else is
    // sent.
    QVERIFY(QTest::qWaitFor([this] { return !framesWithCode(0xF8).isEmpty(); }, ModalWaitMs));
    QVERIFY(QTest::qWaitFor([this] { return !overlayVisible(); }, ModalWaitMs));
    // A request that a slow device has not answered yet goes out again, straight after itself.
    QList<QByteArray> frames;
    // Neighbouring equal frames are merged into one. Equal frames apart from each other stay, so a
    // repeated step of the import would still be found.
    for (const QByteArray &frame : link->frames()) {
        if (frames.isEmpty() || frames.last() != frame)
            frames.append(frame);
    }
    // 132 packets, one read of the current setting and six reads of the modes make 139 frames. An
    // edit that slipped through would add to them or stand at a wrong position.
    QCOMPARE(frames.size(), 6 * 22 + 1 + 6);
    for (int i = 0; i < 6 * 22; ++i)
        QCOMPARE(codeOf(frames.at(i)), 0xF1);
    QCOMPARE(codeOf(frames.at(6 * 22)), 0xF8);
    for (int m = 0; m < 6; ++m)
        QCOMPARE(payloadOf(frames.at(6 * 22 + 1 + m)), QByteArray::fromHex("F3") + char(m));
    for (int m = 0; m < 6; ++m)
        QVERIFY(sim.state().modes[m] == changed.modes[m]);
    QVERIFY(sim.state().current == current);
    QCOMPARE(button("toolButton_connect")->text(), QStringLiteral("断开"));

    // The focus is where the user left it.
    QCOMPARE(window->focusWidget(), q);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_COMPARE(QApplication::focusWidget(), q);
}

void tst_MainWindowE2E::slowDeviceExportsEachModeInItsPlace()
{
    connectDevice(Net);
    // Slower than the link's resend: every mode request goes out twice and is answered twice.
    answerOnlyResendsAndTwice();
    // Taken after connecting, so that only copies made during the export are counted.
    const int copiesBefore = link->sim().counters().duplicates;
    link->clearFrames();
    const QString path = dir.filePath(QStringLiteral("slow.allnv"));
    ModalHandler exporting;
    exporting.chooseFile(path).accept();
    QCOMPARE(
        choose("toolButton_setting", QStringLiteral("整机导出"), exporting, TransferWaitMs).text,
        shown("数据保存完成!"));
    // Each of the two reads of the six modes.
    QCOMPARE(framesWithCode(0xF3).size(), 2 * 2 * 6);
    QCOMPARE(link->sim().counters().duplicates - copiesBefore, 2 * 6);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Since the records name no mode, a late copy taken for the next mode's answer would shift the
    // modes in the file. The comparison with the device's state would show it.
    QCOMPARE(file.readAll(), machineFile(link->sim().state()));
    QTest::qWait(1500); // the last copies arrive and start nothing
    QVERIFY2(exporting.unexpected().isEmpty(), qPrintable(exporting.unexpectedSummary()));
    QVERIFY(!overlayVisible());
}

void tst_MainWindowE2E::importCutShortSaysItIsUnfinished_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("code");    // the packets' payload code
    QTest::addColumn<int>("packets"); // taken by the device before it falls silent
    // The entry column holds the menu button's object name and the menu text, parted by a slash.
    // The numbers lie well inside the transfers of 21 and 132 packets, so the import is cut in the
    // middle.
    QTest::newRow("mode file, USB") << Usb << "toolButton_scene/导入" << 0xFD << 7;
    QTest::newRow("machine file, WIFI") << Net << "toolButton_setting/整机导入" << 0xF1 << 30;
}

void tst_MainWindowE2E::importCutShortSaysItIsUnfinished()
{
    QFETCH(int, type);
    QFETCH(QString, entry);
    QFETCH(int, code);
    QFETCH(int, packets);
    ampsim::Simulator &sim = link->sim();
    const bool machine = code == 0xF1;
    const QString path =
        dir.filePath(machine ? QStringLiteral("cut.allnv") : QStringLiteral("cut.nv"));
    ampsim::DeviceState changed = sim.state();
    for (int m = 0; m < 6; ++m)
        changed.modes[m].channels[1].vol = std::uint8_t(20 + m);
    // The file is written before connecting and differs from the device in channel 1, so the final
    // checks can tell a partial import from a complete one.
    QVERIFY(writeFile(path, machine ? machineFile(changed) : changed.modes[3].encode()));
    connectDevice(type);
    link->clearFrames();

    int taken = 0;
    const QMetaObject::Connection silencer =
        connect(&sim, &ampsim::Simulator::frameReceived, this,
                [&sim, &taken, code, packets](const QByteArray &f) {
                    // Frames with other codes leave the count alone. A repeated packet counts
                    // again, and the device falls silent when the given number is reached.
                    if (codeOf(f) == code && ++taken == packets)
                        sim.faults().silent = true;
                });
    ModalHandler modal;
    // Three dialogs in order: the file choice, the message that the device does not answer, and
    // the one that the import is unfinished.
    modal.chooseFile(path).accept().accept();
    // Kept in a variable, because the pointer handed to choose() must stay valid through the whole
    // call.
    const QByteArray menuButton = entry.section(QLatin1Char('/'), 0, 0).toLatin1();
    choose(menuButton.constData(), entry.section(QLatin1Char('/'), 1), modal, TransferWaitMs);
    // The connected function refers to local variables, so the connection has to end before they
    // do.
    disconnect(silencer);
    QVERIFY2(modal.unexpected().isEmpty(), qPrintable(modal.unexpectedSummary()));
    QCOMPARE(modal.seen().size(), 3);
    QCOMPARE(modal.seen().at(1).text, QStringLiteral("设备未响应，请检查相应的接口！"));
    QCOMPARE(modal.seen().at(2).title, QStringLiteral("错误！"));
    QCOMPARE(modal.seen().at(2).text, QStringLiteral("导入未完成，请重新导入！"));
    QVERIFY(!overlayVisible());
    QCOMPARE(button("toolButton_connect")->text(), QStringLiteral("连接"));
    // The device took part of the file, no more.
    QVERIFY(framesWithCode(code).size() >= packets);
    // 30 packets cover mode 0 and the first 8 of mode 1, so mode 5 cannot have been replaced yet.
    if (machine)
        QVERIFY(!(sim.state().modes[5] == changed.modes[5]));
    else
        QVERIFY(!(sim.state().current == changed.modes[3]));
}

void tst_MainWindowE2E::firmwareUpgrade_data()
{
    QTest::addColumn<int>("drops");
    QTest::addColumn<int>("dropMs"); // how long the device stays off USB
    QTest::addColumn<QStringList>("texts");
    const QStringList done{QStringLiteral("升级成功，请重新启动！")};
    const QString unfinished = QStringLiteral("升级未完成，请重新升级！");
    // The drops column counts how often the device leaves USB during the transfer. One short drop
    // is survived and ends with the success message alone; a failed upgrade gives two messages,
    // the reason and the request to start again.
    QTest::newRow("no drop") << 0 << 500 << done;
    QTest::newRow("one USB drop") << 1 << 500 << done;
    QTest::newRow("two USB drops")
        << 2 << 500 << QStringList{QStringLiteral("USB接口已断开！"), unfinished};
    // Longer than the one reopen the program tries.
    QTest::newRow("USB away too long")
        << 1 << 2500 << QStringList{QStringLiteral("设备未响应，请检查相应的接口！"), unfinished};
}

void tst_MainWindowE2E::firmwareUpgrade()
{
    QFETCH(int, drops);
    QFETCH(int, dropMs);
    QFETCH(QStringList, texts);
    QByteArray image;
    // 3372 bytes, not a multiple of 1024, so the end of the image is a short piece. The i / 7 term
    // shifts the pattern from one 1024-byte stretch to the next; without it those stretches would
    // be equal and a block stored at the wrong place would go unnoticed.
    for (int i = 0; i < 3 * 1024 + 300; ++i)
        image.append(char((i * 37 + i / 7) & 0xFF));
    const QString path = dir.filePath(QStringLiteral("fw.bin"));
    QVERIFY(writeFile(path, image));

    ampsim::Simulator &sim = link->sim();
    connectDevice(Usb);
    const int dropsBefore = sim.counters().usbDrops;
    sim.faults().usbDropMs = dropMs;
    if (drops > 0)
        sim.faults().usbDropAtBlock = 1;
    QMetaObject::Connection rearm;
    if (drops > 1) {
        // One drop more, once the first is over.
        rearm = connect(&sim, &ampsim::Simulator::hidRestored, this, [&sim, &rearm] {
            sim.faults().usbDropAtBlock = 2;
            QObject::disconnect(rearm);
        });
    }
    QList<int> progress;
    connect(window, &MainWindow::updataStaus, this, [&progress](int v) { progress.append(v); });

    ModalHandler modal;
    // The queue follows the nesting of the dialogs. The first click opens the file dialog and
    // returns when that is answered, so the path is set before the second click starts the
    // upgrade.
    modal
        .custom([](QWidget *dialog) {
            dialog->findChild<QAbstractButton *>(QStringLiteral("pushButton_SelectPath"))->click();
            dialog->findChild<QAbstractButton *>(QStringLiteral("toolButton_startUpdata"))->click();
        })
        .chooseFile(path)
        // The dialog stays open while the upgrade runs and comes up again as the modal on top.
        .custom([](QWidget *) {});
    for (int i = 0; i < texts.size(); ++i)
        modal.accept();
    choose("toolButton_setting", QStringLiteral("固件升级"), modal);
    disconnect(rearm);
    QVERIFY2(modal.unexpected().isEmpty(), qPrintable(modal.unexpectedSummary()));
    QStringList shownTexts;
    // The first three entries are the upgrade dialog, the file dialog and the upgrade dialog
    // again. What follows are the messages to compare.
    for (const ModalHandler::Seen &seen : modal.seen().mid(3))
        shownTexts << seen.text;
    QCOMPARE(shownTexts, texts);
    QVERIFY(!AllData::Upgrading);
    QVERIFY(!overlayVisible());
    QCOMPARE(button("toolButton_connect")->text(), QStringLiteral("连接"));
    QCOMPARE(sim.counters().usbDrops - dropsBefore, drops);
    // The rows that succeed list a single message and those that fail list two.
    const bool completes = texts.size() == 1;
    if (completes) {
        QVERIFY(sim.firmwareComplete());
        // Also in the row with one drop: the transfer goes on after the reopening, and no block
        // may be missing or stored twice.
        QCOMPARE(sim.firmwareImage(), image);
        QCOMPARE(progress.last(), 100);
        // Progress may stand still but never go back, not even across a drop.
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    } else {
        QVERIFY(!sim.firmwareComplete());
    }

    // Nothing of the upgrade reaches the next connection: it starts with its handshake.
    QVERIFY(QTest::qWaitFor([] { return !CommunicationThread::linkActive; }, ModalWaitMs));
    // The device comes back by itself after a long drop.
    QVERIFY(QTest::qWaitFor([&sim] { return sim.hidListening(); }, dropMs + ModalWaitMs));
    if (!sim.hidListening())
        QVERIFY(sim.listenHid(sim.hidSocketPath()));
    link->clearFrames();
    connectDevice(Usb);
    QCOMPARE(link->frames().first(), AllData::HandshakeRequest());
    if (completes)
        return;

    // An upgrade that did not finish leaves the dialog ready to start again, with the same file.
    ModalHandler again;
    again
        .custom([path](QWidget *dialog) {
            // A failed check in here leaves this function and not the test, so the start button
            // would then not be clicked.
            QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->text(), path);
            auto *start =
                dialog->findChild<QAbstractButton *>(QStringLiteral("toolButton_startUpdata"));
            QVERIFY(dialog->isEnabled());
            QCOMPARE(start->text(), QStringLiteral("开始升级"));
            start->click();
        })
        .accept();
    QCOMPARE(choose("toolButton_setting", QStringLiteral("固件升级"), again).text,
             QStringLiteral("升级成功，请重新启动！"));
    QVERIFY2(again.unexpected().isEmpty(), qPrintable(again.unexpectedSummary()));
    QVERIFY(sim.firmwareComplete());
    QCOMPARE(sim.firmwareImage(), image);
}

void tst_MainWindowE2E::firmwareUpgradeRefusedOverTheNetwork()
{
    const QString path = dir.filePath(QStringLiteral("fw-net.bin"));
    QVERIFY(writeFile(path, QByteArray(2048, '\x42')));
    connectDevice(Net);
    link->clearFrames();

    ModalHandler modal;
    modal
        .custom([](QWidget *dialog) {
            // The start click is refused with a message that is answered inside the click. The
            // dialog itself stays open, so it is rejected afterwards to let the menu action
            // return.
            dialog->findChild<QAbstractButton *>(QStringLiteral("pushButton_SelectPath"))->click();
            dialog->findChild<QAbstractButton *>(QStringLiteral("toolButton_startUpdata"))->click();
            qobject_cast<QDialog *>(dialog)->reject();
        })
        .chooseFile(path)
        .accept();
    const ModalHandler::Seen seen = choose("toolButton_setting", QStringLiteral("固件升级"), modal);
    QCOMPARE(seen.text, shown("请连接到USB之后重试!"));
    QVERIFY(!AllData::Upgrading);
    // Gives a frame sent late the time to arrive before the record is checked for being empty.
    QTest::qWait(200);
    QVERIFY(link->frames().isEmpty());
    QVERIFY(!link->sim().upgrading());
}

void tst_MainWindowE2E::networkLostWhileIdleIsTold()
{
    connectDevice(Net);
    ModalHandler modal;
    modal.accept();
    // The amplifier ends its connections, as when it is switched off.
    link->sim().stopTcp();
    QVERIFY(modal.waitDone(ModalWaitMs));
    QVERIFY2(modal.unexpected().isEmpty(), qPrintable(modal.unexpectedSummary()));
    // One loss is told once, even if more than one part of the program notices it.
    QCOMPARE(modal.seen().size(), 1);
    QCOMPARE(modal.last().title, QStringLiteral("错误！"));
    QCOMPARE(modal.last().text, QStringLiteral("网络连接已断开！"));
    QCOMPARE(button("toolButton_connect")->text(), QStringLiteral("连接"));
    QVERIFY(!overlayVisible());
    QVERIFY(QTest::qWaitFor([] { return !CommunicationThread::linkActive; }, ModalWaitMs));
    // The model keeps what the device had.
    QCOMPARE(AllData::MainVol, 23);

    reconnectDeviceBack(Net);
}

void tst_MainWindowE2E::networkLostDuringARecallIsTold()
{
    connectDevice(Net);
    ampsim::Simulator &sim = link->sim();
    link->clearFrames();
    // The amplifier takes the recall request and goes before it answers.
    const QMetaObject::Connection leaver =
        connect(&sim, &ampsim::Simulator::frameReceived, this, [&sim](const QByteArray &frame) {
            if (codeOf(frame) != 0xF7)
                return;
            // Silence comes first, so this request gets no answer. Stopping is queued because the
            // simulator is still handling the frame when it emits the signal; it closes its
            // connections after that is finished.
            sim.faults().silent = true;
            QMetaObject::invokeMethod(
                &sim, [&sim] { sim.stopTcp(); }, Qt::QueuedConnection);
        });
    ModalHandler modal;
    modal.accept();
    choose("toolButton_scene", QStringLiteral("调用/模式3"), modal);
    disconnect(leaver);
    QVERIFY2(modal.unexpected().isEmpty(), qPrintable(modal.unexpectedSummary()));
    // A recall writes nothing to the device, so the loss is all there is to tell.
    QCOMPARE(modal.seen().size(), 1);
    QCOMPARE(modal.last().text, QStringLiteral("网络连接已断开！"));
    QVERIFY(!overlayVisible());
    QCOMPARE(button("toolButton_connect")->text(), QStringLiteral("连接"));
    // The request is not sent again after the loss. The device keeps mode 4 and the model keeps
    // volume 33, so the broken recall leaves neither side half changed.
    QCOMPARE(framesWithCode(0xF7).size(), 1);
    QCOMPARE(int(sim.state().modeNo), 4);
    QCOMPARE(AllData::ChOUT[2].Vol, 33);
    QVERIFY(QTest::qWaitFor([] { return !CommunicationThread::linkActive; }, ModalWaitMs));

    // Clears the silence before the link is opened again; otherwise the new handshake would go
    // unanswered.
    sim.faults() = ampsim::Faults();
    reconnectDeviceBack(Net);
    // The recall works on the new connection.
    ModalHandler again;
    again.accept();
    QCOMPARE(choose("toolButton_scene", QStringLiteral("调用/模式3"), again).text,
             QStringLiteral("模式调用完成！"));
    QCOMPARE(AllData::ChOUT[2].Vol, 12);
}

QTEST_MAIN(tst_MainWindowE2E)
#include "tst_mainwindow_e2e.moc"
