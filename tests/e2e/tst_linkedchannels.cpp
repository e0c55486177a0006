// Links and the frequency mode end to end: the program sends only the link state, the edited
// channel's frame and the frequency mode, and the amplifier works out the rest on its own. The
// program's model before a reconnect, the model after it and the amplifier's state must agree,
// over USB (the hidapi stand-in) and over WIFI (a loopback port).

#include "alldata.h"
#include "appdriver.h"
#include "communicationthread.h"
#include "mainwindow.h"
#include "modalhandler.h"
#include "simlink.h"
#include "widgetlookup.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

using communication::CommunicationThread;
using namespace e2e;

namespace {

constexpr int WaitMs = AppDriver::WaitMs;

void typeInto(QLineEdit *field, const char *text)
{
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(text));
    QTest::keyClick(field, Qt::Key_Return);
}

// What the program holds of the device's setting and links.
struct Snapshot
{
    QByteArray record; // the mode record: eight channels and the frequency mode
    QList<int> links;  // four pair links, the whole-car link

    static Snapshot ofModel()
    {
        return {AllData::SaveModeData(),
                {AllData::PairLink[0], AllData::PairLink[1], AllData::PairLink[2],
                 AllData::PairLink[3], AllData::AllLink}};
    }
    static Snapshot ofDevice(const ampsim::DeviceState &s)
    {
        return {s.current.encode(),
                {s.pairLink[0], s.pairLink[1], s.pairLink[2], s.pairLink[3], s.allLink}};
    }
    bool operator==(const Snapshot &o) const { return record == o.record && links == o.links; }
};

// The first byte where two records differ, for a readable failure.
QByteArray firstDifference(const Snapshot &a, const Snapshot &b)
{
    if (a.links != b.links)
        return "links differ";
    for (int i = 0; i < qMin(a.record.size(), b.record.size()); ++i) {
        if (a.record.at(i) != b.record.at(i))
            return "record byte " + QByteArray::number(i) + ": " +
                   QByteArray::number(quint8(a.record.at(i))) +
                   " != " + QByteArray::number(quint8(b.record.at(i)));
    }
    return "record sizes " + QByteArray::number(a.record.size()) + ", " +
           QByteArray::number(b.record.size());
}

} // namespace

class tst_LinkedChannels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void linkEditFreqModeReconnect_data();
    void linkEditFreqModeReconnect();

private:
    template <typename T> T *child(const char *name) const
    {
        return namedChild<T>(app->window(), QLatin1String(name));
    }
    QLineEdit *lowCutField() const
    {
        return namedChild<QLineEdit>(child<QWidget>("widget_LCut"),
                                     QStringLiteral("lineEdit_Freq"));
    }
    // The message that ends a press of the connect button.
    QString pressConnect(int type) { return app->pressConnect(type).text; }

    std::unique_ptr<AppDriver> app;
};

void tst_LinkedChannels::initTestCase()
{
    app = std::make_unique<AppDriver>();
    QVERIFY(app->setUp());
}

void tst_LinkedChannels::init()
{
    QVERIFY(app->startTest());
}

void tst_LinkedChannels::cleanup()
{
    app->closeWindow();
}

void tst_LinkedChannels::linkEditFreqModeReconnect_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("USB") << Usb;
    QTest::newRow("WIFI") << Net;
}

void tst_LinkedChannels::linkEditFreqModeReconnect()
{
    QFETCH(int, type);
    ampsim::Simulator &sim = app->link().sim();
    const ampsim::DeviceState &dev = sim.state();
    // A full-range device, so that the switch to three-way moves every crossover.
    sim.state().current.freqMode = 0;
    sim.stateChanged();
    QCOMPARE(pressConnect(type), QStringLiteral("数据更新完成"));
    QCOMPARE(AllData::FreqModeFlag, 0);
    const ampsim::ChannelState ch1 = dev.current.channels[0];

    // CH2 gets a high-pass at 80 Hz, +9.5 dB on band 10 and volume 62: all unlike CH1.
    QTest::mouseClick(app->button("toolButton_CH2"), Qt::LeftButton);
    QCOMPARE(AllData::CurrentCH, 1);
    typeInto(lowCutField(), "80");
    typeInto(child<QLineEdit>("lineEdit_Gain_10"), "9.5");
    typeInto(child<QLineEdit>("LineEdit_CH2_Vol"), "62");
    QVERIFY(QTest::qWaitFor([&dev] { return dev.current.channels[1].vol == 62; }, WaitMs));
    QCOMPARE(int(dev.current.channels[1].lowCutFreq), 60);
    QCOMPARE(int(dev.current.channels[1].gain[9]), 215);

    // "CH1,CH2联调" from CH1: the views show CH2 with CH1's values; the device copies them.
    app->link().clearFrames();
    child<QComboBox>("comboBox_CH1_CH2_Link")->setCurrentIndex(1);
    QVERIFY(QTest::qWaitFor([&dev] { return dev.pairLink[0] == 1; }, WaitMs));
    QCOMPARE(child<QLineEdit>("LineEdit_CH2_Vol")->text(), QString::number(ch1.vol));
    QTest::mouseClick(app->button("toolButton_CH2"), Qt::LeftButton);
    QCOMPARE(lowCutField()->text(), QStringLiteral("20Hz"));
    QCOMPARE(child<QLineEdit>("lineEdit_Gain_10")->text(), QStringLiteral("0"));
    ampsim::ChannelState copy = ch1;
    copy.phase = dev.current.channels[1].phase;
    copy.delay = dev.current.channels[1].delay;
    QVERIFY(dev.current.channels[1] == copy);

    // 55 typed into CH1 reaches CH2 as well, on the screen and on the device.
    typeInto(child<QLineEdit>("LineEdit_CH1_Vol"), "55");
    QCOMPARE(child<QLineEdit>("LineEdit_CH2_Vol")->text(), QStringLiteral("55"));
    QVERIFY(QTest::qWaitFor([&dev] { return dev.current.channels[0].vol == 55; }, WaitMs));
    QCOMPARE(int(dev.current.channels[1].vol), 55);

    // 全频模式 -> 三分频: the views show the three-way crossovers; so must the device.
    QTest::mouseClick(app->button("toolButton_FreqMode"), Qt::LeftButton);
    QCOMPARE(lowCutField()->text(), QStringLiteral("2200Hz"));
    QVERIFY(QTest::qWaitFor([&dev] { return dev.current.freqMode == 1; }, WaitMs));

    // Only the link state, CH1's volume and the frequency mode went out (a frame resent by the
    // link's own rules repeats itself right behind).
    QList<QByteArray> sent;
    for (const QByteArray &frame : app->link().frames()) {
        if (sent.isEmpty() || sent.last() != frame)
            sent.append(frame);
    }
    const QList<QByteArray> expected{QByteArray::fromHex("F0758F040801010A"),
                                     QByteArray::fromHex("F0758F040004373B"),
                                     QByteArray::fromHex("F0758F040904010E")};
    QCOMPARE(sent, expected);

    const Snapshot before = Snapshot::ofModel();
    QVERIFY2(Snapshot::ofDevice(dev) == before,
             firstDifference(Snapshot::ofDevice(dev), before).constData());

    // Disconnect and connect: the device gives back what the program showed.
    ModalHandler bye;
    bye.accept();
    QTest::mouseClick(app->button("toolButton_connect"), Qt::LeftButton);
    QVERIFY(bye.waitDone(WaitMs));
    QCOMPARE(bye.last().text, QStringLiteral("连接断开"));
    QVERIFY(QTest::qWaitFor([] { return !CommunicationThread::linkActive; }, WaitMs));
    QCOMPARE(pressConnect(type), QStringLiteral("数据更新完成"));
    QCOMPARE(app->button("toolButton_connect")->text(), QStringLiteral("断开"));
    const Snapshot after = Snapshot::ofModel();
    QVERIFY2(after == before, firstDifference(after, before).constData());
    QVERIFY2(Snapshot::ofDevice(dev) == after,
             firstDifference(Snapshot::ofDevice(dev), after).constData());
    QCOMPARE(child<QComboBox>("comboBox_CH1_CH2_Link")->currentIndex(), 1);
    QCOMPARE(child<QLineEdit>("LineEdit_CH2_Vol")->text(), QStringLiteral("55"));
    QCOMPARE(lowCutField()->text(), QStringLiteral("2200Hz"));
}

QTEST_MAIN(tst_LinkedChannels)
#include "tst_linkedchannels.moc"
