// Feeds arbitrary bytes to both record parsers and to the mode record check. Besides memory
// errors it checks what they promise: the band counts never change, a rejected record changes
// nothing, an accepted one writes back byte for byte, and the check passes a mode record exactly
// when every value it loads lies within its coding.
#include "alldata.h"
#include "fuzzsupport.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

using fuzz::check;

namespace {

bool bandCountsIntact()
{
    for (int ch = 0; ch < AllData::ChannelCount; ++ch) {
        if (AllData::ChOUT[ch].EqCount != (ch < 6 ? 31 : 15))
            return false;
    }
    return true;
}

bool onOff(int v)
{
    return v == 0 || v == AllData::On;
}

bool within(int v, int low, int high)
{
    return v >= low && v <= high;
}

bool filterInCoding(int freq, int type, int slope)
{
    return within(freq, 0, AllData::FreqIndexMax) && within(type, 1, 3) && within(slope, 0, 4);
}

// The model's channel values and frequency mode judged field by field, apart from the check.
bool modeValuesInCoding()
{
    for (const ChannelRecord &r : AllData::ChOUT) {
        if (!within(r.Vol, 0, 80) || !onOff(r.Mute) || !onOff(r.ByPass) || !onOff(r.Phase) ||
            !within(r.Delay, 0, 960) || !filterInCoding(r.LCutFreq, r.LCutType, r.LCutSlope) ||
            !filterInCoding(r.HCutFreq, r.HCutType, r.HCutSlope))
            return false;
        for (int i = 0; i < r.EqCount; ++i) {
            if (!within(r.Gain[i], 0, 240) || !within(r.QValue[i], 3, 150) ||
                !within(r.Freq[i], 0, AllData::FreqIndexMax) || !onOff(r.Staus[i]))
                return false;
        }
    }
    return within(AllData::FreqModeFlag, 0, 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::silenceLog();
    AllData::LoadDefaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));

    const QByteArray before = AllData::SaveModeData();
    const bool valid = AllData::IsValidModeRecord(input);
    if (AllData::LoadModeData(input)) {
        check(AllData::SaveModeData() == input.left(AllData::ModeRecordSize));
        check(valid == modeValuesInCoding());
    } else {
        check(AllData::SaveModeData() == before);
        check(!valid);
    }
    check(bandCountsIntact());

    const QByteArray channels = AllData::SaveModeData();
    if (AllData::LoadDeviceData(input)) {
        check(AllData::SaveModeData() == input.left(AllData::ModeRecordSize));
        // The device-wide values follow the channels at their fixed places.
        const auto at = [&input](int i) { return int(static_cast<quint8>(input.at(i))); };
        check(AllData::MainVol == at(1193) && AllData::MainMute == at(1194));
        check(AllData::AllLink == at(1199));
        check(AllData::ModeNo == at(1209) && AllData::GateValue == at(1210));
        for (int o = 0; o < AllData::ChannelCount; ++o)
            check(AllData::RouteByte(o) == (static_cast<quint8>(input.at(1200 + o)) & 0x3F));
    } else {
        check(AllData::SaveModeData() == channels);
    }
    check(bandCountsIntact());
    return 0;
}
