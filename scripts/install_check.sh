#!/usr/bin/env bash
# Installs a build into a temporary prefix, compares the installed tree with the install layout (the
# one list of its files, LUMORA_INSTALL_LAYOUT in cmake/LumoraInstall.cmake, which the build writes as
# install_layout.txt) and checks the bundled example proof from the installed tree alone: the build folder is moved out of reach meanwhile (and moved back afterwards), no
# installed file may name it, and the status report must come out in English and in German.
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
# The stand-ins keep their registry and display settings in folders of this check's own.
export LUMORA_REGISTRY_DIR="$work/registry" LUMORA_DISPLAY_DIR="$work/display" TZ=Europe/Berlin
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

# The system modules are loaded by name at run time (none of the above needs them): each must find
# what it links in the installed tree.
links_resolve() {
  local module missing=0
  for module in "$prefix"/lib*/lumora/system/*; do
    if ldd "$module" | grep -q "not found"; then
      ldd "$module" >&2
      missing=1
    fi
  done
  [ "$missing" -eq 0 ]
}
check "the platform library and the system modules resolve their links" links_resolve

# The tree moves as a whole.
mv "$prefix" "$work/moved"
prefix="$work/moved"
examples="$prefix/share/lumora/examples"
check "the installed tree still works after a move" status_says "This document is a valid Kelm Lumora." --lang en_US

echo "install-check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
