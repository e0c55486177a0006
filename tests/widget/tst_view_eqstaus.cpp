// The EQ status bar: the frames of its four buttons, what they write into the model (with the
// channel links), what the shared curve shows, its texts, and one run against the simulated
// amplifier through the real link.

#include "../share/modelfixture.h"
#include "sendfixture.h"

#include "alldata.h"
#include "ctouchviewpeq.h"
#include "simlink.h"
#include "view_eqstaus.h"
#include "widgetlookup.h"

#include <QLoggingCategory>
#include <QTest>
#include <QToolButton>

#include <memory>

// Drives the status bar with real mouse clicks and reads the outcome from three places: the static
// AllData model, the curve's own copy of the channel, and signal spies. The model is shared by all
// the tests and outlives the widgets, so it is reset and the widgets are rebuilt before every test
// function and every data row. Constructing the view already changes the model, and the expected
// values build on that state rather than on the plain defaults.
class tst_View_EQStaus : public QObject
{
    Q_OBJECT

private:
    // Single owner of the widgets: curve and view are created with this window as parent, so
    // resetting it deletes them too. Both raw pointers dangle from cleanup() until the next
    // init().
    std::unique_ptr<QWidget> window;
    CTouchViewPEQ *curve = nullptr;
    View_EQStaus *view = nullptr;

    // Looks the button up by object name inside the view on each call. The result must not be kept
    // past cleanup().
    QToolButton *button(const char *name) const
    {
        return namedChild<QToolButton>(view, QLatin1String(name));
    }

    // Marks every band of a channel so that a write to it shows.
    static void dirtyBands(int ch)
    {
        // Gain, Q and status differ from what a reset leaves (200 against 120, 10 against 43, 127
        // against 0). All BandCount bands are marked, including those beyond EqCount, so a write
        // past the bands in use shows as well.
        ChannelRecord &rec = AllData::ChOUT[ch];
        for (int b = 0; b < AllData::BandCount; ++b) {
            rec.Gain[b] = 200;
            rec.QValue[b] = 10;
            rec.Freq[b] = 7;
            rec.Staus[b] = AllData::On;
        }
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }

    void init()
    {
        // Must come before the view is built, because its constructor rewrites crossovers in
        // whatever model it finds.
        resetModel();
        window = std::make_unique<QWidget>();
        curve = new CTouchViewPEQ(window.get());
        curve->setGeometry(0, 0, 1045, 395);
        view = new View_EQStaus(curve, window.get());
        view->setGeometry(0, 400, 300, 100);
        window->resize(1045, 500);
        window->show();
        // When this check fails, Qt Test skips the test function, so no click is sent to a window
        // that is not on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Runs after every row, also after a failed one, so no widget is carried over into the next.
    void cleanup() { window.reset(); }

    void startsInThreeWayMode()
    {
        // The view's construction runs the frequency-mode switch once on the full-range defaults.
        QCOMPARE(AllData::FreqModeFlag, 1);
        QCOMPARE(button("toolButton_FreqMode")->text(), QStringLiteral("三分频"));
        // The model and the curve must agree: the switch writes the crossover and also hands the
        // current channel to the curve.
        QCOMPARE(AllData::ChOUT[0].LCutFreq, AllData::FreqToIndex(2200));
        QCOMPARE(curve->channelCopy().LCutFreq, AllData::FreqToIndex(2200));
    }

    void buttonsSendExactFrames_data()
    {
        QTest::addColumn<int>("ch");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QList<Send>>("expected");

        // For reset and bypass the first byte is the zero-based channel, the second repeats the
        // flag and the third is the value: CH7 gives 06, 08, 7f.
        QTest::newRow("reset CH1") << 0 << QStringList{"toolButton_Reset"}
                                   << QList<Send>{{deviceFlag(0x08), deviceFrame("00087f")}};
        QTest::newRow("reset CH7") << 6 << QStringList{"toolButton_Reset"}
                                   << QList<Send>{{deviceFlag(0x08), deviceFrame("06087f")}};
        QTest::newRow("bypass CH2 on and off")
            << 1 << QStringList{"toolButton_ByPass", "toolButton_ByPass"}
            << QList<Send>{{deviceFlag(0x09), deviceFrame("01097f")},
                           {deviceFlag(0x09), deviceFrame("010900")}};
        // Mode frames carry 09 where the channel would stand, so the current channel, index 3
        // here, does not appear in them.
        QTest::newRow("EQ mode graphic and back")
            << 3 << QStringList{"toolButton_EqMode", "toolButton_EqMode"}
            << QList<Send>{{deviceFlag(0x03), deviceFrame("090301")},
                           {deviceFlag(0x03), deviceFrame("090300")}};
        // Construction leaves the flag at 1, so the first click goes to full range and sends value
        // 00; the second sends 01.
        QTest::newRow("frequency mode full range and back")
            << 0 << QStringList{"toolButton_FreqMode", "toolButton_FreqMode"}
            << QList<Send>{{deviceFlag(0x04), deviceFrame("090400")},
                           {deviceFlag(0x04), deviceFrame("090401")}};
    }

    void buttonsSendExactFrames()
    {
        QFETCH(int, ch);
        QFETCH(QStringList, clicks);
        QFETCH(QList<Send>, expected);
        AllData::CurrentCH = ch;
        // The spy is attached after init(), so it records what the clicks send and nothing from
        // the construction.
        QSignalSpy spy(view, &View_EQStaus::CommunicationWrite);
        for (const QString &name : clicks)
            QTest::mouseClick(button(name.toLatin1().constData()), Qt::LeftButton);
        // Comparing the whole list also catches an extra, missing or reordered send.
        QCOMPARE(sends(spy), expected);
    }

    void resetWritesBandsInUse_data()
    {
        QTest::addColumn<int>("ch");
        QTest::addColumn<int>("pairLink");
        QTest::addColumn<int>("allLink");
        QTest::addColumn<QList<int>>("written");

        QTest::newRow("CH1 alone") << 0 << 0 << 0 << QList<int>{0};
        QTest::newRow("CH7 with CH8 linked") << 6 << 1 << 0 << QList<int>{6, 7};
        // The whole-car link spans indexes 0 to 3, so a reset on index 3 reaches all four.
        QTest::newRow("CH4 under the whole-car link") << 3 << 0 << 2 << QList<int>{0, 1, 2, 3};
        QTest::newRow("CH5: the whole-car link leaves it alone") << 4 << 0 << 1 << QList<int>{4};
    }

    void resetWritesBandsInUse()
    {
        QFETCH(int, ch);
        QFETCH(int, pairLink);
        QFETCH(int, allLink);
        QFETCH(QList<int>, written);
        for (int c = 0; c < AllData::ChannelCount; ++c)
            dirtyBands(c);
        // Bypass starts at On (127) so that a reset which cleared it would show in the checks
        // after the click.
        AllData::ChOUT[ch].ByPass = AllData::On;
        view->refreshButtons();
        const QString bypassLook = button("toolButton_ByPass")->styleSheet();
        AllData::CurrentCH = ch;
        // Channels are linked in neighbouring pairs, so integer division finds the entry: 6 / 2
        // and 7 / 2 both give 3.
        AllData::PairLink[ch / 2] = pairLink;
        AllData::AllLink = allLink;
        QSignalSpy resets(view, &View_EQStaus::ResetEQ);

        QTest::mouseClick(button("toolButton_Reset"), Qt::LeftButton);

        QCOMPARE(resets.count(), 1);
        for (int c = 0; c < AllData::ChannelCount; ++c) {
            const ChannelRecord &rec = AllData::ChOUT[c];
            // The band count belongs to the channel being checked, not to the clicked one, since
            // linked channels are compared here too.
            const int inUse = rec.EqCount;
            for (int b = 0; b < AllData::BandCount; ++b) {
                // Both conditions matter: an unlinked channel must keep its marks in every band,
                // and a written channel must keep them from EqCount upwards.
                const bool reset = written.contains(c) && b < inUse;
                QCOMPARE(int(rec.Gain[b]), reset ? 120 : 200);
                QCOMPARE(int(rec.QValue[b]), reset ? 43 : 10);
                QCOMPARE(int(rec.Staus[b]), reset ? 0 : 127);
                // The reset centres land on the model's own third-octave grid.
                QCOMPARE(rec.Freq[b],
                         reset ? AllData::FreqToIndex(AllData::DefaultBandFreq[b]) : 7);
            }
        }
        // Bypass and its look stay; the curve shows the reset bands.
        QCOMPARE(int(AllData::ChOUT[ch].ByPass), 127);
        QCOMPARE(button("toolButton_ByPass")->styleSheet(), bypassLook);
        QCOMPARE(curve->bandCount(), AllData::ChOUT[ch].EqCount);
        QCOMPARE(int(curve->channelCopy().Gain[0]), 120);
        QCOMPARE(int(curve->channelCopy().QValue[0]), 43);
    }

    void bypassFollowsLinksAndBandsInUse_data()
    {
        QTest::addColumn<int>("ch");
        QTest::addColumn<int>("pairLink");
        QTest::addColumn<int>("allLink");
        QTest::addColumn<QList<int>>("written");

        // Link values 1 and 2 both join the pair: 2 is used here from index 1, and 1 in the last
        // row from index 7. In both cases the write also goes to the lower neighbour.
        QTest::newRow("CH2 with CH1 linked") << 1 << 2 << 0 << QList<int>{0, 1};
        QTest::newRow("CH3 under the whole-car link") << 2 << 0 << 1 << QList<int>{0, 1, 2, 3};
        QTest::newRow("CH5 under the whole-car link") << 4 << 0 << 1 << QList<int>{4};
        QTest::newRow("CH8 with CH7 linked") << 7 << 1 << 0 << QList<int>{6, 7};
    }

    void bypassFollowsLinksAndBandsInUse()
    {
        QFETCH(int, ch);
        QFETCH(int, pairLink);
        QFETCH(int, allLink);
        QFETCH(QList<int>, written);
        AllData::CurrentCH = ch;
        AllData::PairLink[ch / 2] = pairLink;
        AllData::AllLink = allLink;
        // Brings the button and the curve to the channel chosen above before the first click
        // toggles it.
        view->refreshButtons();
        QSignalSpy bypassed(view, &View_EQStaus::EqByPass);
        QToolButton *bypass = button("toolButton_ByPass");

        // Bypass is off after the model reset, so the first click must give 127 and the second
        // must bring every written channel back to 0.
        for (int on : {127, 0}) {
            QTest::mouseClick(bypass, Qt::LeftButton);
            for (int c = 0; c < AllData::ChannelCount; ++c) {
                const ChannelRecord &rec = AllData::ChOUT[c];
                // Channels outside the link must stay at 0 in both passes.
                const int expected = written.contains(c) ? on : 0;
                QCOMPARE(int(rec.ByPass), expected);
                for (int b = 0; b < AllData::BandCount; ++b) {
                    // CH7 and CH8 keep their hidden bands active: a band the user cannot see
                    // must never hold the channel out of bypass, nor keep it there.
                    QCOMPARE(int(rec.Staus[b]), b < rec.EqCount ? expected : 0);
                }
            }
            // The highlight colours must appear with bypass and be gone again after the second
            // click.
            QCOMPARE(bypass->styleSheet().contains(QLatin1String("rgb(49,49,117)")), on != 0);
            QCOMPARE(bypass->styleSheet().contains(QLatin1String("1px solid rgb(220,220,220)")),
                     on != 0);
            QCOMPARE(int(curve->channelCopy().ByPass), on);
            // The bypass words are drawn over the saved composite, and only then.
            QCOMPARE(curve->shownLayer() != curve->savedLayer(), on != 0);
        }
        // One signal per click, however many channels are written: the CH3 row changes four
        // channels and still counts two.
        QCOMPARE(bypassed.count(), 2);
    }

    void frequencyModeRewritesEveryCrossover()
    {
        // Index 2 makes the curve check at the end meaningful: its upper cut is 630 in three-way
        // mode and 2855 in full range.
        AllData::CurrentCH = 2;
        QSignalSpy labels(view, &View_EQStaus::LabelChange);
        QSignalSpy modes(view, &View_EQStaus::FreqMode);
        ChannelRecord threeWay[AllData::ChannelCount];
        // The click below overwrites the model, so the three-way records are copied first.
        std::copy(std::begin(AllData::ChOUT), std::end(AllData::ChOUT), threeWay);

        // Three-way (set at construction), as the device's crossovers are laid out.
        const int low[] = {805, 805, 338, 338, 0, 0, 0, 0};
        // These are frequency indexes, not hertz, and the two channels of a pair share them. The
        // 805 for indexes 0 and 1 is FreqToIndex(2200), as startsInThreeWayMode() checks.
        const int high[] = {2855, 2855, 630, 630, 305, 305, 80, 80};
        for (int c = 0; c < AllData::ChannelCount; ++c) {
            const ChannelRecord &rec = threeWay[c];
            QCOMPARE(rec.LCutFreq, low[c]);
            QCOMPARE(rec.HCutFreq, high[c]);
            QCOMPARE(int(rec.LCutType), 1);
            QCOMPARE(int(rec.HCutType), 1);
            QCOMPARE(int(rec.LCutSlope), 3);
            QCOMPARE(int(rec.HCutSlope), 3);
        }

        // Back to full range: exactly the start-up defaults.
        QTest::mouseClick(button("toolButton_FreqMode"), Qt::LeftButton);
        QCOMPARE(AllData::FreqModeFlag, 0);
        QCOMPARE(labels.count(), 1);
        QCOMPARE(labels.at(0).at(0).toInt(), 0);
        QCOMPARE(modes.count(), 1);
        QCOMPARE(button("toolButton_FreqMode")->text(), QStringLiteral("全频模式"));
        ChannelRecord fullRange[AllData::ChannelCount];
        // The copy has to precede LoadDefaults(), which overwrites the same array to supply the
        // expected values.
        std::copy(std::begin(AllData::ChOUT), std::end(AllData::ChOUT), fullRange);
        AllData::LoadDefaults();
        for (int c = 0; c < AllData::ChannelCount; ++c) {
            const ChannelRecord &rec = fullRange[c];
            const ChannelRecord &def = AllData::ChOUT[c];
            QCOMPARE(rec.LCutFreq, def.LCutFreq);
            QCOMPARE(rec.HCutFreq, def.HCutFreq);
            QCOMPARE(rec.LCutType, def.LCutType);
            QCOMPARE(rec.HCutType, def.HCutType);
            QCOMPARE(rec.LCutSlope, def.LCutSlope);
            QCOMPARE(rec.HCutSlope, def.HCutSlope);
        }
        // The curve was handed the current channel with its new crossover.
        QCOMPARE(curve->channelCopy().HCutFreq, 2855);
        QCOMPARE(int(curve->channelCopy().LCutSlope), 0);
    }

    void refreshesSendNothing()
    {
        AllData::CurrentCH = 5;
        AllData::ChOUT[5].ByPass = AllData::On;
        AllData::EqModeFlag = 1;
        // Set directly in the model, with no click, so the crossovers still hold the three-way
        // values from construction while the flag says full range.
        AllData::FreqModeFlag = 0;
        const int lowCut = AllData::ChOUT[2].LCutFreq;
        QSignalSpy spy(view, &View_EQStaus::CommunicationWrite);
        QSignalSpy labels(view, &View_EQStaus::LabelChange);
        QSignalSpy eqModes(view, &View_EQStaus::EqMode);
        QSignalSpy freqModes(view, &View_EQStaus::FreqMode);

        view->refreshButtons();
        QVERIFY(!button("toolButton_ByPass")->styleSheet().isEmpty());
        QCOMPARE(int(curve->channelCopy().ByPass), 127);
        QCOMPARE(button("toolButton_EqMode")->text(), QStringLiteral("图示EQ"));
        QCOMPARE(button("toolButton_FreqMode")->text(), QStringLiteral("全频模式"));
        // refreshButtons() announces the EQ mode but raises no LabelChange; that signal comes from
        // FreqModeChange() below.
        QCOMPARE(eqModes.count(), 1);
        QCOMPARE(labels.count(), 0);

        view->FreqModeChange();
        QCOMPARE(labels.count(), 1);
        QCOMPARE(labels.at(0).at(0).toInt(), 0);
        QCOMPARE(freqModes.count(), 1);
        // FreqModeChange() announces the mode without rewriting the crossover, unlike a click on
        // the button.
        QCOMPARE(AllData::ChOUT[2].LCutFreq, lowCut);

        AllData::ChOUT[5].ByPass = 0;
        view->refreshButtons();
        // The off look is an empty style sheet, not a second set of colours.
        QVERIFY(button("toolButton_ByPass")->styleSheet().isEmpty());
        // The spy spans both refreshes and the mode change, so none of the three may write to the
        // device.
        QCOMPARE(spy.count(), 0);
    }

    void textsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<int>("eqMode");
        QTest::addColumn<int>("freqMode");
        QTest::addColumn<QStringList>("texts");

        // The two flags pick the last two texts: EQ mode 1 gives GEQ and 0 gives PEQ, frequency
        // mode 1 gives Crossover and 0 gives Full Range. The first two texts depend on the
        // language alone.
        QTest::newRow("English, graphic, three-way")
            << ":/translations/en.qm" << 1 << 1
            << QStringList{"EQ RESET", "EQ Bypass", "GEQ Mode", "Crossover"};
        QTest::newRow("English, parametric, full range")
            << ":/translations/en.qm" << 0 << 0
            << QStringList{"EQ RESET", "EQ Bypass", "PEQ Mode", "Full Range"};
        QTest::newRow("Chinese") << ":/translations/ch.qm" << 1 << 0
                                 << QStringList{"重置EQ", "直通EQ", "图示EQ", "全频模式"};
    }

    void textsFollowTheLanguage()
    {
        QFETCH(QString, catalogue);
        QFETCH(int, eqMode);
        QFETCH(int, freqMode);
        QFETCH(QStringList, texts);
        ScopedCatalogue language(catalogue);
        QVERIFY(language.isLoaded());
        AllData::EqModeFlag = eqMode;
        AllData::FreqModeFlag = freqMode;
        view->translateUI();
        // Read while the catalogue is still installed. Comparing the copy after its removal means
        // a failed check, which returns at once, does not leave the function before remove().
        const QStringList shown{
            button("toolButton_Reset")->text(), button("toolButton_ByPass")->text(),
            button("toolButton_EqMode")->text(), button("toolButton_FreqMode")->text()};
        language.remove();
        QCOMPARE(shown, texts);
        QCOMPARE(button("toolButton_Reset")->font().family(), QStringLiteral("Arial"));
        QCOMPARE(button("toolButton_Reset")->font().pointSize(), 10);
    }

    void againstTheSimulatedAmplifier()
    {
        SimLink link;
        QVERIFY(link.open(SimLink::Net));
        // Connected after construction, so the link sees the four clicks alone. The link is local
        // and is destroyed before the view, at which point Qt drops the connection.
        connect(view, &View_EQStaus::CommunicationWrite, &link, &SimLink::write);
        // A value that neither the defaults nor a reset would give, so the 120 read back at the
        // end must come from the reset frame reaching the simulator.
        link.sim().state().current.channels[1].gain[0] = 77;

        AllData::CurrentCH = 1;
        QTest::mouseClick(button("toolButton_ByPass"), Qt::LeftButton);
        QTest::mouseClick(button("toolButton_EqMode"), Qt::LeftButton);
        QTest::mouseClick(button("toolButton_Reset"), Qt::LeftButton);
        QTest::mouseClick(button("toolButton_FreqMode"), Qt::LeftButton);
        QVERIFY(link.waitFrames(4));
        // One frame per click, in click order; index 1 is the first byte of the bypass and reset
        // frames.
        QCOMPARE(link.frames(), (QList<QByteArray>{deviceFrame("01097f"), deviceFrame("090301"),
                                                   deviceFrame("01087f"), deviceFrame("090400")}));
        // The simulator's state is read after the link has settled, not as soon as the frames have
        // gone out.
        QVERIFY(link.settle());
        QCOMPARE(int(link.sim().state().eqMode), 1);

        // A later full read brings back what was sent.
        resetModel();
        // The local model has just been wiped, so the bypass checked below can come from the
        // device's reply alone.
        link.write(AllData::FrameFlag(0xF8), AllData::GetFrame(AllData::CmdReadAll));
        QVERIFY(QTest::qWaitFor([&] {
            // The cast is needed where char is signed: the byte 0xF8 would read as -8 and never
            // equal 248. The empty check has to come first because last() needs an element.
            return !link.replies().isEmpty() && quint8(link.replies().last().at(0)) == 0xF8;
        }));
        // Drops the first three bytes of the reply, beginning with the flag tested above, and
        // loads the rest into the model.
        QVERIFY(AllData::LoadDeviceData(link.replies().last().mid(3)));
        QCOMPARE(int(AllData::ChOUT[1].ByPass), 127);
        QCOMPARE(int(AllData::ChOUT[1].Gain[0]), 120);
        QCOMPARE(AllData::FreqModeFlag, 0);
        link.close();
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_View_EQStaus)
#include "tst_view_eqstaus.moc"
