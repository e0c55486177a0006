// What the amplifier does on its own after a frame (sim/devicerules.h): the channel links and the
// frequency mode's crossovers. Each row starts from a device whose eight channels all differ,
// with the links set directly (no copy made), sends one frame, and states the whole device that
// must follow, written here from the Parts: a field that moves where it should not shows.
#include "amplifier.h"
#include "devicerules.h"
#include "devicestate.h"
#include "replies.h"

#include <QTest>

#include <functional>
#include <vector>

using ampsim::ChannelState;
using ampsim::DeviceState;

using Expect = std::function<void(DeviceState &)>;
// Lets QTest store the function in a data column and QFETCH take it out again. It has to stand at
// global scope, outside the namespace below.
Q_DECLARE_METATYPE(Expect)

namespace {

// For bandState the sense is turned round: On means that the band is passed over, Off that it is
// active.
constexpr int Off = 0;
constexpr int On = 127;

// Keeps the low 8 bits of each number, so a 16-bit value must be given as two bytes, high byte
// first.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// Channels count from 0 here: 6 and 7 are CH7 and CH8, with 15 bands in use; the others have 31.
int bandsOf(int ch)
{
    return ch >= 6 ? 15 : 31;
}

// Returns a reference into the device's current settings, so the expectations can change them in
// place.
ChannelState &chan(DeviceState &s, int ch)
{
    return s.current.channels[std::size_t(ch)];
}

// A device on which no two channels hold the same value in any field, and whose bypass flags
// disagree with their bands, so that any copy, and any bypass the device works out, shows.
DeviceState distinctState()
{
    DeviceState s = DeviceState::factory();
    for (int ch = 0; ch < 8; ++ch) {
        ChannelState &c = chan(s, ch);
        c.vol = std::uint8_t(20 + ch);
        c.mute = ch == 1 || ch == 4 ? On : Off;
        // CH1 and CH7 claim to be bypassed although their bands are active. A row that expects the
        // flag to go Off there shows that the device really wrote it.
        c.bypass = ch == 0 || ch == 6 ? On : Off;
        for (int b = 0; b < bandsOf(ch); ++b) {
            // In any one band neighbouring channels lie 4 apart: band 4 holds 104 on CH1 and 108
            // on CH2. The b % 7 part makes neighbouring bands differ too, so a copy into the wrong
            // band shows.
            c.gain[b] = std::uint8_t(100 + 4 * ch + b % 7);
            c.q[b] = std::uint8_t(10 + ch + b % 3);
            // Added to the factory frequency of the band, so the channel number decides by how
            // much it is off.
            c.freq[b] = std::uint16_t(c.freq[b] + ch + 1);
        }
        // 1 to 71, which fits one byte; the low cut rows rely on this when they send 0 as the high
        // byte. The high cut values, from 2000 on, need both bytes.
        c.lowCutFreq = std::uint16_t(10 * ch + 1);
        c.lowCutType = std::uint8_t(1 + ch % 3);
        c.lowCutSlope = std::uint8_t(ch % 5);
        c.highCutFreq = std::uint16_t(2000 + 10 * ch);
        c.highCutType = std::uint8_t(1 + (ch + 1) % 3);
        c.highCutSlope = std::uint8_t((ch + 2) % 5);
        c.phase = ch % 2 == 0 ? On : Off;
        c.delay = std::uint16_t(100 + ch);
    }
    // CH8: every band in use passed but the last; its hidden bands stay 0 (active).
    for (int b = 0; b < 14; ++b)
        chan(s, 7).bandState[b] = On;
    return s;
}

// Every field of `from` onto `to`, but phase and delay.
void copied(DeviceState &s, int from, int to)
{
    // The whole record is assigned and the two exceptions put back, so a field added to
    // ChannelState later is expected to be copied unless it is saved here too.
    ChannelState &dst = chan(s, to);
    const std::uint8_t phase = dst.phase;
    const std::uint16_t delay = dst.delay;
    dst = chan(s, from);
    dst.phase = phase;
    dst.delay = delay;
}

void each(DeviceState &s, std::initializer_list<int> channels,
          const std::function<void(ChannelState &)> &f)
{
    for (int ch : channels)
        f(chan(s, ch));
}

// The values index the array in band(), so their order must match the one in which that array is
// filled.
enum BandValue
{
    Q,
    Gain,
    Freq,
    State
};

// The band frame of channel ch, band b, carrying the band as the device holds it but for the
// values given.
QByteArray band(const DeviceState &s, int ch, int b,
                std::initializer_list<std::pair<BandValue, int>> set)
{
    const ChannelState &c = s.current.channels[std::size_t(ch)];
    // Starts from the values the device already holds. The device can therefore see which of them
    // the frame changes, and that decides what is passed on to linked channels.
    int v[4] = {c.q[std::size_t(b)], c.gain[std::size_t(b)], c.freq[std::size_t(b)],
                c.bandState[std::size_t(b)]};
    for (const auto &[which, value] : set)
        v[which] = value;
    // The frequency takes two bytes, high byte first: 2800 goes out as 10 and 240, since 10 * 256
    // + 240 = 2800.
    return bytes({ch, 1, b, v[Q], v[Gain], v[Freq] / 256, v[Freq] % 256, v[State]});
}

// The links of a row: four pair links, then the whole-car link.
QByteArray links(int p0, int p1, int p2, int p3, int all)
{
    // A pair's entry is 0 for off, or 1 or 2 for the channel of the pair that is the reference.
    // The whole-car entry is 0 or the number of the reference channel, counted from 1.
    return bytes({p0, p1, p2, p3, all});
}

const QByteArray NoLinks = links(0, 0, 0, 0, 0);

} // namespace

// The first test sends one frame to a linked device and compares its whole state with an expected
// one, built by the row's function from the same starting state. The second asks the rules
// directly which channels follow an edit, and in what order, which the final state cannot show.
class tst_DeviceRules : public QObject
{
    Q_OBJECT

private slots:
    void frameOnALinkedDevice_data();
    void frameOnALinkedDevice();
    void followersInTheirOrder_data();
    void followersInTheirOrder();
};

void tst_DeviceRules::frameOnALinkedDevice_data()
{
    QTest::addColumn<QByteArray>("links");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<Expect>("expect");

    // Used to build the frames. The test function makes its own device by the same call, so a band
    // or filter frame built from these values differs from that device just where the row says.
    // The row functions capture nothing from here, as they run after this function has returned.
    const DeviceState base = distinctState();
    const ChannelState &ch1 = base.current.channels[0];
    const ChannelState &ch2 = base.current.channels[1];
    const ChannelState &ch4 = base.current.channels[3];
    const ChannelState &ch7 = base.current.channels[6];

    // Switching a link on copies the reference channel's record; off copies nothing.
    QTest::newRow("pair link on from CH1") << NoLinks << bytes({8, 1, 1}) << Expect([](auto &s) {
        // The frame is 8, the link's number from 1, and the reference. Link 1 is pairLink[0], and
        // reference 1 makes CH1 the source and CH2 the target.
        s.pairLink[0] = 1;
        copied(s, 0, 1);
    });
    QTest::newRow("pair link on from CH2") << NoLinks << bytes({8, 1, 2}) << Expect([](auto &s) {
        s.pairLink[0] = 2;
        copied(s, 1, 0);
    });
    // Link 4 is the pair CH7 and CH8. Reference 2 is its second channel, so index 7 is copied onto
    // index 6.
    QTest::newRow("15-band pair on from CH8") << NoLinks << bytes({8, 4, 2}) << Expect([](auto &s) {
        s.pairLink[3] = 2;
        copied(s, 7, 6);
    });
    QTest::newRow("pair link off")
        << links(1, 0, 0, 0, 0) << bytes({8, 1, 0}) << Expect([](auto &s) { s.pairLink[0] = 0; });
    QTest::newRow("pair link on under the whole-car link")
        << links(0, 0, 0, 0, 1) << bytes({8, 2, 1}) << Expect([](auto &s) {
               // The whole-car link is already on, yet the copy stays within the pair: CH1 and CH2
               // keep their values.
               s.pairLink[1] = 1;
               copied(s, 2, 3);
           });
    QTest::newRow("whole-car link on from CH3")
        << links(0, 0, 2, 0, 0) << bytes({8, 5, 3}) << Expect([](auto &s) {
               // Number 5 is the whole-car link and 3 names CH3, index 2. The copy reaches the
               // other three of CH1 to CH4; the pair link of CH5 and CH6 stays as set.
               s.allLink = 3;
               for (int to : {0, 1, 3})
                   copied(s, 2, to);
           });
    QTest::newRow("whole-car link off")
        << links(0, 0, 0, 0, 2) << bytes({8, 5, 0}) << Expect([](auto &s) { s.allLink = 0; });

    // Volume and mute: the partner, then CH1..CH4 when the edited channel is one of them.
    QTest::newRow("volume, pair linked from its second channel")
        << links(0, 2, 0, 0, 0) << bytes({3, 4, 30}) << Expect([](auto &s) {
               each(s, {2, 3}, [](auto &c) { c.vol = 30; });
           });
    // The link was switched on from CH2, but the edit comes from CH4: the reference matters for
    // the copy at switching on, not for later edits.
    QTest::newRow("volume of CH4 under the whole-car link")
        << links(0, 0, 0, 0, 2) << bytes({3, 4, 30}) << Expect([](auto &s) {
               each(s, {0, 1, 2, 3}, [](auto &c) { c.vol = 30; });
           });
    // CH6 is outside the four channels of the whole-car link, and its own pair link is off, so
    // nothing follows.
    QTest::newRow("volume of CH6 under the whole-car link alone")
        << links(0, 0, 0, 0, 1) << bytes({5, 4, 30})
        << Expect([](auto &s) { chan(s, 5).vol = 30; });
    QTest::newRow("volume of CH6, its pair and the whole-car link on")
        << links(0, 0, 1, 0, 1) << bytes({5, 4, 30}) << Expect([](auto &s) {
               each(s, {4, 5}, [](auto &c) { c.vol = 30; });
           });
    QTest::newRow("mute") << links(0, 1, 0, 0, 0) << bytes({2, 5, On}) << Expect([](auto &s) {
        each(s, {2, 3}, [](auto &c) { c.mute = On; });
    });
    QTest::newRow("unmute from the partner")
        << links(2, 0, 0, 0, 0) << bytes({0, 5, Off}) << Expect([](auto &s) {
               // CH2 starts muted and CH1 does not. The frame for CH1 repeats the value that CH1
               // already holds, and CH2 must still be unmuted.
               each(s, {0, 1}, [](auto &c) { c.mute = Off; });
           });

    // Phase and delay are never passed on.
    QTest::newRow("phase") << links(1, 0, 0, 0, 1) << bytes({1, 6, On})
                           << Expect([](auto &s) { chan(s, 1).phase = On; });
    QTest::newRow("delays") << links(1, 1, 1, 1, 1)
                            << bytes({9, 6, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 3, 0xC0})
                            << Expect([](auto &s) {
                                   // Eight 16-bit delays, high byte first: 1 to 7 for CH1 to CH7,
                                   // then 3 * 256 + 192 = 960 for CH8.
                                   for (int ch = 0; ch < 8; ++ch)
                                       chan(s, ch).delay = std::uint16_t(ch < 7 ? ch + 1 : 960);
                               });

    // A band: the one value the edit changed; a drag's three values; a state with the bypass.
    QTest::newRow("band gain under both links")
        << links(1, 0, 0, 0, 1) << band(base, 0, 4, {{Gain, 150}}) << Expect([](auto &s) {
               // Gain alone differs from what CH1 held (104 before), so gain alone is passed on; Q
               // and frequency of the other three stay their own.
               each(s, {0, 1, 2, 3}, [](auto &c) { c.gain[4] = 150; });
           });
    QTest::newRow("band Q from the pair's second channel")
        << links(0, 2, 0, 0, 0) << band(base, 3, 0, {{Q, 99}}) << Expect([](auto &s) {
               each(s, {2, 3}, [](auto &c) { c.q[0] = 99; });
           });
    QTest::newRow("frequency of the last band")
        << links(0, 0, 1, 0, 0) << band(base, 4, 30, {{Freq, 2800}}) << Expect([](auto &s) {
               // Band 30 is the last of the 31 that CH5 and CH6 have.
               each(s, {4, 5}, [](auto &c) { c.freq[30] = 2800; });
           });
    QTest::newRow("band dragged: frequency and gain")
        << links(1, 0, 0, 0, 0) << band(base, 1, 7, {{Gain, 200}, {Freq, 77}})
        << Expect([](auto &s) {
               // Two values changed at once, so the partner takes Q as well, although the frame
               // did not change it: CH1's Q in band 7 goes from 11 to CH2's 12.
               chan(s, 1).gain[7] = chan(s, 0).gain[7] = 200;
               chan(s, 1).freq[7] = chan(s, 0).freq[7] = 77;
               chan(s, 0).q[7] = chan(s, 1).q[7];
           });
    QTest::newRow("band finished unchanged")
        << links(1, 0, 0, 0, 0) << band(base, 0, 2, {}) << Expect([](auto &s) {
               // The frame changes nothing on CH1, yet the partner takes all three values: gain 2
               // of CH2 goes from 106 to 102.
               chan(s, 1).gain[2] = chan(s, 0).gain[2];
               chan(s, 1).q[2] = chan(s, 0).q[2];
               chan(s, 1).freq[2] = chan(s, 0).freq[2];
           });
    QTest::newRow("band switched off, others active")
        << links(1, 0, 0, 0, 0) << band(base, 1, 5, {{State, On}}) << Expect([](auto &s) {
               // CH1 starts with its bypass On and must lose it, because CH2, the edited channel,
               // still has active bands.
               each(s, {0, 1}, [](auto &c) {
                   c.bandState[5] = On;
                   c.bypass = Off;
               });
           });
    QTest::newRow("band switched off under the whole-car link")
        << links(0, 0, 0, 0, 4) << band(base, 3, 9, {{State, On}}) << Expect([](auto &s) {
               each(s, {0, 1, 2, 3}, [](auto &c) {
                   c.bandState[9] = On;
                   c.bypass = Off;
               });
           });
    // CH8's hidden bands are active (0) but do not count: its last band in use bypasses it.
    QTest::newRow("last band in use switched off")
        << links(0, 0, 0, 1, 0) << band(base, 7, 14, {{State, On}}) << Expect([](auto &s) {
               // Bands 0 to 13 of CH8 were off already, so this frame leaves none of its 15
               // active. CH7 takes the bypass too although its other bands are active: the flag
               // follows the edited channel and is not worked out for the partner.
               each(s, {6, 7}, [](auto &c) {
                   c.bandState[14] = On;
                   c.bypass = On;
               });
           });
    QTest::newRow("band switched on again")
        << links(0, 0, 0, 2, 0) << band(base, 7, 0, {{State, Off}}) << Expect([](auto &s) {
               // One active band is enough to end the bypass. CH7 starts with the flag On, so the
               // change shows there.
               each(s, {6, 7}, [](auto &c) {
                   c.bandState[0] = Off;
                   c.bypass = Off;
               });
           });

    // A cut filter: the one value the edit changed, or the frequency typed again.
    QTest::newRow("low cut slope")
        << links(0, 1, 0, 0, 0) << bytes({3, 2, 0, ch4.lowCutFreq, ch4.lowCutType, 4})
        << Expect([](auto &s) {
               each(s, {2, 3}, [](auto &c) { c.lowCutSlope = 4; });
           });
    QTest::newRow("high cut frequency under the whole-car link")
        << links(0, 0, 0, 0, 4) << bytes({1, 3, 0x0B, 0x27, ch2.highCutType, ch2.highCutSlope})
        << Expect([](auto &s) {
               // 0x0B27 is 11 * 256 + 39 = 2855. Type and slope repeat what CH2 holds, so they are
               // not passed on.
               each(s, {0, 1, 2, 3}, [](auto &c) { c.highCutFreq = 2855; });
           });
    // CH7 holds type 2 and CH8 type 3, so both move to 1. The frequency is sent unchanged: 2060 as
    // the bytes 8 and 12.
    QTest::newRow("high cut type of CH7")
        << links(0, 0, 0, 2, 0)
        << bytes({6, 3, ch7.highCutFreq / 256, ch7.highCutFreq % 256, 1, ch7.highCutSlope})
        << Expect([](auto &s) {
               each(s, {6, 7}, [](auto &c) { c.highCutType = 1; });
           });
    // Nothing in the frame is new to CH1. In that case the frequency alone goes to the partner,
    // from 11 to 1 on CH2; type and slope stay.
    QTest::newRow("low cut frequency typed again")
        << links(1, 0, 0, 0, 0) << bytes({0, 2, 0, ch1.lowCutFreq, ch1.lowCutType, ch1.lowCutSlope})
        << Expect([](auto &s) { chan(s, 1).lowCutFreq = chan(s, 0).lowCutFreq; });

    // The bypass with the states of the bands in use; the EQ reset with them too.
    QTest::newRow("bypass on") << links(1, 0, 0, 0, 0) << bytes({1, 9, On}) << Expect([](auto &s) {
        each(s, {0, 1}, [](auto &c) {
            c.bypass = On;
            c.bandState.fill(On);
        });
    });
    QTest::newRow("bypass off on CH7")
        << links(0, 0, 0, 1, 0) << bytes({6, 9, Off}) << Expect([](auto &s) {
               each(s, {6, 7}, [](auto &c) {
                   c.bypass = Off;
                   // Clears the 14 bands that CH8 had off. The bands beyond the 15 in use hold Off
                   // from the start, so filling them changes nothing.
                   c.bandState.fill(Off);
               });
           });
    QTest::newRow("bypass of CH5 under the whole-car link alone")
        << links(0, 0, 0, 0, 1) << bytes({4, 9, On}) << Expect([](auto &s) {
               // CH6 stays as it is: the whole-car link does not reach CH5 and the pair link is
               // off.
               chan(s, 4).bypass = On;
               chan(s, 4).bandState.fill(On);
           });
    QTest::newRow("EQ reset under the whole-car link")
        << links(0, 0, 0, 0, 3) << bytes({2, 8, On}) << Expect([](auto &s) {
               // Taken from CH1 for all four channels, so they are expected to share one set of
               // factory frequencies. The bypass is not part of the reset: CH1 keeps its On
               // although its bands are active.
               const ChannelState factory = DeviceState::factory().current.channels[0];
               each(s, {0, 1, 2, 3}, [&factory](auto &c) {
                   c.gain.fill(120);
                   c.q.fill(43);
                   c.freq = factory.freq;
                   c.bandState.fill(Off);
               });
           });
    QTest::newRow("EQ reset of CH7, its 15 bands")
        << links(0, 0, 0, 1, 0) << bytes({6, 8, On}) << Expect([](auto &s) {
               const ChannelState factory = DeviceState::factory().current.channels[6];
               each(s, {6, 7}, [&factory](auto &c) {
                   // Stops at the 15 bands in use, so the reset is stated for no band beyond them.
                   for (int b = 0; b < 15; ++b) {
                       c.gain[b] = 120;
                       c.q[b] = 43;
                       c.freq[b] = factory.freq[b];
                       c.bandState[b] = Off;
                   }
               });
           });

    // The frequency mode writes its crossovers into all eight channels, links or not.
    QTest::newRow("three-way") << links(1, 0, 0, 0, 1) << bytes({9, 4, 1}) << Expect([](auto &s) {
        s.current.freqMode = 1;
        // Indexed by channel, the same value for both channels of a pair. CH1 and CH2, for
        // example, get a low cut of 805 and a high cut of 2855.
        const int low[8] = {805, 805, 338, 338, 0, 0, 0, 0};
        const int high[8] = {2855, 2855, 630, 630, 305, 305, 80, 80};
        for (int ch = 0; ch < 8; ++ch) {
            ChannelState &c = chan(s, ch);
            c.lowCutFreq = std::uint16_t(low[ch]);
            c.highCutFreq = std::uint16_t(high[ch]);
            c.lowCutType = c.highCutType = 1;
            c.lowCutSlope = c.highCutSlope = 3;
        }
    });
    QTest::newRow("full-range") << NoLinks << bytes({9, 4, 0}) << Expect([](auto &s) {
        s.current.freqMode = 0;
        // The low cut is the same everywhere, while the high cut differs by group: 2855 with slope
        // 0 on CH1 to CH4, 305 on CH5 and CH6 and 80 on CH7 and CH8, both with slope 3.
        for (int ch = 0; ch < 8; ++ch) {
            ChannelState &c = chan(s, ch);
            c.lowCutFreq = 0;
            c.highCutFreq = ch < 4 ? 2855 : ch < 6 ? 305 : 80;
            c.lowCutType = c.highCutType = 3;
            c.lowCutSlope = 0;
            c.highCutSlope = ch < 4 ? 0 : 3;
        }
    });
}

void tst_DeviceRules::frameOnALinkedDevice()
{
    // Hides the links() helper of the same name inside this function.
    QFETCH(QByteArray, links);
    QFETCH(QByteArray, payload);
    QFETCH(Expect, expect);

    ampsim::Amplifier amp;
    amp.state = distinctState();
    // Written straight into the state. Switching the links on by frames would copy channels and
    // wipe out the differences the test depends on.
    for (int p = 0; p < 4; ++p)
        amp.state.pairLink[std::size_t(p)] = std::uint8_t(links.at(p));
    amp.state.allLink = std::uint8_t(links.at(4));
    // Copied after the links are set and before the frame is handled, so both states start equal
    // and the row's function adds just the expected changes.
    DeviceState expected = amp.state;
    expect(expected);

    bool changed = false;
    const QList<ampsim::Reply> replies = amp.handle(replies::frame(payload), &changed);
    QCOMPARE(replies.size(), 1);
    // The reply is 4 bytes long here, without filler: the head and the second byte of the payload.
    // A frame 3, 4, 30 is answered by F0 75 8F 04.
    QCOMPARE(replies.first().bytes, QByteArray::fromHex("f0758f") + payload.at(1));
    QVERIFY(changed);
    // Compared one by one first, so that a failure names the channel; the comparison of the whole
    // state after the loop then covers the links and the frequency mode.
    for (int ch = 0; ch < 8; ++ch) {
        QVERIFY2(amp.state.current.channels[std::size_t(ch)] ==
                     expected.current.channels[std::size_t(ch)],
                 qPrintable(QStringLiteral("CH%1").arg(ch + 1)));
    }
    QVERIFY(amp.state == expected);
}

// The pair's partner comes first, then the rest of CH1 to CH4 in rising order, without the edited
// channel and without naming the partner twice. For CH4 with both links on that gives CH3, CH1,
// CH2, as indexes 2, 0, 1. Which channel is the reference makes no difference.
void tst_DeviceRules::followersInTheirOrder_data()
{
    QTest::addColumn<QByteArray>("links");
    QTest::addColumn<int>("ch");
    QTest::addColumn<QList<int>>("followers");

    QTest::newRow("no link") << NoLinks << 0 << QList<int>{};
    QTest::newRow("CH1, pair from CH1") << links(1, 0, 0, 0, 0) << 0 << QList<int>{1};
    QTest::newRow("CH1, pair from CH2") << links(2, 0, 0, 0, 0) << 0 << QList<int>{1};
    QTest::newRow("CH8, pair from CH7") << links(0, 0, 0, 1, 0) << 7 << QList<int>{6};
    QTest::newRow("CH4, pair and whole-car") << links(0, 1, 0, 0, 1) << 3 << QList<int>{2, 0, 1};
    QTest::newRow("CH2, whole-car alone") << links(0, 0, 0, 0, 3) << 1 << QList<int>{0, 2, 3};
    QTest::newRow("CH5, whole-car alone") << links(0, 0, 0, 0, 1) << 4 << QList<int>{};
    QTest::newRow("CH6, pair and whole-car") << links(0, 0, 2, 0, 1) << 5 << QList<int>{4};
}

void tst_DeviceRules::followersInTheirOrder()
{
    QFETCH(QByteArray, links);
    QFETCH(int, ch);
    QFETCH(QList<int>, followers);
    // The channels can keep their default values, as the rows vary nothing but the links and the
    // channel number.
    DeviceState s;
    for (int p = 0; p < 4; ++p)
        s.pairLink[std::size_t(p)] = std::uint8_t(links.at(p));
    s.allLink = std::uint8_t(links.at(4));
    const std::vector<int> order = ampsim::rules::followers(s, ch);
    // Converted to the type of the data column, because QCOMPARE needs the same type on both
    // sides.
    QCOMPARE(QList<int>(order.begin(), order.end()), followers);
}

// No display is needed, as the amplifier runs inside the test process.
QTEST_GUILESS_MAIN(tst_DeviceRules)
#include "tst_devicerules.moc"
