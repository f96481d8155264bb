#!/bin/sh
# Remakes docs/window.png, the README's picture of the main window: a
# synthetic three-phase image segmented with the form's defaults, drawn on
# Qt's offscreen platform (no display needed) and grabbed from the window.
#
#   scripts/screenshot.sh [BUILD_DIR]     (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
cmake --build "$build" --target varnix-window-screenshot
mkdir -p "$root/docs"
QT_QPA_PLATFORM=offscreen "$build/tests/varnix-window-screenshot" "$root/docs/window.png"
echo "wrote $root/docs/window.png"
