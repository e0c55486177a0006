#!/usr/bin/env bash
# Set-up, build and the whole test suite, from any state of the machine.
#  1. the normal build (warnings are errors), every suite;
#  2. a clang build under AddressSanitizer (leak detection on) and UndefinedBehaviorSanitizer,
#     every suite again: unit, link, the views (gui), the whole program against the simulator
#     (e2e) and each fuzz target over its seed corpus.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

"$root/scripts/setup.sh"

"$root/scripts/build.sh" "$root/build/ci" -DVELTRA_WERROR=ON
ctest --test-dir "$root/build/ci" --output-on-failure --parallel "$jobs"

CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build/asan" \
  -DVELTRA_WERROR=ON -DVELTRA_SANITIZE=ON -DVELTRA_BUILD_BENCH=OFF
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if ! ctest --test-dir "$root/build/asan" --output-on-failure --parallel "$jobs"; then
  # A long log is often shown cut in the middle, and the quick unwinder stops at the first frame
  # of a library built without frame pointers. The suites that failed run once more with whole
  # allocation stacks, and what the sanitizers said in either run comes last.
  logs="$root/build/asan/Testing/Temporary"
  cp "$logs/LastTest.log" "$logs/FirstRun.log" || true
  ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0:malloc_context_size=40" \
    ctest --test-dir "$root/build/asan" --rerun-failed --parallel "$jobs" > /dev/null || true
  echo "=== What the sanitizers reported ==="
  awk -f "$root/scripts/sanitizer-summary.awk" "$logs/LastTest.log" "$logs/FirstRun.log" || true
  exit 1
fi
