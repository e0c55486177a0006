#include "configfile.h"

#include <QSettings>

namespace {
const QString Group = QStringLiteral("config");
}

bool ConfigFile::writeValue(const QString &fileName, const QString &key, const QString &value)
{
    if (fileName.isEmpty() || key.isEmpty())
        return false;
    QSettings settings(fileName, QSettings::IniFormat);
    settings.beginGroup(Group);
    settings.setValue(key, value);
    settings.endGroup();
    return true;
}

bool ConfigFile::readValue(const QString &fileName, const QString &key, QString &value)
{
    value.clear();
    if (fileName.isEmpty() || key.isEmpty())
        return false;
    const QSettings settings(fileName, QSettings::IniFormat);
    const QString entry = Group + QLatin1Char('/') + key;
    if (!settings.contains(entry))
        return false;
    value = settings.value(entry).toString();
    return true;
}
