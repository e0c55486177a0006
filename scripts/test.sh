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
ctest --test-dir "$root/build/asan" --output-on-failure --parallel "$jobs"
