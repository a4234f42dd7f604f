#!/usr/bin/env bash
# The threaded test programs under ThreadSanitizer: the synchronisation objects, posted window
# messages and Internet requests of the stand-ins, the library's worker threads, the atomic count of
# shared objects and the transform cache that threads share, and the plug-in's tile worker and HTTP
# client. Builds only these programs into build/tsan and runs only their threaded tests (through
# ctest, so each keeps its test environment).
# The tests are chosen by name patterns. A pattern that selects no test of the programs (a suite
# renamed, a test moved to another program) fails the run and is named, as does a program none of the
# patterns selects a test of: the tests it stood for would otherwise stop running unseen.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
programs=(lumora_win_tests lumora_rtl_text_tests lumora_rtl_system_tests lumora_color_icc_tests lumora_plugin_core_tests)
patterns=('Sync*' 'Window_messages*' 'Wininet*' 'Threads*' 'Tiles*' 'Tile_*' 'Http*' 'JmfTransmit*'
          'RefPtrAtomicThreads*' '*ThreadsAskingAtOnce*' 'Transform_cache_threads*')
"$top/scripts/setup.sh" tsan "${programs[@]}"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
cd "$top/build/tsan"

# Each program lists its tests once ("Suite." lines, then "  Test" lines); a pattern is a name glob of
# the filter's form, '*' and '?' only, matched against "Suite.Test" as the filter matches it.
unmatched=()
declare -A pattern_hits=()
for program in "${programs[@]}"; do
  mapfile -t found < <(find . -type f -name "$program" -perm -u+x)
  if [ ${#found[@]} -ne 1 ]; then
    echo "tsan: expected one $program in build/tsan, found ${#found[@]}" >&2
    exit 2
  fi
  listed=$("${found[0]}" --gtest_list_tests) || { echo "tsan: $program cannot list its tests" >&2; exit 2; }
  names=()
  suite=""
  while IFS= read -r line; do
    if [[ $line == "  "* ]]; then
      read -r test _ <<<"$line"
      names+=("$suite$test")
    else
      read -r suite _ <<<"$line"
    fi
  done <<<"$listed"
  program_hits=0
  for pattern in "${patterns[@]}"; do
    for name in "${names[@]}"; do
      # shellcheck disable=SC2053  # the pattern is a glob on purpose
      if [[ $name == $pattern ]]; then
        pattern_hits["$pattern"]=1
        program_hits=1
        break
      fi
    done
  done
  [ "$program_hits" -eq 1 ] || unmatched+=("no pattern selects a test of $program")
done
for pattern in "${patterns[@]}"; do
  [ -n "${pattern_hits[$pattern]:-}" ] || unmatched+=("pattern '$pattern' selects no test of ${programs[*]}")
done
if [ ${#unmatched[@]} -gt 0 ]; then
  echo "tsan: the threaded tests chosen by name have gone missing:" >&2
  printf '  %s\n' "${unmatched[@]}" >&2
  exit 1
fi

GTEST_FILTER=$(IFS=':'; echo "${patterns[*]}")
export GTEST_FILTER
regex="^($(IFS='|'; echo "${programs[*]}"))\$"
ctest --output-on-failure --no-tests=error -j "${LUMORA_JOBS:-$(nproc)}" --timeout 600 -R "$regex"
