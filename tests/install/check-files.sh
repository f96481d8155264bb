#!/bin/sh
# check-files.sh TREE VERSION
#
# The installed tree (TREE is DESTDIR + prefix) holds exactly the files the
# install rules promise, plus the Python module's when it is built, and the
# installed executables run from there: `varnix-segment --version`, and
# `varnix --version` without any display.
set -u
tree=$1 version=$2
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

expected_files="bin/varnix
bin/varnix-segment
share/applications/varnix.desktop
share/metainfo/com.tarnwellsoftware.varnix.metainfo.xml
share/icons/hicolor/32x32/apps/varnix.png
share/icons/hicolor/256x256/apps/varnix.png
share/man/man1/varnix.1.gz
share/man/man1/varnix-segment.1.gz"

for f in $expected_files; do
    [ -f "$tree/$f" ] || fail "missing $f"
done
for f in bin/varnix bin/varnix-segment; do
    [ -x "$tree/$f" ] || fail "$f is not executable"
done
for d in lib/varnix/Libraries lib/varnix/Plugins; do
    [ -d "$tree/$d" ] || fail "missing the plug-in folder $d"
done

# Nothing else: no test, benchmark or static library slips in. The Python
# module installs below lib/python3*.
unexpected=$(cd "$tree" && find . -type f | sed 's|^\./||' | sort | while read -r f; do
    case "$f" in
        lib/python3*) ;;
        *) printf '%s\n' "$expected_files" | grep -qx "$f" || echo "$f" ;;
    esac
done)
[ -z "$unexpected" ] || fail "unexpected files installed:" $unexpected
extra_dirs=$(cd "$tree/lib/varnix" 2>/dev/null && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' ')
[ "$extra_dirs" = "Libraries Plugins " ] || fail "lib/varnix holds: $extra_dirs"

# PNG: the width and height are the big-endian words at bytes 16 and 20.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'
}
for size in 32x32 256x256; do
    icon=$tree/share/icons/hicolor/$size/apps/varnix.png
    [ -f "$icon" ] && [ "$(png_size "$icon")" != "$size" ] \
        && fail "$icon is $(png_size "$icon"), not $size"
done

out=$("$tree/bin/varnix-segment" --version 2>&1)
[ "$out" = "varnix-segment $version" ] || fail "installed varnix-segment --version: '$out'"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$tree/bin/varnix" --version 2>&1)
[ "$out" = "varnix $version" ] || fail "installed varnix --version without a display: '$out'"

[ $failed -eq 0 ] && echo "the installed tree is complete"
exit $failed
