#!/bin/sh
# Installs the Debian packages that Varnix needs to build and test, and only
# those that are missing. Uses sudo when not run as root.
set -eu

PACKAGES="build-essential cmake pkg-config qt6-base-dev qt6-image-formats-plugins libtiff-dev"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

echo "Installing missing packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
$SUDO apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
