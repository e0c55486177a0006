#include "modefiles.h"

#include "alldata.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ModeFiles {

QByteArray blockHead()
{
    return QByteArray("\xF0\xFA\xFF", HeadSize);
}

bool isModeFile(const QByteArray &file)
{
    return file.size() == ModeFileSize && AllData::IsValidModeRecord(file);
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

bool readWhole(const QString &path, qint64 minSize, qint64 maxSize, QByteArray &content)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < minSize || info.size() > maxSize)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The file may have grown since it was sized: one byte past the limit is enough to refuse it.
    const QByteArray bytes = file.read(maxSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() < minSize || bytes.size() > maxSize)
        return false;
    content = bytes;
    return true;
}

bool writeWhole(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The content waits in the file's buffer: a disk that is full shows only when the buffer is
    // flushed, and commit() does not report such a failure on every Qt version. Cancelled, the
    // temporary file goes with the object.
    if (file.write(content) != content.size() || !file.flush() ||
        file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace ModeFiles
