#pragma once

#include <QByteArray>
#include <QLoggingCategory>

namespace communication {

Q_DECLARE_LOGGING_CATEGORY(lcLink)

// The file part of a source path from "src/" on, so log lines name the file without the
// directory the program was built in.
constexpr const char *sourceName(const char *path)
{
    const char *name = path;
    for (const char *p = path; *p != '\0'; ++p) {
        if (p[0] == 's' && p[1] == 'r' && p[2] == 'c' && p[3] == '/')
            name = p + 4;
    }
    return name;
}

} // namespace communication

// Every diagnostic of the link starts with "[file][line]"; the category lets tests, benchmarks and
// fuzzers silence the per-frame chatter without touching the program's other debug output. Like
// qCDebug, the message is not even formatted while the category is off.
#define LINK_LOG                                                                                   \
    for (bool linkLogOn = communication::lcLink().isDebugEnabled(); linkLogOn; linkLogOn = false)  \
    QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC,                     \
                   communication::lcLink().categoryName())                                         \
            .debug()                                                                               \
            .noquote()                                                                             \
            .nospace()                                                                             \
        << "[" << communication::sourceName(__FILE__) << "][" << __LINE__ << "] "

// Bytes as the log shows them: "F0 75 8F 03".
#define LINK_HEX(bytes) QString::fromLatin1((bytes).toHex(' ').toUpper())
