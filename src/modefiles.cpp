#include "modefiles.h"

namespace ModeFiles {

QByteArray blockHead()
{
    return QByteArray("\xF0\xFA\xFF", HeadSize);
}

bool isModeFile(const QByteArray &file)
{
    return file.size() == ModeFileSize;
}

bool splitMachineFile(const QByteArray &file, QByteArray (&records)[BlockCount])
{
    if (file.size() != MachineFileSize)
        return false;
    const QByteArray head = blockHead();
    for (int i = 0; i < BlockCount; ++i) {
        if (file.mid(i * BlockSize, HeadSize) != head)
            return false;
    }
    for (int i = 0; i < BlockCount; ++i)
        records[i] = file.mid(i * BlockSize + HeadSize + 1, ModeFileSize);
    return true;
}

QByteArray joinMachineFile(const QByteArray (&records)[BlockCount])
{
    QByteArray file;
    file.reserve(MachineFileSize);
    for (int i = 0; i < BlockCount; ++i) {
        if (records[i].size() != ModeFileSize)
            return {};
        file.append(blockHead());
        file.append(char(i));
        file.append(records[i]);
    }
    return file;
}

} // namespace ModeFiles
