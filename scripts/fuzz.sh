#!/usr/bin/env bash
# Runs every fuzz target for a while and keeps what it found worth keeping.
# Usage: scripts/fuzz.sh [seconds per target, default 600] [target name filter, default all]
#
# Each target runs under AddressSanitizer and UndefinedBehaviorSanitizer into a scratch corpus;
# afterwards the new inputs that reach code the seeds do not are merged into the target's
# committed seed corpus (libFuzzer's -merge keeps only those). A crash stops that target and
# leaves its reproducer in build/fuzz/findings/<target>/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
filter="${2:-}"
build="$root/build/fuzz"

"$root/scripts/setup.sh"
CC=clang CXX=clang++ "$root/scripts/build.sh" "$build" \
  -DVELTRA_SANITIZE=ON -DVELTRA_BUILD_BENCH=OFF -DVELTRA_BUILD_FUZZ=ON

# The CTest corpus runs name each target and its seed corpus: "<binary> ... <scratch> <seeds>".
mapfile -t runs < <(ctest --test-dir "$build" -N -V -L fuzz | sed -n 's/^[0-9]*: Test command: //p')
[ "${#runs[@]}" -gt 0 ] || { echo "no fuzz targets were built" >&2; exit 1; }

status=0
for run in "${runs[@]}"; do
  read -r -a words <<<"${run//\"/}"
  binary="${words[0]}"
  seeds="${words[${#words[@]} - 1]}"
  name="$(basename "$binary")"
  [ -z "$filter" ] || [[ "$name" == *"$filter"* ]] || continue
  scratch="$build/scratch/$name"
  findings="$build/findings/$name"
  mkdir -p "$scratch" "$findings"
  echo "== $name: ${seconds}s, seeds in ${seeds#"$root"/}"
  if ! "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$findings/" "$scratch" "$seeds" 2>"$build/$name.log"; then
    status=1
    echo "   FINDING: see $findings and $build/$name.log"
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb|new_units_added)' "$build/$name.log" || true
  before=$(find "$seeds" -type f | wc -l)
  "$binary" -merge=1 "$seeds" "$scratch" >>"$build/$name.log" 2>&1 || true
  after=$(find "$seeds" -type f | wc -l)
  echo "   seed corpus: $before -> $after inputs"
done
exit "$status"
