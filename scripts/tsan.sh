#!/usr/bin/env bash
# The threaded test programs under ThreadSanitizer: the synchronisation objects, posted window
# messages and Internet requests of the stand-ins, the library's worker threads, the atomic count of
# shared objects and the transform cache that threads share, and the plug-in's tile worker and HTTP
# client. Builds only these programs into build/tsan and runs only their threaded tests (through
# ctest, so each keeps its test environment).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
programs=(lumora_win_tests lumora_rtl_text_tests lumora_rtl_system_tests lumora_color_icc_tests lumora_plugin_core_tests)
"$top/scripts/setup.sh" tsan "${programs[@]}"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
export GTEST_FILTER='Sync*:Window_messages*:Wininet*:Threads*:Tiles*:Tile_*:Http*:JmfTransmit*:RefPtrAtomicThreads*:*ThreadsAskingAtOnce*:Transform_cache_threads*'
cd "$top/build/tsan"
regex="^($(IFS='|'; echo "${programs[*]}"))\$"
ctest --output-on-failure -j "${LUMORA_JOBS:-$(nproc)}" --timeout 600 -R "$regex"
