#!/bin/sh
# Installs the Debian packages that Varnix needs to build and test, and only
# those that are missing. Uses sudo when not run as root.
#
# build-essential brings make, gcc and g++; qt6-base-dev brings the Qt 6
# headers, tools (moc, uic, rcc), CMake packages and, through its own
# dependencies, the OpenGL and Vulkan headers that Qt's CMake files look for,
# and the platform plug-ins (xcb for a desktop, offscreen for CI).
# help2man writes the manual pages from the executables' --help; the install
# tests validate the desktop entry and the AppStream metainfo with
# desktop-file-utils and appstream; `make package` needs dpkg-dev
# (dpkg-shlibdeps) and file.
#
# The Python module `varnix` is built for Debian's python3 with its headers,
# NumPy and pybind11; its tests run with pytest, one installs it with pip
# (setuptools, wheel) into a virtual environment (venv), and some read and
# write TIFF files with tifffile, as the README does beside the module.
# The quality benchmark (bench/quality.py, and its quick test) draws its
# scenes with SciPy and compares with scikit-image's multi-Otsu and
# scikit-learn's Gaussian mixture.
#
# ./run and ./test call this script first; no make target installs
# anything. With --missing nothing is installed: the script names what is
# missing and fails, which is how make's checked targets say what to run.
set -eu

usage="usage: scripts/install-deps.sh [--checks | --cluster] [--missing]"
mode=""
only_name_them=false
for argument in "$@"; do
    case "$argument" in
    --checks | --cluster) mode="$argument" ;;
    --missing) only_name_them=true ;;
    *)
        echo "$usage" >&2
        exit 2
        ;;
    esac
done

PACKAGES="build-essential cmake pkg-config qt6-base-dev qt6-image-formats-plugins libtiff-dev"
PACKAGES="$PACKAGES help2man desktop-file-utils appstream dpkg-dev file"
PACKAGES="$PACKAGES python3-dev python3-numpy pybind11-dev python3-pytest python3-venv"
PACKAGES="$PACKAGES python3-setuptools python3-wheel python3-tifffile"
PACKAGES="$PACKAGES python3-scipy python3-skimage python3-sklearn"

# With --checks also what the sanitizer and fuzzing builds and the source
# checks need (make test-asan, test-tsan, fuzz, tidy, format-check): clang,
# its runtime libraries, clang-tidy and clang-format.
if [ "$mode" = "--checks" ]; then
    PACKAGES="$PACKAGES clang libclang-rt-14-dev clang-tidy clang-format"
fi

# With --cluster also what the cluster recipes' test needs (make
# test-cluster): a one-node Slurm with its munge authentication, and GNU
# parallel.
if [ "$mode" = "--cluster" ]; then
    PACKAGES="$PACKAGES slurmctld slurmd slurm-client munge parallel"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if $only_name_them; then
    echo "Missing packages:$missing" >&2
    echo "scripts/install-deps.sh${mode:+ $mode} installs them (as root or with sudo)." >&2
    exit 1
fi

echo "Installing missing packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "Missing packages:$missing" >&2
    echo "Run this script as root, or install sudo, to install them." >&2
    exit 1
fi
$SUDO apt-get update
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
