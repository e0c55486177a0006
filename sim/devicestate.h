// The amplifier's own memory: its current setting, its device-wide values and its six stored
// modes, with the byte layouts in which the device sends and receives them.
#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

namespace ampsim {

constexpr int ChannelCount = 8;
constexpr int ModeCount = 6;
constexpr int MaxBands = 31;
constexpr int ModeRecordSize = 1193;
constexpr int DeviceRecordSize = 1211;

// Bands in use on a channel: the two sub-woofer outputs carry only 15.
constexpr int bandCount(int channel)
{
    return channel >= 6 ? 15 : 31;
}

struct ChannelState
{
    std::uint8_t vol = 50;
    std::uint8_t mute = 0;
    std::uint8_t bypass = 0;
    std::array<std::uint8_t, MaxBands> gain{};
    std::array<std::uint8_t, MaxBands> q{};
    std::array<std::uint16_t, MaxBands> freq{};
    std::array<std::uint8_t, MaxBands> bandState{};
    std::uint16_t lowCutFreq = 0;
    std::uint8_t lowCutType = 3;
    std::uint8_t lowCutSlope = 0;
    std::uint16_t highCutFreq = 2855;
    std::uint8_t highCutType = 3;
    std::uint8_t highCutSlope = 0;
    std::uint8_t phase = 0;
    std::uint16_t delay = 0;

    // Bands 0..count-1 active, flat, with this Q, on the third-octave centres.
    void resetBands(int count, std::uint8_t qValue);

    bool operator==(const ChannelState &o) const;
};

// What one stored mode holds: the eight channels and the frequency mode.
struct Setting
{
    std::array<ChannelState, ChannelCount> channels{};
    std::uint8_t freqMode = 0;

    static Setting factory();
    // The 1193-byte mode record.
    QByteArray encode() const;
    // Reads a mode record; false (and nothing changed) when it is shorter than 1193 bytes.
    bool decode(const QByteArray &record);

    bool operator==(const Setting &o) const;
};

// A default-constructed state has all bands zero; factory() is the state of a new device.
struct DeviceState
{
    Setting current;
    std::uint8_t mainVol = 50;
    std::uint8_t mainMute = 0;
    std::array<std::uint8_t, 4> pairLink{};
    std::uint8_t allLink = 0;
    std::array<std::uint8_t, ChannelCount> route{}; // bit i: input i feeds the output
    std::uint8_t spare = 0;                         // the record's byte the host does not read
    std::uint8_t modeNo = 0;
    std::uint8_t gate = 0;
    std::uint8_t eqMode = 0; // kept by the device, not part of any record
    std::array<Setting, ModeCount> modes{};

    static DeviceState factory();
    // The 1211-byte record of the full state.
    QByteArray encodeDeviceRecord() const;
    // Reads a device record; false (and nothing changed) when it is shorter than 1211 bytes.
    bool decodeDeviceRecord(const QByteArray &record);

    bool operator==(const DeviceState &o) const;
};

} // namespace ampsim
