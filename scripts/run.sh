#!/usr/bin/env bash
# Runs the program against the simulated amplifier, on a fresh machine too: installs what is
# missing, builds ampsim and the demo program, starts ampsim and then the program so that both link
# choices reach the simulator (WIFI on a loopback port, USB through the hidapi stand-in), and stops
# ampsim when the program ends. Extra arguments go to ampsim (its fault switches, for example
# --latency 50; see sim/README.md).
#
# With a real amplifier, run the normal build alone: build/run/src/Veltra.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTRA_RUN_BUILD:-$root/build/run}"

"$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DVELTRA_BUILD_TESTS=OFF -DVELTRA_BUILD_BENCH=OFF -DVELTRA_BUILD_FUZZ=OFF >/dev/null
cmake --build "$build" --target ampsim VeltraDemo Veltra --parallel "$(nproc)"

# The simulated amplifier keeps its state between runs, beside the build.
# shellcheck source=scripts/lib/ampsim.sh
source "$root/scripts/lib/ampsim.sh"
AMPSIM_ECHO=1 ampsim_start run "$build/sim/ampsim" usb --state "$build/ampsim-state.bin" "$@"
port="$ampsim_port"
hid_socket="$ampsim_hid_socket"
echo "run: ampsim serves WIFI on 127.0.0.1:$port and USB on $hid_socket"

export VELTRA_AMP_HOST=127.0.0.1
export VELTRA_AMP_PORT="$port"
export VELTRA_HID_SOCKET="$hid_socket"

program=("$build/src/VeltraDemo")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; running on a virtual X server (xvfb-run)" >&2
  program=(xvfb-run -a "${program[@]}")
fi
status=0
"${program[@]}" || status=$?
exit "$status"
