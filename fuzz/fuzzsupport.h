#pragma once

// What every fuzz target here shares: a broken promise stops the run as a crash does, and the
// program's own log stays out of the fuzzer's output.

#include <QtGlobal>

namespace fuzz {

inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

inline void silenceLog()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

} // namespace fuzz
