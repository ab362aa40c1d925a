#!/usr/bin/env bash
# Cross-builds the headless part for ARCH (arm64 or armhf) with Debian's cross toolchain and
# multiarch libraries, runs the core tests under qemu-user, reads the demo network with the
# cross-built vantrel-cli and builds its Debian packages (build-ARCH/vantrel-cli_VERSION_ARCH.deb,
# vantrel-sim_...). Not part of the test command (it takes long).
# What it needs, once (as root):
#   dpkg --add-architecture ARCH && apt-get update
#   apt-get install crossbuild-essential-ARCH qemu-user-static libusb-1.0-0-dev:ARCH \
#       libmosquitto-dev:ARCH libmicrohttpd-dev:ARCH libcpp-httplib-dev:ARCH libgtest-dev:ARCH \
#       libgmock-dev:ARCH
# Usage: scripts/cross-check.sh arm64|armhf
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
arch=${1:?usage: $0 arm64|armhf}
case "$arch" in
    arm64) triplet=aarch64-linux-gnu qemu=qemu-aarch64-static ;;
    armhf) triplet=arm-linux-gnueabihf qemu=qemu-arm-static ;;
    *) echo "usage: $0 arm64|armhf" >&2; exit 2 ;;
esac
fail() {
    echo "cross-check: $*" >&2
    exit 1
}
for tool in "$triplet-g++" "$qemu"; do
    command -v "$tool" >/dev/null || fail "$tool is missing: see the head of $0 for what to install"
done
for lib in libusb-1.0-0-dev libmosquitto-dev libmicrohttpd-dev libcpp-httplib-dev libgtest-dev \
    libgmock-dev; do
    dpkg-query -W -f='${Status}' "$lib:$arch" 2>/dev/null | grep -q "install ok installed" ||
        fail "$lib:$arch is missing: see the head of $0 for what to install"
done

build="$here/build-$arch"
echo "== Building the headless part for $arch"
mkdir -p "$build"
"$here/vantrel.sh" package --arch "$arch" >"$build/cross-build.log" 2>&1 || {
    tail -n 40 "$build/cross-build.log" >&2
    fail "the build failed: see $build/cross-build.log"
}

echo "== The core tests under $qemu"
(cd "$build" && ctest --output-on-failure --timeout 600 -j "$(nproc)" -L core)

echo "== The cross-built vantrel-cli on the demo network"
try=$(mktemp -d)
trap 'rm -rf "$try"' EXIT
"$qemu" "$build/src/cli/vantrel-cli" --data-dir "$try" --adapter DS9097U --port 1 \
    --target "sim:$here/demo/network.json" read | tee "$try/read.txt"
[ "$(grep -c "°C" "$try/read.txt")" -ge 4 ] || fail "the read showed no readings"
"$qemu" "$build/src/cli/vantrel-cli" --version

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/vantrel-cli_${version}_$arch.deb"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "== The $arch build passed: $deb"
