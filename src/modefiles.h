#ifndef MODEFILES_H
#define MODEFILES_H

#include <QByteArray>
#include <QString>

// The layouts of the two files that keep a device's modes on the PC. A one-mode file (.nv) is one
// mode record and nothing else. A whole-machine file (.allnv) is six blocks, one per device mode
// in mode order: the block head F0 FA FF, the mode index, the mode record.
namespace ModeFiles {

constexpr int ModeFileSize = 1193;
constexpr int HeadSize = 3;
constexpr int BlockSize = HeadSize + 1 + ModeFileSize;
constexpr int BlockCount = 6;
constexpr int MachineFileSize = BlockCount * BlockSize;

QByteArray blockHead();

// True for a file of exactly one mode record with every field in its coding: one that the imports
// take. Neither a file that is read nor one that is written is any use otherwise.
bool isModeFile(const QByteArray &file);

// The six records of a whole-machine file, in file order. False, and `records` untouched, unless
// the file has its exact size and every block starts with its head at its fixed place. The index
// byte after a head is not read: the blocks go to the modes in the order they stand in.
bool splitMachineFile(const QByteArray &file, QByteArray (&records)[BlockCount]);

// The whole-machine file of six records; empty unless every record is one mode record long.
QByteArray joinMachineFile(const QByteArray (&records)[BlockCount]);

// Reading and writing a file the user chose (these files and the firmware image alike).

// The whole content of a regular file of minSize to maxSize bytes. The size is checked before a
// byte is read, so a file far too big, a FIFO or a device is refused at once. False, and
// `content` untouched, for any other file or a read that fails or comes out of range.
bool readWhole(const QString &path, qint64 minSize, qint64 maxSize, QByteArray &content);

// Replaces the file with `content` only once all of it is on disk. On any failure (no space, a
// size limit, a folder that is gone) the old file stays byte for byte and nothing is left beside
// it.
bool writeWhole(const QString &path, const QByteArray &content);

} // namespace ModeFiles

#endif // MODEFILES_H
