#!/bin/sh
# check-metainfo.sh TREE VERSION
#
# The installed AppStream metainfo passes `appstreamcli validate --no-net`,
# launches the installed desktop entry and lists this version as a release.
set -u
tree=$1 version=$2
metainfo=$tree/share/metainfo/com.tarnwellsoftware.varnix.metainfo.xml
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

if ! command -v appstreamcli >/dev/null 2>&1; then
    echo "FAIL: appstreamcli not found (appstream; scripts/install-deps.sh installs it)"
    exit 1
fi
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate --no-net $metainfo"

launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ -f "$tree/share/applications/$launchable" ] \
    || fail "the launchable '$launchable' is not an installed desktop entry"
grep -q "<release version=\"$version\"" "$metainfo" || fail "no release $version"

[ $failed -eq 0 ] && echo "the metainfo is valid"
exit $failed
