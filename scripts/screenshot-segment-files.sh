#!/bin/sh
# Remakes docs/segment-files.png, the README's picture of File > Segment
# Files... after a run: a folder of synthetic micrographs, a stack, a flat
# frame and a broken file, segmented with three classes, drawn on Qt's
# offscreen platform (no display needed) and grabbed from the dialog.
#
#   scripts/screenshot-segment-files.sh [BUILD_DIR]     (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
cmake --build "$build" --target varnix-segment-files-screenshot
mkdir -p "$root/docs"
QT_QPA_PLATFORM=offscreen "$build/tests/varnix-segment-files-screenshot" \
    "$root/docs/segment-files.png"
echo "wrote $root/docs/segment-files.png"
