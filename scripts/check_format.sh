#!/usr/bin/env bash
# Whether every C and C++ source and header that git tracks is laid out as .clang-format says.
#   scripts/check_format.sh          names each file that differs and fails when there is one
#   scripts/check_format.sh --fix    formats those files in place instead
# The layout is clang-format 14's (Debian 12's); another version lays some lines out differently, so
# the check insists on that one.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$format" >/dev/null 2>&1; then
  echo "check_format: $format is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi

mapfile -d '' files < <(git ls-files -z '*.cpp' '*.h' '*.c')
differ=()
# One clang-format per batch of files; --Werror makes a file that would change fail its batch, and
# the file names come from clang-format's own report.
while IFS= read -r file; do
  differ+=("$file")
done < <(printf '%s\0' "${files[@]}" | xargs -0 -n 100 -P "${LUMORA_JOBS:-$(nproc)}" \
           "$format" --dry-run --Werror 2>&1 | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' |
           sort -u)

if [ ${#differ[@]} -eq 0 ]; then
  echo "check_format: ${#files[@]} files laid out as .clang-format says"
  exit 0
fi
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${differ[@]}"
  echo "check_format: formatted ${#differ[@]} file(s): ${differ[*]}"
  exit 0
fi
echo "check_format: ${#differ[@]} file(s) differ from .clang-format (scripts/check_format.sh --fix formats them):" >&2
printf '  %s\n' "${differ[@]}" >&2
exit 1
