// Where the simulated amplifier's USB endpoint lives: shared by the simulator and the hidapi
// stand-in, without Qt so the stand-in stays plain POSIX.
#pragma once

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace ampsim {

// VELTRA_HID_SOCKET if set, else $XDG_RUNTIME_DIR/ampsim-hid.sock, else
// /tmp/ampsim-hid-<uid>.sock.
inline std::string hidSocketPath()
{
    if (const char *path = std::getenv("VELTRA_HID_SOCKET"); path && *path)
        return path;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/ampsim-hid.sock";
    return "/tmp/ampsim-hid-" + std::to_string(getuid()) + ".sock";
}

} // namespace ampsim
