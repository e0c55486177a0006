// What the amplifier does on its own after a frame, beyond storing the values the frame carries:
// the channel links and the frequency mode's crossovers. The program sends only the link state,
// the frequency mode and the edited channel's own frame, never the values that follow from them,
// so these rules live here, once, on the device's side.
#pragma once

#include "devicestate.h"

#include <cstdint>
#include <vector>

namespace ampsim::rules {

// The fields of a channel record that one edit writes. A band field names one band, or every
// band the edited channel has in use.
enum Field : unsigned
{
    Volume = 1u << 0,
    Mute = 1u << 1,
    Bypass = 1u << 2,
    BandGain = 1u << 3,
    BandQ = 1u << 4,
    BandFreq = 1u << 5,
    BandState = 1u << 6,
    LowCutFreq = 1u << 7,
    LowCutType = 1u << 8,
    LowCutSlope = 1u << 9,
    HighCutFreq = 1u << 10,
    HighCutType = 1u << 11,
    HighCutSlope = 1u << 12,
};

constexpr int AllBands = -1;

struct Edit
{
    unsigned fields = 0;
    int band = AllBands;
};

// The channels that take an edit of channel ch, in the order the device writes them: the pair
// partner when the pair is linked (either direction), then, under the whole-car link and for ch
// in CH1..CH4, the others of CH1..CH4. Phase and delay edits are never passed on.
std::vector<int> followers(const DeviceState &state, int ch);

// Writes the fields of an edit of channel ch, as ch now holds them, into its followers.
void passOn(DeviceState &state, int ch, const Edit &edit);

// One frame of a channel: its values written into ch, then passed on with the fields the edit
// changed. The device sees only the frame, so for a band or a cut filter it tells the edit by
// what the frame changes (see the README).
void editVolume(DeviceState &state, int ch, std::uint8_t vol);
void editMute(DeviceState &state, int ch, std::uint8_t mute);
void editBand(DeviceState &state, int ch, int band, std::uint8_t q, std::uint8_t gain,
              std::uint16_t freq, std::uint8_t bandState);
void editCut(DeviceState &state, int ch, bool low, std::uint16_t freq, std::uint8_t type,
             std::uint8_t slope);
// The bypass sets the state of every band in use with it (127 passed, 0 active).
void editBypass(DeviceState &state, int ch, std::uint8_t bypass);
// The bands in use back to flat, active, Q 4.3 and the third-octave centres; the bypass stays.
void resetEq(DeviceState &state, int ch);

// Switching a link on copies the reference channel's record onto the linked channels, every
// field but phase and delay; switching it off copies nothing. A value the links do not know is
// stored and copies nothing.
void switchPairLink(DeviceState &state, int pair, std::uint8_t link);
void switchAllLink(DeviceState &state, std::uint8_t link);

// Writes the crossover layout of the mode (0 full-range, any other value three-way) into all
// eight channels, links or not.
void setFreqMode(Setting &setting, std::uint8_t mode);

} // namespace ampsim::rules
