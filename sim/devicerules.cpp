#include "devicerules.h"

#include <algorithm>

namespace ampsim::rules {

namespace {

constexpr std::uint8_t On = 127;
constexpr std::uint8_t ResetQ = 43; // Q 4.3

struct Crossover
{
    std::uint16_t lowCutFreq;
    std::uint16_t highCutFreq;
};

// Frequency-grid indices of the corners, per channel CH1..CH8. Full-range: no low
// cut; the high cut open on CH1..CH4, at 500 Hz on CH5 and CH6, at 100 Hz on CH7 and CH8.
constexpr Crossover FullRange[ChannelCount] = {{0, 2855}, {0, 2855}, {0, 2855}, {0, 2855},
                                               {0, 305},  {0, 305},  {0, 80},   {0, 80}};
// Three-way: tweeters from 2200 Hz, mids 599..1500 Hz, mid-basses to 500 Hz, subs to 100 Hz.
constexpr Crossover ThreeWay[ChannelCount] = {{805, 2855}, {805, 2855}, {338, 630}, {338, 630},
                                              {0, 305},    {0, 305},    {0, 80},    {0, 80}};

bool validChannel(int ch)
{
    return ch >= 0 && ch < ChannelCount;
}

void copyBandFields(const ChannelState &from, ChannelState &to, unsigned fields, int b)
{
    if (fields & BandGain)
        to.gain[b] = from.gain[b];
    if (fields & BandQ)
        to.q[b] = from.q[b];
    if (fields & BandFreq)
        to.freq[b] = from.freq[b];
    if (fields & BandState)
        to.bandState[b] = from.bandState[b];
}

// Every field of `from` but phase and delay, which `to` keeps.
void copyRecord(const ChannelState &from, ChannelState &to)
{
    const std::uint8_t phase = to.phase;
    const std::uint16_t delay = to.delay;
    to = from;
    to.phase = phase;
    to.delay = delay;
}

} // namespace

std::vector<int> followers(const DeviceState &state, int ch)
{
    std::vector<int> out;
    if (!validChannel(ch))
        return out;
    if (state.pairLink[std::size_t(ch / 2)] != 0)
        out.push_back(ch % 2 == 0 ? ch + 1 : ch - 1);
    if (state.allLink != 0 && ch < 4) {
        for (int other = 0; other < 4; ++other) {
            if (other != ch && std::find(out.begin(), out.end(), other) == out.end())
                out.push_back(other);
        }
    }
    return out;
}

void passOn(DeviceState &state, int ch, const Edit &edit)
{
    const ChannelState &from = state.current.channels[std::size_t(ch)];
    for (int other : followers(state, ch)) {
        ChannelState &to = state.current.channels[std::size_t(other)];
        const unsigned f = edit.fields;
        if (f & Volume)
            to.vol = from.vol;
        if (f & Mute)
            to.mute = from.mute;
        if (f & Bypass)
            to.bypass = from.bypass;
        if (edit.band == AllBands) {
            // The edited channel's bands in use; linked channels carry as many.
            const int n = std::min(bandCount(ch), bandCount(other));
            for (int b = 0; b < n; ++b)
                copyBandFields(from, to, f, b);
        } else {
            copyBandFields(from, to, f, edit.band);
        }
        if (f & LowCutFreq)
            to.lowCutFreq = from.lowCutFreq;
        if (f & LowCutType)
            to.lowCutType = from.lowCutType;
        if (f & LowCutSlope)
            to.lowCutSlope = from.lowCutSlope;
        if (f & HighCutFreq)
            to.highCutFreq = from.highCutFreq;
        if (f & HighCutType)
            to.highCutType = from.highCutType;
        if (f & HighCutSlope)
            to.highCutSlope = from.highCutSlope;
    }
}

void editVolume(DeviceState &state, int ch, std::uint8_t vol)
{
    state.current.channels[std::size_t(ch)].vol = vol;
    passOn(state, ch, {Volume});
}

void editMute(DeviceState &state, int ch, std::uint8_t mute)
{
    state.current.channels[std::size_t(ch)].mute = mute;
    passOn(state, ch, {Mute});
}

void editBand(DeviceState &state, int ch, int band, std::uint8_t q, std::uint8_t gain,
              std::uint16_t freq, std::uint8_t bandState)
{
    ChannelState &c = state.current.channels[std::size_t(ch)];
    const auto b = std::size_t(band);
    unsigned values = 0;
    if (c.gain[b] != gain)
        values |= BandGain;
    if (c.q[b] != q)
        values |= BandQ;
    if (c.freq[b] != freq)
        values |= BandFreq;
    const bool toggled = c.bandState[b] != bandState;
    c.q[b] = q;
    c.gain[b] = gain;
    c.freq[b] = freq;
    c.bandState[b] = bandState;

    unsigned fields = values;
    if (toggled) {
        // A band switched on or off: the channel is bypassed when none of its bands in use is
        // active, and the followers take the band's state with the channel's bypass.
        const int n = bandCount(ch);
        const bool anyActive = std::any_of(c.bandState.begin(), c.bandState.begin() + n,
                                           [](auto s) { return s == 0; });
        c.bypass = anyActive ? 0 : On;
        fields |= BandState | Bypass;
    } else if (values != BandGain && values != BandQ && values != BandFreq) {
        // Not one value alone: a point dragged on the curve, or a field finished unchanged;
        // either way the band's three values as they now stand.
        fields = BandGain | BandQ | BandFreq;
    }
    passOn(state, ch, {fields, band});
}

void editCut(DeviceState &state, int ch, bool low, std::uint16_t freq, std::uint8_t type,
             std::uint8_t slope)
{
    ChannelState &c = state.current.channels[std::size_t(ch)];
    std::uint16_t &f = low ? c.lowCutFreq : c.highCutFreq;
    std::uint8_t &t = low ? c.lowCutType : c.highCutType;
    std::uint8_t &s = low ? c.lowCutSlope : c.highCutSlope;
    const unsigned freqField = low ? LowCutFreq : HighCutFreq;
    unsigned fields = 0;
    if (f != freq)
        fields |= freqField;
    if (t != type)
        fields |= low ? LowCutType : HighCutType;
    if (s != slope)
        fields |= low ? LowCutSlope : HighCutSlope;
    // Each edit changes one value; a frame that changes none is a frequency typed again.
    if (fields == 0)
        fields = freqField;
    f = freq;
    t = type;
    s = slope;
    passOn(state, ch, {fields});
}

void editBypass(DeviceState &state, int ch, std::uint8_t bypass)
{
    ChannelState &c = state.current.channels[std::size_t(ch)];
    c.bypass = bypass;
    std::fill(c.bandState.begin(), c.bandState.begin() + bandCount(ch), bypass);
    passOn(state, ch, {Bypass | BandState, AllBands});
}

void resetEq(DeviceState &state, int ch)
{
    state.current.channels[std::size_t(ch)].resetBands(bandCount(ch), ResetQ);
    passOn(state, ch, {BandGain | BandQ | BandFreq | BandState, AllBands});
}

void switchPairLink(DeviceState &state, int pair, std::uint8_t link)
{
    state.pairLink[std::size_t(pair)] = link;
    auto &channels = state.current.channels;
    const auto first = std::size_t(2 * pair);
    if (link == 1)
        copyRecord(channels[first], channels[first + 1]);
    else if (link == 2)
        copyRecord(channels[first + 1], channels[first]);
}

void switchAllLink(DeviceState &state, std::uint8_t link)
{
    state.allLink = link;
    if (link < 1 || link > 4)
        return;
    auto &channels = state.current.channels;
    const int ref = link - 1;
    for (int other = 0; other < 4; ++other) {
        if (other != ref)
            copyRecord(channels[std::size_t(ref)], channels[std::size_t(other)]);
    }
}

void setFreqMode(Setting &setting, std::uint8_t mode)
{
    setting.freqMode = mode;
    const bool threeWay = mode != 0;
    for (int ch = 0; ch < ChannelCount; ++ch) {
        ChannelState &c = setting.channels[std::size_t(ch)];
        const Crossover &x = threeWay ? ThreeWay[ch] : FullRange[ch];
        c.lowCutFreq = x.lowCutFreq;
        c.highCutFreq = x.highCutFreq;
        if (threeWay) {
            c.lowCutType = 1; // ButterWorth, -24 dB/Oct on both sides
            c.highCutType = 1;
            c.lowCutSlope = 3;
            c.highCutSlope = 3;
        } else {
            c.lowCutType = 3; // Linkwitz; only the outputs below CH5 run open at the top
            c.highCutType = 3;
            c.lowCutSlope = 0;
            c.highCutSlope = ch < 4 ? 0 : 3;
        }
    }
}

} // namespace ampsim::rules
