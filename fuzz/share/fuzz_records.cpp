// Feeds arbitrary bytes to both record parsers. Besides memory errors it checks what the parsers
// promise: the band counts never change, a rejected record changes nothing, and an accepted one
// writes back byte for byte.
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
    if (AllData::LoadModeData(input))
        check(AllData::SaveModeData() == input.left(AllData::ModeRecordSize));
    else
        check(AllData::SaveModeData() == before);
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
