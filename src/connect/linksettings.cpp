/*
 * Looks up the amplifier's host and port separately, each from the environment first, then the
 * settings file, then the built-in default. Nothing is kept between calls, so the environment
 * still masks an address that store() has just written.
 */
#include "linksettings.h"

#include "configfile.h"
#include "linklog.h"

#include <QSettings>

namespace communication {

namespace {

const char *const HostEnv = "VELTRA_AMP_HOST";
const char *const PortEnv = "VELTRA_AMP_PORT";
// QSettings takes the part before the slash as the INI group, so this becomes host under [config].
const char *const HostKey = "config/host";
const char *const PortKey = "config/port";

// A port from text, or 0 when the text is not one.
int parsePort(const QString &text)
{
    bool ok = false;
    // Empty, non-numeric or overflowing text clears ok: " 8080 " gives 8080, "80a" and "70000"
    // give 0.
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= 1 && value <= 65535 ? value : 0;
}

} // namespace

QString LinkSettings::filePath()
{
    return ConfigFile::languageFile();
}

QString LinkSettings::host()
{
    const QString fromEnv = qEnvironmentVariable(HostEnv).trimmed();
    if (!fromEnv.isEmpty())
        return fromEnv;
    QString stored;
    ConfigFile::readValue(filePath(), QStringLiteral("host"), stored);
    stored = stored.trimmed();
    return stored.isEmpty() ? defaultHost() : stored;
}

int LinkSettings::port()
{
    if (qEnvironmentVariableIsSet(PortEnv)) {
        const QString text = qEnvironmentVariable(PortEnv);
        // The 0 of a bad port is false here, so the lookup falls through to the file.
        if (const int value = parsePort(text))
            return value;
        LINK_LOG << PortEnv << " is not a port: " << text;
    }
    QString text;
    if (ConfigFile::readValue(filePath(), QStringLiteral("port"), text)) {
        if (const int value = parsePort(text))
            return value;
        LINK_LOG << "port in " << filePath() << " is not a port: " << text;
    }
    return DefaultPort;
}

bool LinkSettings::store(const QString &newHost, int newPort)
{
    if (newHost.trimmed().isEmpty() || newPort < 1 || newPort > 65535 ||
        !ConfigFile::isPlainFileOrAbsent(filePath()))
        return false;
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.setValue(HostKey, newHost.trimmed());
    settings.setValue(PortKey, newPort);
    // Writes now, so that status() below covers the write itself.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace communication
