// The simulated amplifier's memory on disk, so that what a user stored survives a restart.
#pragma once

#include "devicestate.h"

#include <QString>

namespace ampsim {

class StateFile
{
public:
    // Reads the file into *state. On any problem returns false with a reason in *error and
    // leaves *state alone.
    static bool load(const QString &path, DeviceState *state, QString *error);
    // Writes the whole state atomically (the old file stays until the new one is complete).
    static bool save(const QString &path, const DeviceState &state, QString *error);

    static QByteArray encode(const DeviceState &state);
    static bool decode(const QByteArray &bytes, DeviceState *state, QString *error);
};

} // namespace ampsim
