#pragma once

// The crossovers that a change of the frequency mode writes into all eight channels, on the
// amplifier and in the program's model alike: for the suites that change the model
// by hand, send the frames and compare the model with what the amplifier holds.

namespace crossovers {

struct Corners
{
    int lowCutFreq;  // FreqIndex
    int highCutFreq; // FreqIndex
};

// CH1..CH8. Full-range: no low cut; high cut open on CH1..CH4, 500 Hz on CH5/CH6, 100 Hz on
// CH7/CH8. Three-way: 2200 Hz up, 599..1500 Hz, up to 500 Hz, up to 100 Hz.
constexpr Corners FullRange[8] = {{0, 2855}, {0, 2855}, {0, 2855}, {0, 2855},
                                  {0, 305},  {0, 305},  {0, 80},   {0, 80}};
constexpr Corners ThreeWay[8] = {{805, 2855}, {805, 2855}, {338, 630}, {338, 630},
                                 {0, 305},    {0, 305},    {0, 80},    {0, 80}};

// Writes the layout of `mode` (0 full-range, else three-way) into eight channel records with the
// model's field names.
template <typename Record> void write(Record *channels, int mode)
{
    for (int ch = 0; ch < 8; ++ch) {
        Record &rec = channels[ch];
        const Corners &x = mode != 0 ? ThreeWay[ch] : FullRange[ch];
        rec.LCutFreq = x.lowCutFreq;
        rec.HCutFreq = x.highCutFreq;
        rec.LCutType = mode != 0 ? 1 : 3;
        rec.HCutType = mode != 0 ? 1 : 3;
        rec.LCutSlope = mode != 0 ? 3 : 0;
        rec.HCutSlope = mode != 0 || ch >= 4 ? 3 : 0;
    }
}

} // namespace crossovers
