/*
 * Builds the paths of two settings files and reads and writes such files, either as ini entries
 * through QSettings or as raw bytes. An empty folder() gives an empty path, which the read and
 * write methods refuse, so callers need no separate test for a missing configuration location.
 */
#include "configfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString Group = QStringLiteral("config");

// The byte file holds one byte; a content this long is no setting of ours and is not read in.
constexpr qint64 MaxByteFileSize = 4096;

// Keeps an empty base empty; appending anyway would give "/config.txt", a path in the root folder.
QString inFolder(const QString &relative)
{
    const QString base = ConfigFile::folder();
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + relative;
}

bool makeFolderFor(const QString &fileName)
{
    return QDir().mkpath(QFileInfo(fileName).absolutePath());
}

} // namespace

QString ConfigFile::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString ConfigFile::delayTypeFile()
{
    return inFolder(QStringLiteral("config.txt"));
}

QString ConfigFile::languageFile()
{
    return inFolder(QStringLiteral("translations/user.ini"));
}

bool ConfigFile::isPlainFileOrAbsent(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    const QFileInfo info(fileName);
    // A dangling link is "absent" to exists(), but writing through it would create a file
    // wherever it points.
    if (info.isSymLink() && !info.exists())
        return false;
    return !info.exists() || info.isFile();
}

bool ConfigFile::writeValue(const QString &fileName, const QString &key, const QString &value)
{
    if (fileName.isEmpty() || key.isEmpty() || !isPlainFileOrAbsent(fileName))
        return false;
    // QSettings holds the entry in memory and writes it out at the latest when this object is
    // destroyed on return.
    QSettings settings(fileName, QSettings::IniFormat);
    settings.beginGroup(Group);
    settings.setValue(key, value);
    settings.endGroup();
    return true;
}

bool ConfigFile::readValue(const QString &fileName, const QString &key, QString &value)
{
    value.clear();
    if (fileName.isEmpty() || key.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    const QSettings settings(fileName, QSettings::IniFormat);
    // Names the same entry that writeValue() reaches through beginGroup(): key "a" is looked up as
    // "config/a".
    const QString entry = Group + QLatin1Char('/') + key;
    if (!settings.contains(entry))
        return false;
    value = settings.value(entry).toString();
    return true;
}

QByteArray ConfigFile::readByteFile(const QString &fileName)
{
    if (!isPlainFileOrAbsent(fileName))
        return {};
    QFile file(fileName);
    if (!file.exists()) {
        // NewOnly: a file made by someone else in the meantime is not truncated.
        if (makeFolderFor(fileName))
            file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        // The zero byte comes back even if the folder or the file could not be created.
        return QByteArray(1, '\0');
    }
    if (file.size() > MaxByteFileSize || !file.open(QIODevice::ReadOnly))
        return {};
    // The cap is applied again in case the file has grown since size() was asked.
    return file.read(MaxByteFileSize);
}

bool ConfigFile::writeByteFile(const QString &fileName, char byte)
{
    if (!isPlainFileOrAbsent(fileName) || !makeFolderFor(fileName))
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // flush() hands the buffered byte to the system while a failure can still change the result;
    // at the close in the destructor it would go unseen.
    return file.write(&byte, 1) == 1 && file.flush();
}
