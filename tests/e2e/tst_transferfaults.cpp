// Every transfer of the program against an amplifier that misbehaves on the wire: replies in
// pieces, a device that stops for a second or two in the middle (and then answers every copy of a
// request that the link sent meanwhile), a slow device, garbage between the replies. Each row ends
// with the right bytes on both ends and the success message, or with a message that says the
// transfer did not finish - never with a success message over wrong bytes.

#include "alldata.h"
#include "appdriver.h"
#include "devicestate.h"
#include "mainwindow.h"
#include "simlink.h"
#include "windowdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace e2e;

namespace {

constexpr int TransferWaitMs = AppDriver::WaitMs;
constexpr int GarbageBytes = 200;
constexpr int SplitPauseMs = 15;

// The texts that end a transfer without success: the link's own, then what the device was left
// with.
const QStringList Unfinished{QStringLiteral("设备未响应，请检查相应的接口！"),
                             QStringLiteral("USB接口已断开！"), QStringLiteral("网络连接已断开！"),
                             QStringLiteral("导入未完成，请重新导入！"),
                             QStringLiteral("升级未完成，请重新升级！")};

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
    void exportMachine_data();
    void exportMachine();
    void importMachine_data();
    void importMachine();
    void upgrade_data();
    void upgrade();

private:
    // One row per link and fault; `middle` is the frame of the transfer, counted from its start,
    // at which the device stops (-1: the transfer does not run over that link).
    static void faultRows(int usbMiddle, int netMiddle);
    // Sets the row's fault on the device; from now on it acts.
    void applyFault();
    void connectClean(int type);
    // The messages a transfer ended with: its success message and the right bytes, or a message
    // that says it did not finish. A fault that the program can ride out must end in success.
    void expectSuccess(const ModalHandler &modal, const QString &success, bool bytesRight);
    ModalHandler::Seen chooseAndWait(const char *button, const QString &path, ModalHandler &modal);

    std::unique_ptr<AppDriver> app;
    SimLink *link = nullptr;
    QTemporaryDir dir;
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
            faults << QStringLiteral("split 50") << QStringLiteral("split 100")
                   << QStringLiteral("split 150");
        faults << QStringLiteral("pause 1 s") << QStringLiteral("pause 2 s")
               << QStringLiteral("latency 300") << QStringLiteral("garbage");
        for (const QString &fault : faults) {
            QTest::addRow("%s, %s", qPrintable(linkName(type)), qPrintable(fault))
                << type << fault << middle;
        }
    }
}

void tst_TransferFaults::applyFault()
{
    QFETCH(QString, fault);
    QFETCH(int, middle);
    ampsim::Faults &f = link->sim().faults();
    const int amount = fault.section(QLatin1Char(' '), 1, 1).toInt();
    if (fault.startsWith(QStringLiteral("split"))) {
        f.splitBytes = amount;
        f.splitPauseMs = SplitPauseMs;
    } else if (fault.startsWith(QStringLiteral("pause"))) {
        f.pauseMs = amount * 1000;
        if (fault.contains(QStringLiteral("block")))
            f.pauseAtBlock = middle;
        else
            f.pauseAtFrame = middle;
    } else if (fault.startsWith(QStringLiteral("latency"))) {
        f.latencyMs = amount;
    } else if (fault == QStringLiteral("garbage")) {
        f.garbageBytes = GarbageBytes;
    }
    link->clearFrames();
}

void tst_TransferFaults::connectClean(int type)
{
    const ModalHandler::Seen seen = app->pressConnect(type);
    QCOMPARE(seen.text, QStringLiteral("数据更新完成"));
    link->clearFrames();
}

void tst_TransferFaults::expectSuccess(const ModalHandler &modal, const QString &success,
                                       bool bytesRight)
{
    QVERIFY2(modal.unexpected().isEmpty(), qPrintable(modal.unexpectedSummary()));
    QStringList texts;
    for (const ModalHandler::Seen &seen : modal.seen()) {
        if (seen.className == QStringLiteral("PromptDialog"))
            texts << seen.text;
    }
    QVERIFY2(!texts.isEmpty(), "no message ended the transfer");
    if (texts.contains(success)) {
        // Never a success message over wrong bytes.
        QVERIFY2(bytesRight, qPrintable(success + QStringLiteral(" shown over wrong bytes")));
        QCOMPARE(texts.size(), 1);
        return;
    }
    for (const QString &text : texts)
        QVERIFY2(Unfinished.contains(text), qPrintable(QStringLiteral("shown: ") + text));
    QFAIL(qPrintable(QStringLiteral("the transfer did not finish: ") + texts.join(" / ")));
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
    expectSuccess(modal, QStringLiteral("数据更新完成"), right);
    if (type == Usb) {
        // Each packet asked for once it came, in order; a resend repeats the one in flight.
        QList<QByteArray> requests = app->framesWithCode(0xFC);
        requests.erase(std::unique(requests.begin(), requests.end()), requests.end());
        QCOMPARE(requests.size(), 22);
        for (int k = 0; k < 22; ++k)
            QCOMPARE(payloadOf(requests.at(k)), QByteArray::fromHex("FC") + char(k));
    }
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
    QVERIFY(!app->overlayVisible());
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
}

void tst_TransferFaults::download_data()
{
    faultRows(11, 11);
}

void tst_TransferFaults::download()
{
    QFETCH(int, type);
    ampsim::Setting other = link->sim().state().modes[5];
    other.channels[1].vol = 44;
    const QString path = dir.filePath(QStringLiteral("mode.nv"));
    QVERIFY(writeFile(path, other.encode()));

    connectClean(type);
    applyFault();
    ModalHandler modal;
    modal.chooseFile(path).accept();
    chooseAndWait("toolButton_scene", QStringLiteral("导入"), modal);
    expectSuccess(modal, QStringLiteral("数据下载完成"), link->sim().state().current == other);
    QVERIFY(!app->overlayVisible());
}

void tst_TransferFaults::exportMachine_data()
{
    faultRows(63, 3);
}

void tst_TransferFaults::exportMachine()
{
    QFETCH(int, type);
    const QString path = dir.filePath(QStringLiteral("export.allnv"));
    QFile::remove(path);
    connectClean(type);
    applyFault();
    ModalHandler modal;
    modal.chooseFile(path).accept();
    chooseAndWait("toolButton_setting", QStringLiteral("整机导出"), modal);
    QFile file(path);
    const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    expectSuccess(modal, shown("数据保存完成!"), written == machineFile(link->sim().state()));
    QVERIFY(!app->overlayVisible());
}

void tst_TransferFaults::importMachine_data()
{
    faultRows(66, 66);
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
    bool right = true;
    for (int m = 0; m < 6; ++m)
        right = right && link->sim().state().modes[m] == changed.modes[m];
    expectSuccess(modal, QStringLiteral("整机模式导入完成"), right);
    // The views are refilled from the device afterwards.
    QVERIFY(QTest::qWaitFor([this] { return !app->overlayVisible(); }, TransferWaitMs));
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
}

void tst_TransferFaults::upgrade()
{
    QByteArray image;
    for (int i = 0; i < 6444; ++i)
        image.append(char((i * 37 + i / 7) & 0xFF));
    const QString path = dir.filePath(QStringLiteral("fw.bin"));
    QVERIFY(writeFile(path, image));

    connectClean(Usb);
    applyFault();
    ModalHandler modal;
    modal
        .custom([](QWidget *dialog) {
            dialog->findChild<QAbstractButton *>(QStringLiteral("pushButton_SelectPath"))->click();
            dialog->findChild<QAbstractButton *>(QStringLiteral("toolButton_startUpdata"))->click();
        })
        .chooseFile(path)
        // The dialog stays open while the upgrade runs and comes up again as the modal on top.
        .custom([](QWidget *) {})
        .accept();
    chooseAndWait("toolButton_setting", QStringLiteral("固件升级"), modal);
    ampsim::Simulator &sim = link->sim();
    expectSuccess(modal, QStringLiteral("升级成功，请重新启动！"),
                  sim.firmwareComplete() && sim.firmwareImage() == image);
    QVERIFY(!AllData::Upgrading);
}

QTEST_MAIN(tst_TransferFaults)
#include "tst_transferfaults.moc"
