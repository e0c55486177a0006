// The noise gate dialog: refresh from the model, switch and slider with their exact frames, and
// (with the routing dialog) the whole road to the simulated amplifier.

#include "alldata.h"
#include "routesetting.h"
#include "simlink.h"
#include "switchbutton.h"
#include "view_gate.h"
#include "wheelinput.h"
#include "widgetlookup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace {

const QByteArray GateFlag = QByteArray::fromHex("F0758F07");

// Builds the expected frame: a fixed head, whose fourth byte 04 counts the three payload bytes and
// the checksum, then the value and the low eight bits of 09 + 07 + value. For 71 (0x47) the
// checksum is 0x57, for 0 it is 0x10; the bytes before the 09 are not part of the sum.
QByteArray gateFrame(int value)
{
    return QByteArray::fromHex("F0758F040907") + char(value) + char((0x09 + 0x07 + value) & 0xFF);
}

// What the switch shows once its knob rests: its track is light blue when on, grey when off.
bool switchShowsOn(SwitchButton *button)
{
    // A picture taken while the knob still moves need not show the final track colour, so the
    // button's timer has to stop before the grab.
    const QTimer *timer = button->findChild<QTimer *>();
    if (!QTest::qWaitFor([&] { return !timer->isActive(); }, 60000))
        return false;
    const QImage img = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int on = 0;
    int off = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // The alpha byte is masked away and the match is exact, so blended pixels at the edge
            // of the track count for neither state.
            on += (img.pixel(x, y) & 0xFFFFFF) == (qRgb(209, 233, 255) & 0xFFFFFF);
            off += (img.pixel(x, y) & 0xFFFFFF) == (qRgb(190, 190, 190) & 0xFFFFFF);
        }
    }
    if ((on > 0) == (off > 0))
        qWarning("switch shows both or neither state: on %d, off %d", on, off);
    return on > 0 && off == 0;
}

// Looks the three widgets up once by object name and keeps plain pointers into the dialog, which
// owns them. A GateUi must therefore not outlive its View_Gate; the tests declare it right after
// the dialog.
struct GateUi
{
    explicit GateUi(View_Gate &dialog)
        : button(dialog.findChild<SwitchButton *>(QStringLiteral("widget_GateONOFF"))),
          slider(dialog.findChild<QSlider *>(QStringLiteral("horizontalSlider_gate"))),
          value(dialog.findChild<QLabel *>(QStringLiteral("label_Gate_Value")))
    {
    }
    // findChild() gives null when the name or the class of a widget no longer fits. Asking this
    // first makes a renamed widget a failed check and not a crash.
    bool complete() const { return button && slider && value; }
    void click() const { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

    SwitchButton *button;
    QSlider *slider;
    QLabel *value;
};

} // namespace

// The usual course of a test is to set AllData::GateValue, show a View_Gate, which takes over that
// value, and work its widgets through GateUi. Results are then read from the shared model, from
// the widgets and from the CommunicationWrite signals, whose two arguments are a flag and the
// frame. The expected label is the slider value minus 101 in dB: 1 gives -100dB, 71 gives -30dB.
class tst_View_Gate : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. GateValue is static and outlives the
    // dialogs, so without this a test would start from what the one before it left. Tests that
    // begin with the gate off rely on it.
    void init() { AllData::GateValue = 0; }

    // Showing the dialog shows the device's gate and sends nothing.
    void refreshShowsTheModel_data()
    {
        QTest::addColumn<int>("gate");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("slider");
        QTest::addColumn<QString>("text");
        // The first two rows expect the same slider position and text; just the switch and the
        // enabled slider tell "off" (0) from the lowest threshold (1). The last row holds 200 to
        // the end of the scale, 71.
        QTest::newRow("off") << 0 << false << 1 << "-100dB";
        QTest::newRow("lowest threshold") << 1 << true << 1 << "-100dB";
        QTest::newRow("middle") << 50 << true << 50 << "-51dB";
        QTest::newRow("highest threshold") << 71 << true << 71 << "-30dB";
        QTest::newRow("past the scale") << 200 << true << 71 << "-30dB";
    }
    void refreshShowsTheModel()
    {
        QFETCH(int, gate);
        QFETCH(bool, on);
        QFETCH(int, slider);
        QFETCH(QString, text);
        View_Gate dialog;
        GateUi ui(dialog);
        QVERIFY(ui.complete());
        QSignalSpy sent(&dialog, &View_Gate::CommunicationWrite);
        AllData::GateValue = gate;
        dialog.show();
        QCOMPARE(switchShowsOn(ui.button), on);
        QCOMPARE(ui.slider->isEnabled(), on);
        QCOMPARE(ui.slider->value(), slider);
        QCOMPARE(ui.value->text(), text);
        QCOMPARE(sent.count(), 0);
        // Fitting the display to the scale must not write back: for 200 the slider stands at 71
        // while GateValue stays 200.
        QCOMPARE(AllData::GateValue, gate);

        // A value read from the device while the dialog was closed shows at the next opening.
        dialog.hide();
        // Takes the state opposite to the row's, so a dialog that kept its old display fails: the
        // "on" rows go to 0, the "off" row to 30.
        AllData::GateValue = on ? 0 : 30;
        dialog.show();
        QCOMPARE(switchShowsOn(ui.button), !on);
        QCOMPARE(ui.slider->isEnabled(), !on);
        QCOMPARE(sent.count(), 0);
    }

    void sliderSendsTheThreshold_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("frame");
        // These frames are spelled out and not built with gateFrame(), so they do not depend on
        // the helper. For 36 the value byte is 0x24 and the checksum 09 + 07 + 24 = 0x34.
        QTest::newRow("71") << 71 << "-30dB" << QByteArray::fromHex("F0758F0409074757");
        QTest::newRow("1") << 1 << "-100dB" << QByteArray::fromHex("F0758F0409070111");
        QTest::newRow("36") << 36 << "-65dB" << QByteArray::fromHex("F0758F0409072434");
    }
    void sliderSendsTheThreshold()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(QByteArray, frame);
        // The gate must be on, because with the gate off a slider move sends nothing. The start
        // value 20 differs from every row's, since QSlider signals no change when it is set to the
        // value it already has.
        AllData::GateValue = 20;
        View_Gate dialog;
        GateUi ui(dialog);
        dialog.show();
        QSignalSpy sent(&dialog, &View_Gate::CommunicationWrite);
        ui.slider->setValue(value);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).toByteArray(), GateFlag);
        QCOMPARE(sent.at(0).at(1).toByteArray(), frame);
        QCOMPARE(AllData::GateValue, value);
        QCOMPARE(ui.value->text(), text);
        QVERIFY(switchShowsOn(ui.button));
    }

    // Off sends 0 and keeps the threshold for the next on; the model follows the device.
    void switchOffAndOnRestoresTheThreshold()
    {
        AllData::GateValue = 40;
        View_Gate dialog;
        GateUi ui(dialog);
        dialog.show();
        QSignalSpy sent(&dialog, &View_Gate::CommunicationWrite);

        ui.click();
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).toByteArray(), GateFlag);
        QCOMPARE(sent.at(0).at(1).toByteArray(), QByteArray::fromHex("F0758F0409070010"));
        QCOMPARE(AllData::GateValue, 0);
        QVERIFY(!ui.slider->isEnabled());
        QVERIFY(!switchShowsOn(ui.button));

        // Reopened, it still shows the gate off.
        dialog.hide();
        dialog.show();
        QVERIFY(!switchShowsOn(ui.button));
        QCOMPARE(sent.count(), 1);

        ui.click();
        QCOMPARE(sent.count(), 2);
        // The 40 has to come from what the dialog itself remembered: the model has held 0 since
        // the first click, and the reopening refreshed from that.
        QCOMPARE(sent.at(1).at(1).toByteArray(), gateFrame(40));
        QCOMPARE(AllData::GateValue, 40);
        QVERIFY(ui.slider->isEnabled());
        QCOMPARE(ui.slider->value(), 40);
        QCOMPARE(ui.value->text(), QStringLiteral("-61dB"));
        QVERIFY(switchShowsOn(ui.button));
    }

    // A device value past the scale shows as the slider's end; switching the gate off and on
    // sends and shows the slider's value, never the one the device had.
    void switchOnStaysWithinTheSlidersRange_data()
    {
        QTest::addColumn<int>("gate");
        QTest::newRow("one past the end") << 72;
        QTest::newRow("C8") << 0xC8;
        QTest::newRow("FF") << 0xFF;
    }
    void switchOnStaysWithinTheSlidersRange()
    {
        QFETCH(int, gate);
        AllData::GateValue = gate;
        View_Gate dialog;
        GateUi ui(dialog);
        dialog.show();
        QCOMPARE(ui.value->text(), QStringLiteral("-30dB"));
        QSignalSpy sent(&dialog, &View_Gate::CommunicationWrite);

        ui.click();
        ui.click();
        QCOMPARE(sent.count(), 2);
        QCOMPARE(sent.at(0).at(1).toByteArray(), gateFrame(0));
        QCOMPARE(sent.at(1).at(0).toByteArray(), GateFlag);
        QCOMPARE(sent.at(1).at(1).toByteArray(), gateFrame(71));
        QCOMPARE(AllData::GateValue, 71);
        QCOMPARE(ui.slider->value(), 71);
        QCOMPARE(ui.value->text(), QStringLiteral("-30dB"));
        QVERIFY(ui.slider->isEnabled());

        // Off, reopened (the slider then rests at 1) and on again: the end of the scale.
        ui.click();
        dialog.hide();
        dialog.show();
        ui.click();
        // The third click sent the "off" frame, so index 3 is the switching on. It must carry 71
        // although the slider stood at 1 just before the click.
        QCOMPARE(sent.count(), 4);
        QCOMPARE(sent.at(3).at(1).toByteArray(), gateFrame(71));
        QCOMPARE(ui.value->text(), QStringLiteral("-30dB"));
    }

    // A sideways scroll over the threshold changes nothing and sends nothing.
    void onlyTheVerticalPartOfAWheelSteps_data()
    {
        // 120 is one wheel notch. The larger part of the angle decides: (-120, 40) has an upward
        // part but is mostly sideways and leaves 40, while (40, 120) is one step up to 41.
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("value");
        QTest::newRow("across") << QPoint(120, 0) << 40;
        QTest::newRow("across the other way") << QPoint(-120, 0) << 40;
        QTest::newRow("mostly across, a little up") << QPoint(-120, 40) << 40;
        QTest::newRow("mostly up, a little across") << QPoint(40, 120) << 41;
    }
    void onlyTheVerticalPartOfAWheelSteps()
    {
        QFETCH(QPoint, angle);
        QFETCH(int, value);
        AllData::GateValue = 40;
        View_Gate dialog;
        GateUi ui(dialog);
        dialog.show();
        QSignalSpy sent(&dialog, &View_Gate::CommunicationWrite);
        deviceWheel(ui.slider, angle);
        QCOMPARE(AllData::GateValue, value);
        QCOMPARE(ui.slider->value(), value);
        QCOMPARE(sent.count(), value != 40 ? 1 : 0);
    }

    // With no threshold known, switching on sends the slider's value (at least 1), never 0.
    void switchOnFromOffSendsAThreshold()
    {
        View_Gate dialog;
        GateUi ui(dialog);
        dialog.show();
        QSignalSpy sent(&dialog, &View_Gate::CommunicationWrite);
        ui.click();
        QCOMPARE(sent.count(), 1);
        // The slider stands at 1 while the gate is off, and that value goes out; a 0 here would be
        // the "off" frame once more.
        QCOMPARE(sent.at(0).at(1).toByteArray(), gateFrame(1));
        QCOMPARE(AllData::GateValue, 1);
        QVERIFY(ui.slider->isEnabled());
        QVERIFY(switchShowsOn(ui.button));

        ui.slider->setValue(10);
        QCOMPARE(sent.count(), 2);
        QCOMPARE(sent.at(1).at(1).toByteArray(), gateFrame(10));
    }

    // Behind a switch that shows "off" the slider only picks the threshold to restore.
    void sliderNeverSwitchesTheGateOn()
    {
        View_Gate dialog;
        GateUi ui(dialog);
        dialog.show();
        QSignalSpy sent(&dialog, &View_Gate::CommunicationWrite);
        ui.slider->setValue(30);
        // setValue() also works on a disabled slider. The label follows, 30 - 101 = -71 dB, but
        // the model stays 0 and no frame leaves until the click.
        QCOMPARE(sent.count(), 0);
        QCOMPARE(AllData::GateValue, 0);
        QCOMPARE(ui.value->text(), QStringLiteral("-71dB"));

        ui.click();
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(1).toByteArray(), gateFrame(30));
        QCOMPARE(AllData::GateValue, 30);
    }

    void translateUI_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sw");
        QTest::addColumn<QString>("level");
        QTest::newRow("zh") << ":/translations/ch.qm"
                            << "噪声门"
                            << "噪声门开关："
                            << "噪声门阀值：";
        QTest::newRow("en") << ":/translations/en.qm"
                            << "Gate"
                            << "GateSW："
                            << "GateLevel：";
    }
    void translateUI()
    {
        QFETCH(QString, catalogue);
        QFETCH(QString, title);
        QFETCH(QString, sw);
        QFETCH(QString, level);
        View_Gate dialog;
        ScopedCatalogue language(catalogue);
        QVERIFY(language.isLoaded());
        dialog.translateUI();
        // The catalogue is taken out before the checks, so they read the texts that translateUI()
        // stored in the widgets while it was loaded.
        language.remove();
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_Title"))->text(), sw);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(), level);
    }

    // Both dialogs through the real link worker into the simulated amplifier: the exact frames
    // that arrive and the device state they leave.
    void gateAndRoutingReachTheAmplifier()
    {
        SimLink link;
        QVERIFY(link.open(SimLink::Net));
        // init() resets just the gate value. The routing table is static too, and the masks
        // expected below hold only when it starts empty.
        for (auto &row : AllData::RouteMap)
            for (int &cell : row)
                cell = 0;

        View_Gate gate;
        connect(&gate, &View_Gate::CommunicationWrite, &link, &SimLink::write);
        GateUi ui(gate);
        gate.show();
        // Forgets the frames recorded while opening, so that the list compared at the end begins
        // with the first click.
        link.clearFrames();
        ui.click();
        QVERIFY(link.settle());
        QCOMPARE(link.sim().state().gate, 1);
        ui.slider->setValue(71);
        QVERIFY(link.settle());
        QCOMPARE(link.sim().state().gate, 71);
        ui.click();
        QVERIFY(link.settle());
        QCOMPARE(link.sim().state().gate, 0);

        RouteSetting route;
        connect(&route, &RouteSetting::CommunicationWrite, &link, &SimLink::write);
        route.show();
        auto box = [&](int n) {
            return route.findChild<QCheckBox *>(QStringLiteral("checkBox_Route_%1").arg(n));
        };
        // Six boxes belong to each route entry: box n is bit (n - 1) % 6 of entry (n - 1) / 6. Box
        // 8 is bit 1 of entry 1, giving 0x02; box 7 adds bit 0, giving 0x03; box 48 is bit 5 of
        // entry 7, giving 0x20. Each frame carries the whole mask of its entry, not just the box
        // that changed.
        QTest::mouseClick(box(8), Qt::LeftButton);
        QVERIFY(link.settle());
        QCOMPARE(link.sim().state().route[1], 0x02);
        QTest::mouseClick(box(7), Qt::LeftButton);
        QVERIFY(link.settle());
        QCOMPARE(link.sim().state().route[1], 0x03);
        QTest::mouseClick(box(48), Qt::LeftButton);
        QVERIFY(link.settle());
        QCOMPARE(link.sim().state().route[7], 0x20);

        QList<QByteArray> expected = {gateFrame(1),
                                      gateFrame(71),
                                      gateFrame(0),
                                      QByteArray::fromHex("F0758F050905010211"),
                                      QByteArray::fromHex("F0758F050905010312"),
                                      QByteArray::fromHex("F0758F050905072035")};
        QList<QByteArray> arrived;
        for (const QByteArray &frame : link.frames()) {
            // Byte 4, right after the length, is 09 in the gate and routing frames expected here,
            // so other traffic on the link is left out. The size is tested first to keep at(4)
            // inside the frame.
            if (frame.size() > 5 && quint8(frame.at(4)) == 0x09)
                arrived.append(frame);
        }
        QCOMPARE(arrived, expected);
    }
};

QTEST_MAIN(tst_View_Gate)
#include "tst_view_gate.moc"
