#!/usr/bin/env bash
# Whether every C and C++ source and header that git tracks is laid out as the root's .clang-format
# says: every file with an ending tools/layering/source_endings.txt lists (the list the include and
# header checks read too), and every file a configured build compiles or its compiles read, whatever
# its ending (scripts/build_files.py: the build's compile_commands.json and the compiler's own record
# of the headers each compile reads).
#   scripts/check_format.sh [BUILD]          names each file that differs; exits 1 when there is one
#   scripts/check_format.sh --fix [BUILD]    formats exactly those files in place instead
# BUILD is the build folder whose files are read (default: build/release, as scripts/setup.sh makes it).
# A .clang-format (or _clang-format) in a folder below the root is refused, exit status 1, naming it:
# clang-format would lay out the files below it by that one instead, so a folder could set its own
# layout, or switch it off, unseen. So is a layout that switches formatting off for any of the files
# (DisableFormat, directly, through "BasedOnStyle: none" or a parent's configuration, as clang-format
# itself reads the options for a file of each ending, and for Objective-C too where it guesses the
# language from a file's content), and a "clang-format off" comment in any of them: the lines after it
# would pass unread.
# Exits 2, naming the batch and its messages, when clang-format itself fails: a .clang-format it
# cannot read, a file it cannot open, a crash. A finding is trusted only from a run that reported
# nothing else.
# The layout is clang-format 14's (Debian 12's); another version lays some lines out differently, so
# the check insists on that one.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}
fix=0
build=build/release
usage="usage: scripts/check_format.sh [--fix] [BUILD]"
if [ "${1:-}" = --fix ]; then
  fix=1
  shift
fi
case $# in
  0) ;;
  1) build=$1 ;;
  *) echo "check_format: $usage" >&2; exit 2 ;;
esac
case "$build" in
  -*) echo "check_format: unknown argument '$build' ($usage)" >&2; exit 2 ;;
esac
if ! command -v "$format" >/dev/null 2>&1; then
  echo "check_format: $format is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/check_format.XXXXXX")
trap 'rm -rf "$work"' EXIT

endings_list=tools/layering/source_endings.txt
patterns=()
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    "" | "#"*) continue ;;
  esac
  if [[ ! $line =~ ^(\.[^\ ]+)\ (source|header)$ ]]; then
    echo "check_format: $endings_list: cannot read \"$line\" (\"<ending> source\" or \"<ending> header\")" >&2
    exit 2
  fi
  patterns+=("*${BASH_REMATCH[1]}")
done <"$endings_list"
if [ ${#patterns[@]} -eq 0 ]; then
  echo "check_format: $endings_list lists no ending" >&2
  exit 2
fi

# What the build compiles and reads, whatever the ending: those of the files git tracks.
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check_format: $build holds no compile_commands.json: configure a build first (scripts/setup.sh release), or name one" >&2
  exit 2
fi
if ! python3 scripts/build_files.py "$build" >"$work/build_files.txt"; then
  echo "check_format: the files of $build cannot be listed" >&2
  exit 2
fi
built=()
while IFS=$'\t' read -r kind path _; do
  case "$kind" in
    source | header) built+=("$path") ;;
  esac
done <"$work/build_files.txt"
declare -A tracked=()
while IFS= read -r -d '' path; do tracked["$path"]=1; done < <(git ls-files -z)
tracked_built=()
for path in "${built[@]}"; do
  [ -z "${tracked[$path]:-}" ] || tracked_built+=("$path")
done
mapfile -d '' files < <({ git ls-files -z -- "${patterns[@]}"; [ ${#tracked_built[@]} -eq 0 ] || printf '%s\0' "${tracked_built[@]}"; } | LC_ALL=C sort -zu)
if [ ${#files[@]} -eq 0 ]; then
  echo "check_format: git lists no C or C++ file here" >&2
  exit 2
fi
# A file git tracks but the tree lacks would fail its whole batch without a name: say which.
missing=()
for file in "${files[@]}"; do
  [ -f "$file" ] || missing+=("$file")
done
if [ ${#missing[@]} -gt 0 ]; then
  printf 'check_format: git tracks %s, which the tree lacks (deleted without git rm?)\n' "${missing[@]}" >&2
  exit 2
fi

# One layout for the whole tree: the root's, and no other on the way from a file up to it.
if [ ! -f .clang-format ]; then
  echo "check_format: the root holds no .clang-format" >&2
  exit 2
fi
declare -A folders=()
for file in "${files[@]}"; do
  folder=$(dirname -- "$file")
  while [ "$folder" != . ] && [ -z "${folders[$folder]:-}" ]; do
    folders["$folder"]=1
    folder=$(dirname -- "$folder")
  done
done
nested=()
for folder in "${!folders[@]}"; do
  for name in .clang-format _clang-format; do
    [ ! -e "$folder/$name" ] || nested+=("$folder/$name")
  done
done
if [ ${#nested[@]} -gt 0 ]; then
  echo "check_format: the layout is the root's .clang-format alone; remove the one(s) below it:" >&2
  printf '  %s\n' "${nested[@]}" | LC_ALL=C sort >&2
  exit 1
fi

# No layout that switches formatting off: the options as clang-format reads them for a file of each
# ending (a .clang-format may set options per language, and the language follows the ending), and for
# the files whose language clang-format 14 guesses from their content, those ending in .h and those
# with no ending, the options of Objective-C as well: it takes such a file for Objective-C when its
# text looks so (a "struct NSString;" will do), though the compiler compiles it as C++.
declare -A by_ending=()
for file in "${files[@]}"; do
  name=${file##*/}
  ending=""
  [[ $name != *.* ]] || ending=".${name##*.}"
  [ -n "${by_ending[x$ending]:-}" ] || by_ending["x$ending"]=$file
done
off=()
disabled() {  # the options clang-format dumps for its arguments switch formatting off
  if ! options=$("$format" --dump-config "$@" 2>"$work/dump.err"); then
    return 2
  fi
  grep -Eq '^DisableFormat:[[:space:]]*true' <<<"$options"
}
for key in "${!by_ending[@]}"; do
  file=${by_ending[$key]}
  status=0
  disabled "$file" || status=$?
  if [ "$status" -eq 0 ]; then
    off+=("$file (and every file ending in '${key#x}')")
  elif [ "$status" -eq 2 ]; then
    echo "check_format: clang-format cannot read the layout for $file, so there is no verdict; it said:" >&2
    sed 's/^/  /' "$work/dump.err" >&2
    exit 2
  fi
  if [ "$key" = x ] || [ "$key" = x.h ]; then
    status=0
    disabled --assume-filename="$(dirname -- "$file")/guessed.m" || status=$?
    # A layout with no section for Objective-C has no options to read for it: clang-format then fails
    # on a file it takes for one, and so does the check, below.
    if [ "$status" -eq 0 ]; then
      off+=("every file ending in '${key#x}' that clang-format takes for Objective-C by its content")
    elif [ "$status" -eq 2 ] && ! grep -q 'do(es) not support Objective-C' "$work/dump.err"; then
      echo "check_format: clang-format cannot read the layout of Objective-C, so there is no verdict; it said:" >&2
      sed 's/^/  /' "$work/dump.err" >&2
      exit 2
    fi
  fi
done
if [ ${#off[@]} -gt 0 ]; then
  echo "check_format: the layout switches formatting off (DisableFormat: true, as clang-format reads .clang-format) for:" >&2
  printf '  %s\n' "${off[@]}" | LC_ALL=C sort >&2
  exit 1
fi
# Nor a region a comment switches off: clang-format 14 leaves the lines after "// clang-format off"
# or "/* clang-format off */" as they are. Any comment that starts so is refused, whatever follows.
mapfile -t regions < <(printf '%s\0' "${files[@]}" | xargs -0 grep -nHE '(//|/\*)[[:space:]]*clang-format[[:space:]]+off' -- || true)
if [ ${#regions[@]} -gt 0 ]; then
  echo "check_format: every line is laid out by .clang-format; remove the comment(s) that switch it off:" >&2
  printf '  %s\n' "${regions[@]}" >&2
  exit 1
fi

# Batches of 100 files, each run by one clang-format whose messages and exit status go to files of
# the batch's own, so that parallel runs cannot mix their output.
batch_size=100
batches=()
for ((start = 0; start < ${#files[@]}; start += batch_size)); do
  batch=$(printf '%s/batch%05d' "$work" $((start / batch_size)))
  printf '%s\0' "${files[@]:start:batch_size}" >"$batch.files"
  batches+=("$batch")
done
export format
printf '%s\n' "${batches[@]}" | xargs -d '\n' -n 1 -P "${LUMORA_JOBS:-$(nproc)}" bash -c '
  mapfile -d "" members <"$1.files"
  status=0
  "$format" --dry-run --Werror -- "${members[@]}" >"$1.out" 2>&1 || status=$?
  echo "$status" >"$1.status"' run_batch || true

# A batch holds findings only: for each, "FILE:LINE:COLUMN: error: code should be clang-formatted
# [-Wclang-format-violations]" naming a file of the batch, the source line, and a caret line unless
# the source line holds bytes beyond ASCII. Anything else is a message of clang-format's own.
finding='^(.+):[0-9]+:[0-9]+: error: code should be clang-formatted \[-Wclang-format-violations\]$'
caret='^[ ~]*\^[ ~]*$'
declare -A differs=()
failures=()        # the batches clang-format failed on
declare -A seen=()  # its messages, each once
messages=()
for batch in "${batches[@]}"; do
  declare -A in_batch=()
  mapfile -d '' members <"$batch.files"
  for file in "${members[@]}"; do in_batch["$file"]=1; done
  status=$(cat "$batch.status" 2>/dev/null || echo "none: the batch did not run")
  lines=()
  [ ! -f "$batch.out" ] || mapfile -t lines <"$batch.out"
  found=0
  odd=0
  for ((i = 0; i < ${#lines[@]}; i++)); do
    line=${lines[i]}
    if [[ $line =~ $finding ]] && [ -n "${in_batch[${BASH_REMATCH[1]}]:-}" ]; then
      differs["${BASH_REMATCH[1]}"]=1
      found=1
      i=$((i + 1))  # the source line
      if [ $((i + 1)) -lt ${#lines[@]} ] && [[ ${lines[i + 1]} =~ $caret ]]; then
        i=$((i + 1))
      fi
    else
      odd=1
      if [ -z "${seen[$line]:-}" ]; then
        seen["$line"]=1
        messages+=("$line")
      fi
    fi
  done
  unset in_batch
  # With --Werror a batch with findings exits 1; any other status, or a line that is no finding, is
  # clang-format failing.
  if [ "$odd" -ne 0 ] || { [ "$status" != 0 ] && { [ "$status" != 1 ] || [ "$found" -eq 0 ]; }; }; then
    failures+=("${members[0]} and the $((${#members[@]} - 1)) files after it: exit status $status")
  fi
done
if [ ${#failures[@]} -gt 0 ]; then
  echo "check_format: clang-format did not run cleanly, so there is no verdict; it failed on" >&2
  printf '  %s\n' "${failures[@]}" >&2
  if [ ${#messages[@]} -gt 0 ]; then
    echo "and said (each line once):" >&2
    printf '  %s\n' "${messages[@]:0:20}" >&2
    [ ${#messages[@]} -le 20 ] || echo "  ... and $((${#messages[@]} - 20)) more lines" >&2
  fi
  exit 2
fi

if [ ${#differs[@]} -eq 0 ]; then
  echo "check_format: ${#files[@]} files laid out as .clang-format says"
  exit 0
fi
mapfile -t differ < <(printf '%s\n' "${!differs[@]}" | LC_ALL=C sort)
if [ "$fix" -eq 1 ]; then
  "$format" -i -- "${differ[@]}"
  echo "check_format: formatted ${#differ[@]} file(s):"
  printf '  %s\n' "${differ[@]}"
  exit 0
fi
echo "check_format: ${#differ[@]} file(s) differ from .clang-format (scripts/check_format.sh --fix formats them):" >&2
printf '  %s\n' "${differ[@]}" >&2
exit 1
