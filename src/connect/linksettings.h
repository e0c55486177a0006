#pragma once

#include <QString>

namespace communication {

// Where the amplifier is on the network. The user settings file holds the address; the
// environment overrides it, so a demo or a test can point the program at a simulator.
class LinkSettings
{
public:
    static constexpr int DefaultPort = 8080;
    // The address an amplifier gives itself on its own WiFi access point.
    static QString defaultHost() { return QStringLiteral("192.168.4.1"); }

    static QString host();
    static int port();

    // "translations/user.ini" in the program's settings folder.
    static QString filePath();
    // Writes host and port into the settings file; false for an empty host or a port outside
    // 1..65535, which leaves the file as it was.
    static bool store(const QString &host, int port);
};

} // namespace communication
