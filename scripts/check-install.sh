#!/usr/bin/env bash
# Checks what an installation of BUILD_DIR holds and that the installed programs work: installs
# into a staging folder (DESTDIR, prefix /usr, as the package does), runs the installed programs
# on fresh data folders, then builds the Debian packages and checks their contents and
# dependencies. Uses the build as it is; builds nothing.
# Usage: scripts/check-install.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

fail() {
    echo "check-install: $*" >&2
    exit 1
}
# Every path of the list must be in the listing on standard input.
expect_paths() { # WHAT PATH...
    local what=$1 listing
    shift
    listing=$(cat)
    for path in "$@"; do
        grep -qxF "$path" <<<"$listing" || fail "$what lacks $path"
    done
}

echo "== Installing into a staging folder"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
(cd "$stage" && find . -mindepth 1 | sed 's|^\.||') | expect_paths "the installation" \
    /usr/bin/vantrel /usr/bin/vantrel-cli /usr/bin/vantrel-sim \
    /usr/share/applications/org.vantrel.Vantrel.desktop /usr/share/metainfo/org.vantrel.Vantrel.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/vantrel.svg /usr/share/icons/hicolor/48x48/apps/vantrel.png \
    /usr/share/man/man1/vantrel.1.gz /usr/share/man/man1/vantrel-cli.1.gz /usr/share/man/man1/vantrel-sim.1.gz \
    /usr/share/vantrel/demo/network.json /usr/share/vantrel/Lang/English.lng /usr/share/vantrel/Sound/alarmH.wav \
    /usr/share/vantrel/Help/en/index.html /usr/share/vantrel/Help/img/en/main.png /usr/share/vantrel/Help/img/ru/main.png \
    /usr/lib/systemd/system/vantrel-monitor.service /usr/lib/systemd/user/vantrel-monitor.service \
    /usr/share/doc/vantrel/examples/60-vantrel.rules /usr/share/doc/vantrel/examples/vantrel-ds2490.conf

# The installed programs run as a user would run them: a home of their own, no display.
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" XDG_DATA_HOME= \
        XDG_CONFIG_HOME= XDG_DATA_DIRS=/nonexistent "$@"
}
mkdir -p "$work/home"

echo "== The installed programs' versions and help, without a display"
for program in vantrel vantrel-cli vantrel-sim; do
    out=$(run "$stage/usr/bin/$program" --version)
    [ "$out" = "$program $version" ] || fail "$program --version says '$out', not '$program $version'"
    run "$stage/usr/bin/$program" --help | grep -q -- "--help" || fail "$program --help shows no options"
done
grep -q "ExecStart=/usr/bin/vantrel-cli " "$stage/usr/lib/systemd/system/vantrel-monitor.service" ||
    fail "the service does not run the installed vantrel-cli"

echo "== A read on the installed demo network, in a fresh data folder"
run "$stage/usr/bin/vantrel-cli" --adapter DS9097U --port 1 --target "sim:$stage/usr/share/vantrel/demo/network.json" read |
    tee "$work/read.txt"
data="$work/home/.local/share/vantrel"
[ "$(grep -c "°C" "$work/read.txt")" -ge 4 ] || fail "the read showed no readings"
[ -f "$data/demo/network.json" ] && [ -f "$data/Lang/English.lng" ] && [ -f "$data/Sound/alarmH.wav" ] ||
    fail "the data folder was not filled from the installed files"

echo "== The window program from its desktop entry's command, off-screen for a few seconds"
exec_line=$(sed -n 's/^Exec=//p' "$stage/usr/share/applications/org.vantrel.Vantrel.desktop")
[ "$exec_line" = /usr/bin/vantrel ] || fail "the desktop entry runs '$exec_line'"
# The data folder gets settings that put the installed demo network on COM1 (a DS9097U) and its
# sensors in the list; its languages and sounds go, for the window program to bring them back.
printf '%s\r\n' '[General]' 'PortNum=1' 'PortType=5' '[Ports]' 'COM1=sim:demo/network.json' \
    >"$data/Vantrel.INI"
run "$stage/usr/bin/vantrel-cli" search >/dev/null
rm -rf "$data/Lang" "$data/Sound"
run QT_QPA_PLATFORM=offscreen timeout -k 5 60 "$stage$exec_line" --quit-after 3 ||
    fail "the window program did not end by itself (status $?)"
grep -q "StartupWin" "$data/Vantrel.INI" || fail "the window program saved no settings in its data folder"
ls "$data"/Lang/*.lng "$data"/Sound/*.wav >/dev/null || fail "the window program's data folder lacks languages or sounds"

if command -v systemd-analyze >/dev/null 2>&1; then
    echo "== The system service unit, running the staged vantrel-cli"
    mkdir -p "$work/units"
    sed "s|/usr/bin/|$stage/usr/bin/|" "$stage/usr/lib/systemd/system/vantrel-monitor.service" \
        >"$work/units/vantrel-monitor.service"
    systemd-analyze verify --man=no "$work/units/vantrel-monitor.service"
fi

echo "== The Debian packages"
rm -f "$build"/vantrel*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$build/vantrel_${version}_$(dpkg --print-architecture).deb"
sim_deb="$build/vantrel-sim_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] && [ -f "$sim_deb" ] || fail "cpack made no $deb and $sim_deb"
dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\.||; s|/$||' | expect_paths "$deb" \
    /usr/bin/vantrel /usr/bin/vantrel-cli /usr/share/applications/org.vantrel.Vantrel.desktop \
    /usr/share/icons/hicolor/scalable/apps/vantrel.svg /usr/share/metainfo/org.vantrel.Vantrel.metainfo.xml \
    /usr/share/man/man1/vantrel.1.gz /usr/share/man/man1/vantrel-cli.1.gz \
    /usr/share/vantrel/demo/network.json /usr/share/vantrel/Help/img/en/main.png \
    /usr/lib/systemd/system/vantrel-monitor.service
dpkg-deb --contents "$sim_deb" | awk '{ print $6 }' | sed 's|^\.||' | expect_paths "$sim_deb" \
    /usr/bin/vantrel-sim /usr/share/man/man1/vantrel-sim.1.gz
if dpkg-deb --contents "$deb" | grep -q "vantrel-sim"; then fail "$deb holds vantrel-sim"; fi
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libqt6widgets6 libqcustomplot libusb-1.0-0 libmosquitto1 \
    libmicrohttpd12 qt6-qpa-plugins; do
    grep -q "$lib" <<<"$depends" || fail "$deb does not depend on $lib"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb has the wrong version"
echo "== Installation checks passed: $deb, $sim_deb"
