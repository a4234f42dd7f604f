#!/usr/bin/env bash
# The main job: set up, build what it runs (the viewer stand-in, the plug-in, its German module, the
# platform library and the system modules: no test program or benchmark), and check the bundled
# example proof.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" release lumora_deliverables
build="$top/build/release"
# The example proof was written by tests/fixtures/proof_builder (proof-builder --set ValidTime=434753
# --display-profile examples/display.icc examples/proof.pdf, into an examples/ without those two
# files: the builder writes new files only); the display profile stands in for the monitor's, and the
# proof's validity keeps its age from mattering.
if [ -x "$build/platform/host/lumora-host" ] && [ -f "$top/examples/proof.pdf" ]; then
  exec "$build/platform/host/lumora-host" --plugin "$build/plugin/Lumora.api" \
    --display-profile "$top/examples/display.icc" status "$top/examples/proof.pdf"
fi
echo "main: the viewer stand-in and the plug-in are not built yet; built so far:"
find "$build" -maxdepth 3 \( -name '*.a' -o -name '*.so' -o -name '*_tests' \) -printf '  %P\n' | sort
