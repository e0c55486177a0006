#!/usr/bin/env bash
# Runs every fuzz target for a while and keeps what it found worth keeping.
# Usage: scripts/fuzz.sh [seconds per target, default 600] [target name filter, default all]
# Environment: VELTRA_FUZZ_BUILD (build tree, default build/fuzz; the sanitizer tree of
# scripts/test.sh, build/asan, holds the same targets and saves a build).
#
# Each target runs under AddressSanitizer and UndefinedBehaviorSanitizer, with leak detection on,
# into a scratch corpus; afterwards the new inputs that reach code the seeds do not are merged into
# the target's committed seed corpus (libFuzzer's -merge keeps only those). A crash or a leak stops
# that target and leaves its reproducer in <build>/findings/<target>/. A target that makes
# libFuzzer give up its leak checks (an input that allocates more than it frees, many times over)
# fails the run too: from then on a leak would go unnoticed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
filter="${2:-}"
build="${VELTRA_FUZZ_BUILD:-$root/build/fuzz}"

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
  if ! "$binary" -max_total_time="$seconds" -timeout=10 -detect_leaks=1 -print_final_stats=1 \
       -artifact_prefix="$findings/" "$scratch" "$seeds" 2>"$build/$name.log"; then
    status=1
    echo "   FINDING: see $findings and $build/$name.log"
  fi
  if grep -q 'libFuzzer disabled leak detection' "$build/$name.log"; then
    status=1
    echo "   LEAK CHECKS OFF: libFuzzer gave them up; see $build/$name.log"
  fi
  # The last status line: coverage (cov: edges, ft: features) and the rate.
  grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE)' "$build/$name.log" | tail -n 1 || true
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb|new_units_added)' \
    "$build/$name.log" || true
  before=$(find "$seeds" -type f | wc -l)
  "$binary" -merge=1 "$seeds" "$scratch" >>"$build/$name.log" 2>&1 || true
  after=$(find "$seeds" -type f | wc -l)
  echo "   seed corpus: $before -> $after inputs"
done
exit "$status"
