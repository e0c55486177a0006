#ifndef MODELFIXTURE_H
#define MODELFIXTURE_H

#include "alldata.h"

// The model is process-wide: every test starts from the state the program has right after its
// defaults are loaded, with nothing left over from the previous test.
inline void resetModel()
{
    for (ChannelRecord &rec : AllData::ChOUT)
        rec = ChannelRecord{};
    for (auto &route : AllData::RouteMap)
        for (int &v : route)
            v = 0;
    AllData::CurrentCH = 0;
    AllData::ModeNo = 0;
    AllData::LanguageIndex = 0;
    AllData::PcData.clear();
    AllData::PcPacketNo = 0;
    for (QByteArray &mode : AllData::ModeData)
        mode.clear();
    AllData::PacketData.clear();
    AllData::LastPacketNo = 0;
    AllData::UpgradeImage.clear();
    AllData::UpgradeBlock.clear();
    AllData::UpgradeBlockNo = 0;
    AllData::UpgradePacketNo = 0;
    AllData::UpgradeSent = 0;
    AllData::Upgrading = false;
    AllData::LoadDefaults();
}

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

#endif // MODELFIXTURE_H
