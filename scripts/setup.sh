#!/usr/bin/env bash
# Installs what the build needs (only what is missing), configures and builds.
#   scripts/setup.sh [release|sanitize|tsan|fuzz] [TARGET...]   (default: release; all targets)
# The build goes to build/<kind>. Run as root on Debian 12, or with the packages already present.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}

# libgs-common brings the ghostscript CMYK profiles that bench_proof_check starts from.
packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev lld
          liblcms2-dev libexpat1-dev libqpdf-dev libcurl4-openssl-dev libssl-dev libjpeg-dev zlib1g-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev python3 locales libgs-common
          colord-data   # the CIE tables the built-in spectra are tested against
          argyll-ref    # real CGATS chart descriptions and measurements the readers are tested on
          libxml2-utils   # xmllint, which validates the CxF3 documents the writer's tests write
          strace          # records the syncs and renames of a whole-file save in its test
          qpdf            # the independent reader of the proofs the allocation sweep saves (scripts/alloc_sweep.py)
          python3-pikepdf # the independent writer of docs/making-a-proof.md's example, which its test runs
          clang-format-14)  # the layout every source keeps (scripts/check_format.sh)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages need root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The tests that show number text ignoring the process locale switch to a German one.
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "setup: generating the de_DE.UTF-8 locale"
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
  else
    echo "setup: no de_DE.UTF-8 locale and no root to make one: the locale tests will be skipped" >&2
  fi
fi

jobs=${LUMORA_JOBS:-$(nproc)}
case "$kind" in
  release)  args=(-DCMAKE_BUILD_TYPE=Release -DLUMORA_WERROR=ON) ;;
  # The sanitizer build compiles every target, the benchmarks too, so that CI sees each one's warnings.
  sanitize) args=(-DCMAKE_BUILD_TYPE=Debug -DLUMORA_SANITIZE=ON -DLUMORA_WERROR=ON -DLUMORA_BENCH=ON) ;;
  tsan)     args=(-DCMAKE_BUILD_TYPE=Debug -DLUMORA_TSAN=ON -DLUMORA_WERROR=ON -DLUMORA_BENCH=OFF) ;;
  fuzz)     args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_FUZZ=ON -DLUMORA_BENCH=OFF -DLUMORA_TESTS=OFF
                  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "setup: unknown build kind '$kind' (release, sanitize, tsan, fuzz)" >&2; exit 2 ;;
esac

build="$top/build/$kind"
cmake -S "$top" -B "$build" -G Ninja "${args[@]}" >/dev/null
shift $(( $# > 0 ? 1 : 0 ))
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j "$jobs" "${targets[@]}"
