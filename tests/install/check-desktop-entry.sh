#!/bin/sh
# check-desktop-entry.sh TREE
#
# The installed desktop entry passes desktop-file-validate, starts the
# installed executable with the file (Exec=varnix %f), names the installed
# icon and offers the window for TIFF files.
set -u
tree=$1
entry=$tree/share/applications/varnix.desktop
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

if ! command -v desktop-file-validate >/dev/null 2>&1; then
    echo "FAIL: desktop-file-validate not found (desktop-file-utils; scripts/install-deps.sh installs it)"
    exit 1
fi
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"

value() {
    sed -n "s/^$1=//p" "$entry"
}
[ "$(value Exec)" = "varnix %f" ] || fail "Exec is '$(value Exec)'"
[ -x "$tree/bin/$(value Exec | cut -d' ' -f1)" ] || fail "Exec names no installed executable"
icon=$(value Icon)
[ -f "$tree/share/icons/hicolor/32x32/apps/$icon.png" ] || fail "no installed icon '$icon'"
value MimeType | tr ';' '\n' | grep -qx image/tiff || fail "MimeType lacks image/tiff"
[ "$(value GenericName)" = "Image Segmentation" ] || fail "GenericName is '$(value GenericName)'"
[ "$(value Categories)" = "Graphics;Science;ImageProcessing;" ] \
    || fail "Categories are '$(value Categories)'"

[ $failed -eq 0 ] && echo "the desktop entry is valid"
exit $failed
