#!/usr/bin/env bash
# The whole test suite: set up, build under AddressSanitizer and UndefinedBehaviorSanitizer, check that
# every compile of the tree keeps the project's warnings as errors (scripts/check_warnings.py) and that
# no run path of a program or library it made leads into the working folder (scripts/check_run_paths.py), run
# ctest, taking the thread census of every program it runs on the way (which tests start threads, with
# each program's XML results and ctest's list of its tests); then the threaded tests under
# ThreadSanitizer (scripts/tsan.sh), which fails on a listed test that did not run, pass and start a
# thread there or in the census, on a test the census found starting a thread that
# scripts/threaded_tests.txt does not list, and on a program ctest ran that took no census; last, a
# sample of the allocation sweep (release build; every 20th N of the status and session scenarios,
# every 100th of the send, tiles, undo and two-document ones): lumora-host with storage running out
# gives no false verdict, marks nothing sent that the server did not take, loses no save or tile and
# ends with no signal or hang (scripts/alloc_sweep.py).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" sanitize
python3 "$top/scripts/check_warnings.py" "$top/build/sanitize"
python3 "$top/scripts/check_run_paths.py" "$top/build/sanitize"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Each program's time-out stops a hang, not a slow run: the viewer's tests take from 170 s to 550 s on a
# shared machine of eight cores, and over 1,000 s there while its load average stays near 24.
census="$top/build/sanitize/thread-census"
rm -rf "$census"
mkdir -p "$census/results"
(cd "$top/build/sanitize" && ctest --show-only=json-v1 >"$census/tests.json")
(cd "$top/build/sanitize" && LUMORA_THREAD_CENSUS="$census" GTEST_OUTPUT="xml:$census/results/" \
   ctest --output-on-failure --no-tests=error -j "${LUMORA_JOBS:-$(nproc)}" --timeout 1800)
"$top/scripts/tsan.sh" "$census"
python3 "$top/scripts/alloc_sweep.py" --sample
