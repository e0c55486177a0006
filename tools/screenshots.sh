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

runtime="$(mktemp -d -t veltra-shots.XXXXXX)"
ampsim_pid=""
cleanup() {
  if [ -n "$ampsim_pid" ] && kill -0 "$ampsim_pid" 2>/dev/null; then
    kill "$ampsim_pid" 2>/dev/null || true
    wait "$ampsim_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$build/sim/ampsim" --port 0 --no-hid 2>"$runtime/ampsim.log" &
ampsim_pid=$!
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/^ampsim: network link on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$runtime/ampsim.log")"
  [ -n "$port" ] && break
  if ! kill -0 "$ampsim_pid" 2>/dev/null; then
    echo "screenshots: ampsim did not start" >&2
    cat "$runtime/ampsim.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "screenshots: ampsim did not report its port" >&2
  exit 1
fi

mkdir -p "$runtime/home"
HOME="$runtime/home" TMPDIR="$runtime" VELTRA_AMP_HOST=127.0.0.1 VELTRA_AMP_PORT="$port" \
  QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="*.debug=false" xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$build/tools/drive/drive" shots "$out"

# Smaller files when optipng is installed; Qt's own PNGs otherwise.
if command -v optipng >/dev/null; then
  optipng -quiet -o5 "$out/veltra-zh.png" "$out/veltra-en.png"
fi
