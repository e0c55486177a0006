#ifndef CONFIGFILE_H
#define CONFIGFILE_H

#include <QByteArray>
#include <QString>

// The program's own settings: where they live, single entries of the group "config" in an ini
// file, and the one-byte file of the delay display. Only a regular file is ever opened: a folder,
// a FIFO or a device standing where a settings file belongs gives the defaults at once and is
// never written, since reading a FIFO would block the thread that asked.
class ConfigFile
{
public:
    ConfigFile() = delete;

    // The per-user application configuration folder; empty when the system names none, and then
    // nothing is read or written.
    static QString folder();
    // "config.txt" in that folder: the row of the delay display box, one raw byte.
    static QString delayTypeFile();
    // "translations/user.ini" in that folder: the language and the amplifier's network address.
    static QString languageFile();

    // True when the path names a regular file, or nothing that could be in the way of one.
    static bool isPlainFileOrAbsent(const QString &fileName);

    // False for an empty file name or key, or when something else than a regular file stands
    // there. The file and missing folders on its path are created when the entry is written out.
    static bool writeValue(const QString &fileName, const QString &key, const QString &value);
    // Sets value to the entry's text and returns true when the file holds it; otherwise value is
    // empty and the result false.
    static bool readValue(const QString &fileName, const QString &key, QString &value);

    // All bytes of the file. A missing file is created empty (with its folder) and reads as the
    // single byte 0; anything but a regular file, a file that cannot be opened and a file far too
    // long for one setting read as empty.
    static QByteArray readByteFile(const QString &fileName);
    // Replaces the whole content with the one byte, so nothing after it survives to change how
    // the file reads. False when it could not be written; a non-regular file is left alone.
    static bool writeByteFile(const QString &fileName, char byte);
};

#endif // CONFIGFILE_H
