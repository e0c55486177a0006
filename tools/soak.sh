#!/usr/bin/env bash
# A long working day, run by hand (not part of the tests): the program's main window, built with
# AddressSanitizer and leak detection, against ampsim over both links. By default 200 rounds of
# one USB and one WIFI connect-read-disconnect cycle each (every read compared byte for byte with
# the device's current setting), 50 mode recalls and 20 whole-machine import/export round trips
# (every exported file byte for byte the imported one), spread over the rounds.
#
# Memory is sampled every round; the first tenth of the rounds is the warm-up. Afterwards the
# objects alive must not grow, and the heap the program holds must not grow by more than
# SOAK_HEAP_GROWTH_KIB (default 2048: Qt's pixmap cache keeps the icons of every file dialog, some
# 40 KiB a round trip, until its own limit; a leak of 12 KiB a round fails); any leak fails the
# run. Resident memory is judged only without the sanitizer (SOAK_SANITIZE=0), whose own
# bookkeeping grows it all day: growing by more than SOAK_RSS_GROWTH_KIB (default 4096) after the
# warm-up fails that run.
#
# Usage: tools/soak.sh [rounds] [recalls] [round-trips]
# Environment: SOAK_SANITIZE (1, the default, or 0), VELTRA_SOAK_BUILD (build tree, default
# build/soak, or build/soak-plain without the sanitizer), SOAK_JOBS (build jobs), SOAK_SAMPLES (a
# file for every round's figures).
# Takes about 25 minutes with the defaults under the sanitizer, most of it waiting on the USB link
# (one poll tick per packet) and on the whole-machine transfers.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize=ON
[ "${SOAK_SANITIZE:-1}" != 0 ] || sanitize=OFF
default_build="$root/build/soak"
[ "$sanitize" = ON ] || default_build="$root/build/soak-plain"
build="${VELTRA_SOAK_BUILD:-$default_build}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELTRA_SANITIZE="$sanitize" -DVELTRA_BUILD_BENCH=OFF -DVELTRA_BUILD_FUZZ=OFF \
  -DVELTRA_BUILD_DRIVE=ON >/dev/null
cmake --build "$build" --target drive ampsim --parallel "${SOAK_JOBS:-3}" >/dev/null

# shellcheck source=scripts/lib/ampsim.sh
source "$root/scripts/lib/ampsim.sh"
ASAN_OPTIONS=detect_leaks=0 ampsim_start soak "$build/sim/ampsim" usb
port="$ampsim_port"
hid_socket="$ampsim_hid_socket"

# A small quarantine keeps the memory that AddressSanitizer holds back for its use-after-free
# checks within bounds (without the sanitizer these options are ignored).
export ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=16:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=1"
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
