#!/usr/bin/env bash
# The whole test suite: set up, build under AddressSanitizer and UndefinedBehaviorSanitizer, run ctest;
# then the threaded test programs under ThreadSanitizer (scripts/tsan.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" sanitize
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd "$top/build/sanitize" && ctest --output-on-failure --no-tests=error -j "${LUMORA_JOBS:-$(nproc)}" --timeout 600)
"$top/scripts/tsan.sh"
