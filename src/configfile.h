#ifndef CONFIGFILE_H
#define CONFIGFILE_H

#include <QString>

// Reads and writes single entries of the group "config" in an ini file.
class ConfigFile
{
public:
    ConfigFile() = delete;

    // False for an empty file name or key. The file and missing folders on its path are created
    // when the entry is written out.
    static bool writeValue(const QString &fileName, const QString &key, const QString &value);
    // Sets value to the entry's text and returns true when the file holds it; otherwise value is
    // empty and the result false.
    static bool readValue(const QString &fileName, const QString &key, QString &value);
};

#endif // CONFIGFILE_H
