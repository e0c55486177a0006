#!/usr/bin/env bash
# The README's pictures: starts ampsim, then the program's main window on a virtual X server
# (Xvfb), connects over WIFI and saves the window in Chinese and in English as
# docs/veltra-zh.png and docs/veltra-en.png.
#
# Usage: tools/screenshots.sh [output directory, default docs]
# Environment: VELTRA_SHOTS_BUILD (build tree, default build/shots), SHOTS_JOBS (build jobs).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTRA_SHOTS_BUILD:-$root/build/shots}"
out="$(realpath -m "${1:-$root/docs}")"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRA_BUILD_BENCH=OFF \
  -DVELTRA_BUILD_FUZZ=OFF -DVELTRA_BUILD_DRIVE=ON >/dev/null
cmake --build "$build" --target drive ampsim --parallel "${SHOTS_JOBS:-3}" >/dev/null

# shellcheck source=scripts/lib/ampsim.sh
source "$root/scripts/lib/ampsim.sh"
ampsim_start screenshots "$build/sim/ampsim" wifi
port="$ampsim_port"

mkdir -p "$runtime/home"
HOME="$runtime/home" TMPDIR="$runtime" VELTRA_AMP_HOST=127.0.0.1 VELTRA_AMP_PORT="$port" \
  QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="*.debug=false" xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$build/tools/drive/drive" shots "$out"

# Smaller files when optipng is installed; Qt's own PNGs otherwise.
if command -v optipng >/dev/null; then
  optipng -quiet -o5 "$out/veltra-zh.png" "$out/veltra-en.png"
fi
