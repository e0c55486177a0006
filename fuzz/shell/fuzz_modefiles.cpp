// Feeds arbitrary bytes to the two mode file readers as the title bar uses them, the check of
// every record included. Besides memory errors it checks what they promise: a rejected file
// changes nothing, and an accepted one writes back byte for byte (a whole-machine file with its
// index bytes put right, since they are not read).
#include "alldata.h"
#include "fuzzsupport.h"
#include "modefiles.h"

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

using fuzz::check;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::silenceLog();
    AllData::LoadDefaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));

    const QByteArray model = AllData::SaveModeData();
    if (ModeFiles::isModeFile(input) && AllData::LoadModeData(input))
        check(AllData::SaveModeData() == input);
    else
        check(AllData::SaveModeData() == model);

    QByteArray records[ModeFiles::BlockCount] = {"m0", "m1", "m2", "m3", "m4", "m5"};
    if (ModeFiles::splitMachineFile(input, records)) {
        QByteArray expected = input;
        for (int i = 0; i < ModeFiles::BlockCount; ++i)
            expected[i * ModeFiles::BlockSize + ModeFiles::HeadSize] = char(i);
        check(ModeFiles::joinMachineFile(records) == expected);
        // 整机导入 sends the file only when every record passes; each one then loads and writes
        // back unchanged.
        if (std::all_of(std::begin(records), std::end(records), AllData::IsValidModeRecord)) {
            for (const QByteArray &record : records)
                check(AllData::LoadModeData(record) && AllData::SaveModeData() == record);
        }
    } else {
        for (int i = 0; i < ModeFiles::BlockCount; ++i)
            check(records[i] == QByteArray("m") + char('0' + i));
    }
    return 0;
}
