#!/bin/sh
# install-tree.sh CMAKE BUILD_DIR ROOT PREFIX
#
# Installs the build into ROOT as DESTDIR with PREFIX, as a package build
# does, replacing what an earlier run left there. The other install tests
# read that tree.
set -eu
cmake=$1 build=$2 root=$3 prefix=$4
rm -rf "$root"
DESTDIR=$root "$cmake" --install "$build" --prefix "$prefix" >/dev/null
echo "installed into $root$prefix"
