#!/usr/bin/env bash
# The threaded tests under ThreadSanitizer: the tests that start threads (the synchronisation objects,
# posted window messages and Internet requests of the stand-ins, the library's worker threads, the
# atomic count of shared objects and the transform cache that threads share, the plug-in's tile
# worker and HTTP client, the viewer's review sessions), listed by name in scripts/threaded_tests.txt.
# Builds only the programs the list names into build/tsan and runs exactly the listed tests (through
# ctest, so each keeps its test environment), each program writing its XML results and its thread
# census (tests/support/census).
#   scripts/tsan.sh [CENSUS]
# Fails, naming each, on a listed test that did not run and pass (a skip counts as not run: a renamed,
# moved, skipped or disabled test would otherwise stop running unseen), and on one the census did not
# see starting a thread there (one that starts its threads only outside ThreadSanitizer). CENSUS, the
# thread census of a sanitizer run of every test (scripts/test.sh passes its own), adds what it found
# (scripts/threaded_tests.py): a test that started a thread there on no line of the list fails the
# run, with the line to add, and so does a listed test that started none there, a test ctest ran whose
# program took no census, and a program that started a thread outside every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
list="$top/scripts/threaded_tests.txt"
census=()
case $# in
  0) ;;
  1) census=("$(cd "$1" && pwd)") ;;
  *) echo "usage: scripts/tsan.sh [CENSUS]" >&2; exit 2 ;;
esac
mapfile -t programs < <(python3 "$top/scripts/threaded_tests.py" programs "$list")
filter=$(python3 "$top/scripts/threaded_tests.py" filter "$list")
"$top/scripts/setup.sh" tsan "${programs[@]}"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
cd "$top/build/tsan"

run="$top/build/tsan/threaded-run"
rm -rf "$run"
mkdir -p "$run/results"
regex="^($(IFS='|'; echo "${programs[*]}"))\$"
status=0
LUMORA_THREAD_CENSUS=$run GTEST_FILTER=$filter GTEST_OUTPUT="xml:$run/results/" \
  ctest --output-on-failure --no-tests=error -j "${LUMORA_JOBS:-$(nproc)}" --timeout 1800 -R "$regex" || status=$?
(cd "$top" && python3 scripts/threaded_tests.py check scripts/threaded_tests.txt "$run" "${census[@]}") || status=1
exit "$status"
