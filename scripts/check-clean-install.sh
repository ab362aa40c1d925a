#!/usr/bin/env bash
# Installs the headless package alone into a clean Debian root (debootstrap, minbase) and checks
# that it brings no Qt library, that vantrel-cli reads the demo network there, and that the
# maintainer scripts enable the service on installation, keep its links on removal and remove
# them and its state folder on purge. Needs root and Debian's mirror; the base root is made once
# and kept in $VANTREL_ROOT_CACHE (default ~/.cache/vantrel).
# Usage: scripts/check-clean-install.sh VANTREL_CLI_DEB
set -euo pipefail

deb=$(realpath "${1:?usage: $0 VANTREL_CLI_DEB}")
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=${VANTREL_MIRROR:-http://deb.debian.org/debian}
cache=${VANTREL_ROOT_CACHE:-$HOME/.cache/vantrel}
base="$cache/debootstrap-$suite-$(dpkg --print-architecture).tar"
fail() {
    echo "check-clean-install: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root (chroot)"

if [ ! -f "$base" ]; then
    echo "== Making a clean $suite root (once; kept in $base)"
    mkdir -p "$cache"
    fresh=$(mktemp -d)
    debootstrap --variant=minbase "$suite" "$fresh" "$mirror" >"$fresh.log" 2>&1 ||
        fail "debootstrap failed: $(tail -5 "$fresh.log")"
    tar -C "$fresh" -cf "$base.part" . && mv "$base.part" "$base"
    rm -rf "$fresh" "$fresh.log"
fi

root=$(mktemp -d)
cleanup() {
    umount "$root/proc" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
tar -C "$root" -xf "$base"
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
wants=/etc/systemd/system/multi-user.target.wants/vantrel-monitor.service

echo "== Installing $(basename "$deb") alone"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends \
    "/tmp/$(basename "$deb")" >/dev/null
qt=$(in_root dpkg-query -W -f '${Package}\n' | grep -iE 'qt6|qcustomplot' || true)
[ -z "$qt" ] || fail "installing the headless package brought Qt: $qt"
[ -L "$root$wants" ] || fail "the installation did not enable the service"

echo "== vantrel-cli read on the demo network"
in_root vantrel-cli --data-dir /tmp/try --adapter DS9097U --port 1 \
    --target sim:/usr/share/vantrel/demo/network.json read | tee "$root/tmp/read.txt"
[ "$(grep -c "°C" "$root/tmp/read.txt")" -ge 4 ] || fail "the read showed no readings"

echo "== Removing keeps the links and data, purging removes them"
mkdir -p "$root/var/lib/private/vantrel"
echo data >"$root/var/lib/private/vantrel/Vantrel.INI"
ln -s private/vantrel "$root/var/lib/vantrel"
in_root dpkg -r vantrel-cli >/dev/null
[ -L "$root$wants" ] || fail "removing the package removed the service's link"
[ -f "$root/var/lib/private/vantrel/Vantrel.INI" ] || fail "removing the package removed the service's data"
in_root dpkg -P vantrel-cli >/dev/null
[ ! -e "$root$wants" ] && [ ! -L "$root$wants" ] || fail "purging the package left $wants"
[ ! -e "$root/etc/systemd/system/vantrel-monitor.service" ] || fail "purging the package left a mask"
[ ! -e "$root/var/lib/private/vantrel" ] && [ ! -L "$root/var/lib/vantrel" ] ||
    fail "purging the package left the service's state folder"
echo "== The headless package installs, works and goes cleanly in a clean root"
