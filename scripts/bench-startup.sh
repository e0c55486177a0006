#!/usr/bin/env bash
# Start-up benchmark: the program (build/bench/src/Veltra) against a bare Qt Widgets window
# (bench/startup/barewindow.cpp), each from launch to its first painted window, on the offscreen
# platform and on a virtual X server (Xvfb), in one run, alternating the two programs run by run.
# Reports per platform the median of each stage (see bench/startup/firstpaint.cpp), the peak
# resident memory (median of the runs) and the ratio of the start-up times: launch to the first
# window painted and flushed ("done"). The total wall time also holds the process's exit, which
# is no part of starting up; it is shown, not compared.
#
# Usage: scripts/bench-startup.sh [runs per program and platform, default 15]
# Environment: VELTRA_BENCH_BUILD (build tree, default build/bench), BENCH_JOBS (build jobs).
# Needs a RelWithDebInfo build (the script makes it), Xvfb and GNU time (/usr/bin/time).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTRA_BENCH_BUILD:-$root/build/bench}"
runs="${1:-15}"
warmups=3

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRA_BUILD_BENCH=ON \
  >/dev/null
cmake --build "$build" --target Veltra startup_barewindow startup_firstpaint \
  --parallel "${BENCH_JOBS:-3}" >/dev/null

program="$build/src/Veltra"
bare="$build/bench/startup/startup_barewindow"
export QT_PLUGIN_PATH="$build/bench/startup/plugins"
export QT_QPA_GENERIC_PLUGINS=firstpaint

work="$(mktemp -d -t veltra-startup.XXXXXX)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# One start: wall time in ms, the probe's stages and the peak RSS in KiB, as one line in $log.
# Each start gets its own temporary directory and home, so the program's single-instance socket
# and settings never meet another running copy or an earlier run.
run_once() {
  local name="$1" exe="$2" log="$3"
  local private
  private="$(mktemp -d "$work/run.XXXXXX")"
  local t0 t1
  t0="$(date +%s%N)"
  STARTUP_T0_NS="$t0" TMPDIR="$private" HOME="$private" \
    /usr/bin/time -f 'rss=%M' -o "$private/time" "$exe" >/dev/null 2>"$private/err"
  t1="$(date +%s%N)"
  local stages
  stages="$(sed -n 's/^startup: //p' "$private/err")"
  if [ -z "$stages" ]; then
    echo "bench-startup: $name did not report a painted window:" >&2
    cat "$private/err" >&2
    exit 1
  fi
  echo "$name wall=$(((t1 - t0) / 1000))e-3 $stages $(cat "$private/time")" >>"$log"
  rm -rf "$private"
}

# Medians of one key over the lines of one program.
median() {
  local log="$1" name="$2" key="$3"
  grep "^$name " "$log" | tr ' ' '\n' | sed -n "s/^$key=//p" |
    awk '{ printf "%.6f\n", $1 }' | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) m = v[(NR + 1) / 2]; else m = (v[NR / 2] + v[NR / 2 + 1]) / 2; print m }'
}

measure() {
  local platform="$1"
  local log="$work/$platform.log"
  : >"$log"
  for _ in $(seq 1 "$warmups"); do
    run_once bare "$bare" /dev/null
    run_once program "$program" /dev/null
  done
  for i in $(seq 1 "$runs"); do
    # Alternate which goes first, so drift in the machine's load falls on both.
    if [ $((i % 2)) -eq 1 ]; then
      run_once bare "$bare" "$log"
      run_once program "$program" "$log"
    else
      run_once program "$program" "$log"
      run_once bare "$bare" "$log"
    fi
  done

  local pd bd
  pd="$(median "$log" program done)"
  bd="$(median "$log" bare done)"
  echo "== $platform: $runs starts each, medians"
  printf '%-8s %9s %9s %9s %9s %9s %12s\n' "" "total ms" "app ms" "show ms" "paint ms" "done ms" \
    "peak RSS MiB"
  for name in bare program; do
    printf '%-8s %9.1f %9.1f %9.1f %9.1f %9.1f %12.1f\n' "$name" \
      "$(median "$log" "$name" wall)" "$(median "$log" "$name" app)" \
      "$(median "$log" "$name" show)" "$(median "$log" "$name" paint)" \
      "$(median "$log" "$name" done)" "$(awk -v k="$(median "$log" "$name" rss)" 'BEGIN { print k / 1024 }')"
  done
  awk -v p="$pd" -v b="$bd" 'BEGIN { printf "ratio program / bare (done): %.2f\n", p / b }'
}

echo "program: $program"
echo "bare:    $bare"
echo "stages in ms since launch: app = application object up (loader, static set-up, platform),"
echo "show = window shown (window built), paint = first paint event, done = painted and flushed"
echo

QT_QPA_PLATFORM=offscreen measure offscreen
echo

# One virtual X server for all starts, so its own start-up is not counted.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 50); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "bench-startup: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb measure xvfb
