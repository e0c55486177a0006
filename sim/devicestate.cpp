/*
 * Turns the device's memory into the flat byte records exchanged with the host and back, and
 * builds the factory state. Channels are written one after another, each field group for all bands
 * in use before the next group, and the device record is a mode record followed by the device-wide
 * bytes. Encoding and decoding share no layout table, so a field added, moved or widened in one
 * must change identically in the other and in the record size constants.
 */
#include "devicestate.h"

namespace ampsim {

namespace {

// Third-octave band centres as frequency-grid indices (20 Hz .. 20 kHz).
constexpr std::array<std::uint16_t, MaxBands> BandCentreIndex = {
    0,   5,   11,  20,  30,  43,  60,   80,   105,  135,  155,  180,  212,  255,  305, 348,
    405, 471, 555, 655, 755, 880, 1042, 1255, 1355, 1485, 1655, 1855, 2105, 2455, 2855};

// High byte first: 2855 goes out as 11, 39.
void put16(QByteArray &out, std::uint16_t v)
{
    out.append(char(v / 256));
    out.append(char(v % 256));
}

// Sequential reader over a record whose length was checked beforehand.
struct Reader
{
    // Held by reference, so the record must outlive the reader.
    const QByteArray &data;
    int pos = 0;
    std::uint8_t byte() { return std::uint8_t(data.at(pos++)); }
    std::uint16_t word()
    {
        // Read in its own statement because C++ leaves the order of the operands of + open; with
        // both reads in one expression the bytes could swap.
        const int hi = byte();
        return std::uint16_t(hi * 256 + byte());
    }
};

// Takes 11 bytes plus 5 per band outside the three leading ones: 169 for 31 bands, 89 for 15. Six
// long and two short channels make 1192, and the frequency mode brings the record to 1193.
void encodeChannel(QByteArray &out, const ChannelState &c, int n)
{
    out.append(char(c.vol));
    out.append(char(c.mute));
    out.append(char(c.bypass));
    for (int b = 0; b < n; ++b)
        out.append(char(c.gain[b]));
    for (int b = 0; b < n; ++b)
        out.append(char(c.q[b]));
    for (int b = 0; b < n; ++b)
        put16(out, c.freq[b]);
    for (int b = 0; b < n; ++b)
        out.append(char(c.bandState[b]));
    put16(out, c.lowCutFreq);
    out.append(char(c.lowCutType));
    out.append(char(c.lowCutSlope));
    put16(out, c.highCutFreq);
    out.append(char(c.highCutType));
    out.append(char(c.highCutSlope));
    out.append(char(c.phase));
    put16(out, c.delay);
}

// Bands from n upwards are not in the record and keep what they held. Values are stored as they
// come, without range checks.
void decodeChannel(Reader &in, ChannelState &c, int n)
{
    c.vol = in.byte();
    c.mute = in.byte();
    c.bypass = in.byte();
    for (int b = 0; b < n; ++b)
        c.gain[b] = in.byte();
    for (int b = 0; b < n; ++b)
        c.q[b] = in.byte();
    for (int b = 0; b < n; ++b)
        c.freq[b] = in.word();
    for (int b = 0; b < n; ++b)
        c.bandState[b] = in.byte();
    c.lowCutFreq = in.word();
    c.lowCutType = in.byte();
    c.lowCutSlope = in.byte();
    c.highCutFreq = in.word();
    c.highCutType = in.byte();
    c.highCutSlope = in.byte();
    c.phase = in.byte();
    c.delay = in.word();
}

} // namespace

// count may not exceed MaxBands. With 15 bands the last centre is index 305, 500 Hz; higher bands
// stay untouched.
void ChannelState::resetBands(int count, std::uint8_t qValue)
{
    for (int b = 0; b < count; ++b) {
        gain[b] = 120;
        q[b] = qValue;
        freq[b] = BandCentreIndex[b];
        bandState[b] = 0;
    }
}

// Compares all 31 bands, even on channels that use 15, so two channels that encode to the same
// bytes can still differ here.
bool ChannelState::operator==(const ChannelState &o) const
{
    return vol == o.vol && mute == o.mute && bypass == o.bypass && gain == o.gain && q == o.q &&
           freq == o.freq && bandState == o.bandState && lowCutFreq == o.lowCutFreq &&
           lowCutType == o.lowCutType && lowCutSlope == o.lowCutSlope &&
           highCutFreq == o.highCutFreq && highCutType == o.highCutType &&
           highCutSlope == o.highCutSlope && phase == o.phase && delay == o.delay;
}

Setting Setting::factory()
{
    Setting s;
    for (int ch = 0; ch < ChannelCount; ++ch) {
        ChannelState &c = s.channels[ch];
        c = ChannelState();
        c.resetBands(bandCount(ch), 3);
        // The same crossovers that rules::setFreqMode writes for mode 0; the first four channels
        // keep the defaults, open at 2855 with slope 0.
        if (ch == 4 || ch == 5) {
            c.highCutFreq = 305; // 500 Hz
            c.highCutSlope = 3;
        } else if (ch >= 6) {
            c.highCutFreq = 80; // 100 Hz
            c.highCutSlope = 3;
        }
    }
    s.freqMode = 0;
    return s;
}

QByteArray Setting::encode() const
{
    QByteArray out;
    out.reserve(ModeRecordSize);
    for (int ch = 0; ch < ChannelCount; ++ch)
        encodeChannel(out, channels[ch], bandCount(ch));
    out.append(char(freqMode));
    return out;
}

bool Setting::decode(const QByteArray &record)
{
    // Checked before the first read, so a short record leaves the setting as it was; bytes past
    // the record are ignored.
    if (record.size() < ModeRecordSize)
        return false;
    Reader in{record};
    for (int ch = 0; ch < ChannelCount; ++ch)
        decodeChannel(in, channels[ch], bandCount(ch));
    freqMode = in.byte();
    return true;
}

bool Setting::operator==(const Setting &o) const
{
    return channels == o.channels && freqMode == o.freqMode;
}

DeviceState DeviceState::factory()
{
    DeviceState d;
    d.current = Setting::factory();
    // Each mode gets its own copy, so later edits of the current setting do not reach the stored
    // modes.
    d.modes.fill(d.current);
    return d;
}

QByteArray DeviceState::encodeDeviceRecord() const
{
    QByteArray out = current.encode();
    out.reserve(DeviceRecordSize);
    out.append(char(mainVol));
    out.append(char(mainMute));
    for (std::uint8_t link : pairLink)
        out.append(char(link));
    out.append(char(allLink));
    for (std::uint8_t r : route)
        out.append(char(r));
    out.append(char(spare));
    out.append(char(modeNo));
    out.append(char(gate));
    return out;
}

bool DeviceState::decodeDeviceRecord(const QByteArray &record)
{
    if (record.size() < DeviceRecordSize)
        return false;
    // Cannot fail here, since 1211 bytes were already checked and the mode record needs 1193.
    current.decode(record);
    // Starts behind the mode record, at the first of the 18 device-wide bytes.
    Reader in{record, ModeRecordSize};
    mainVol = in.byte();
    mainMute = in.byte();
    for (std::uint8_t &link : pairLink)
        link = in.byte();
    allLink = in.byte();
    for (std::uint8_t &r : route)
        r = in.byte();
    spare = in.byte();
    modeNo = in.byte();
    gate = in.byte();
    return true;
}

// Also covers eqMode and the stored modes, which the device record does not carry.
bool DeviceState::operator==(const DeviceState &o) const
{
    return current == o.current && mainVol == o.mainVol && mainMute == o.mainMute &&
           pairLink == o.pairLink && allLink == o.allLink && route == o.route && spare == o.spare &&
           modeNo == o.modeNo && gate == o.gate && eqMode == o.eqMode && modes == o.modes;
}

} // namespace ampsim
