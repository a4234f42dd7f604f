#!/usr/bin/env bash
# Installs a build into a temporary prefix, compares the installed tree with the install layout (the
# one list of its files, LUMORA_INSTALL_LAYOUT in cmake/LumoraInstall.cmake, which the build writes as
# install_layout.txt) and checks the bundled example proof from the installed tree alone: the build
# folder is moved out of reach meanwhile (and moved back afterwards), no installed file may name it,
# the status report must come out in English and in German, and every installed module must load
# there with its entry points (scripts/module_check.py).
#   scripts/install_check.sh [build folder]   (default: build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/release}" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-install.XXXXXX")
prefix="$work/prefix"
away="$build.out-of-reach"
restore() {
  if [ -d "$away" ]; then mv "$away" "$build"; fi
  rm -rf "$work"
}
trap restore EXIT

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

passed=0
failed=0
check() {  # check WHAT COMMAND...: counts and reports one check
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "install-check: FAILED: $what" >&2
  fi
}

# Every file the layout lists is installed, and nothing else is.
layout_matches() {
  local listed="$build/install_layout.txt"
  if [ ! -s "$listed" ]; then
    echo "$listed is absent or empty: configure the build again (cmake/LumoraInstall.cmake writes it)" >&2
    return 1
  fi
  local expected found absent unlisted
  expected=$(grep -v '^[[:space:]]*$' "$listed" | LC_ALL=C sort -u)
  found=$(cd "$prefix" && find . -mindepth 1 ! -type d -printf '%P\n' | LC_ALL=C sort)
  mapfile -t absent < <(LC_ALL=C comm -23 <(printf '%s\n' "$expected") <(printf '%s\n' "$found"))
  mapfile -t unlisted < <(LC_ALL=C comm -13 <(printf '%s\n' "$expected") <(printf '%s\n' "$found"))
  [ ${#absent[@]} -eq 0 ] || { echo "the layout lists, but the install did not put there:"; printf '  %s\n' "${absent[@]}"; } >&2
  [ ${#unlisted[@]} -eq 0 ] || { echo "installed, but not in the layout:"; printf '  %s\n' "${unlisted[@]}"; } >&2
  [ ${#absent[@]} -eq 0 ] && [ ${#unlisted[@]} -eq 0 ]
}
check "the installed tree holds exactly the files of the install layout" layout_matches

# Nothing installed may lead back into the build tree: no run path, no compiled-in path.
no_build_paths() {
  local found
  found=$(grep -rl --fixed-strings "$build" "$prefix" || true)
  [ -z "$found" ] || { echo "$found" >&2; return 1; }
}
check "no installed file names the build folder" no_build_paths

mv "$build" "$away"
unset LD_LIBRARY_PATH LUMORA_SYSTEM_DIR LUMORA_DISPLAY_PROFILE LUMORA_LCID
# The stand-ins keep their registry and display settings, and the viewer the plug-ins that passed
# their trial load, in folders of this check's own.
export LUMORA_REGISTRY_DIR="$work/registry" LUMORA_DISPLAY_DIR="$work/display" LUMORA_TRIAL_DIR="$work/trial"
export TZ=Europe/Berlin
examples="$prefix/share/lumora/examples"

status_says() {  # status_says TEXT [viewer options...]: the report of the example proof holds TEXT
  local text=$1
  shift
  local out
  if ! out=$(cd "$work" && "$prefix/bin/lumora-host" "$@" --display-profile "$examples/display.icc" \
               status "$examples/proof.pdf" 2>&1); then
    echo "$out" >&2
    return 1
  fi
  grep -qF "$text" <<<"$out" || { echo "$out" >&2; return 1; }
}
check "the example proof is valid (English)" status_says "This document is a valid Kelm Lumora." --lang en_US
check "the example proof is valid (German, from the plug-in's own folder)" \
  status_says "Dieses Dokument ist ein Kelm Lumora." --lang de_DE
check "the monitor's profile is read" status_says "The monitor's profile is OK." --lang en_US

# Every module of the installed tree is a shared object of this machine that loads from there, with
# the entry points its callers look up (install_modules.txt, from LUMORA_INSTALL_MODULES in
# cmake/LumoraInstall.cmake); the system modules are loaded by name at run time, so the example above
# need not have touched them. Every installed file below the viewer's folder but the program is such a
# module.
modules_load() {
  local listed="$away/install_modules.txt" failed=0 file entries
  if [ ! -s "$listed" ]; then
    echo "$listed is absent or empty: configure the build again (cmake/LumoraInstall.cmake writes it)" >&2
    return 1
  fi
  declare -A named=()
  while read -r file entries; do
    [ -n "$file" ] || continue
    named["$file"]=1
    # shellcheck disable=SC2086  # the entry points are words
    python3 "$top/scripts/module_check.py" "$prefix/$file" $entries >&2 || failed=1
  done <"$listed"
  while IFS= read -r file; do
    if [ -z "${named[$file]:-}" ]; then
      echo "$file is installed below the viewer's folder but is no module of install_modules.txt" >&2
      failed=1
    fi
  done < <(cd "$prefix" && find lib*/lumora ! -type d ! -name lumora-host -printf '%p\n' | LC_ALL=C sort)
  [ "$failed" -eq 0 ]
}
check "every installed module loads, with its entry points" modules_load

# The tree moves as a whole.
mv "$prefix" "$work/moved"
prefix="$work/moved"
examples="$prefix/share/lumora/examples"
check "the installed tree still works after a move" status_says "This document is a valid Kelm Lumora." --lang en_US

echo "install-check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
