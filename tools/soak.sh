#!/usr/bin/env bash
# A long working day, run by hand (not part of the tests): the program's main window, built with
# AddressSanitizer and leak detection, against ampsim over both links. By default 200 rounds of
# one USB and one WIFI connect-read-disconnect cycle each (every read compared byte for byte with
# the device's current setting), 50 mode recalls and 20 whole-machine import/export round trips
# (every exported file byte for byte the imported one), spread over the rounds. Resident memory
# is sampled every round; growing by more than SOAK_RSS_GROWTH_KIB (default 4096) after the
# first tenth of the rounds fails the run, as does any leak.
#
# Usage: tools/soak.sh [rounds] [recalls] [round-trips]
# Environment: VELTRA_SOAK_BUILD (build tree, default build/soak), SOAK_JOBS (build jobs).
# Takes about 25 minutes with the defaults, most of it waiting on the USB link (one poll tick per
# packet) and on the whole-machine transfers.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTRA_SOAK_BUILD:-$root/build/soak}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELTRA_SANITIZE=ON -DVELTRA_BUILD_BENCH=OFF -DVELTRA_BUILD_FUZZ=OFF -DVELTRA_BUILD_DRIVE=ON \
  >/dev/null
cmake --build "$build" --target drive ampsim --parallel "${SOAK_JOBS:-3}" >/dev/null

# shellcheck source=scripts/lib/ampsim.sh
source "$root/scripts/lib/ampsim.sh"
ASAN_OPTIONS=detect_leaks=0 ampsim_start soak "$build/sim/ampsim" usb
port="$ampsim_port"
hid_socket="$ampsim_hid_socket"

# A small quarantine: freed memory that AddressSanitizer holds back fills it within the warm-up,
# so what the resident memory does afterwards is the program's own doing.
export ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=16:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/tools/soak.supp:print_suppressions=1"
export UBSAN_OPTIONS="print_stacktrace=1"
export VELTRA_AMP_HOST=127.0.0.1 VELTRA_AMP_PORT="$port" VELTRA_HID_SOCKET="$hid_socket"
# The program's settings and its single-instance socket stay inside this run.
mkdir -p "$runtime/home"
export HOME="$runtime/home" TMPDIR="$runtime"
export QT_QPA_PLATFORM=offscreen
# The program's debug chatter (every reply in hex) would bury the report.
export QT_LOGGING_RULES="*.debug=false"

start=$(date +%s)
status=0
"$build/tools/drive/drive" soak "$@" || status=$?
echo "soak: $(($(date +%s) - start)) s in all, exit code $status (non-zero: a step failed or a leak)"
exit "$status"
