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
    /usr/share/doc/vantrel/examples/60-vantrel.rules /usr/share/doc/vantrel/examples/vantrel-ds2490.conf \
    /usr/share/doc/vantrel/examples/grafana-dashboard.json /usr/share/doc/vantrel/examples/vantrel-alerts.yml \
    /usr/share/bash-completion/completions/vantrel-cli /usr/share/zsh/vendor-completions/_vantrel-cli \
    /usr/share/doc/vantrel-cli/copyright /usr/share/doc/vantrel-cli/changelog.gz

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
run "$stage/usr/bin/vantrel-cli" -h | grep -q -- "--help" || fail "vantrel-cli -h shows no options"
changelog_version=$(dpkg-parsechangelog -l "$(dirname "$0")/../packaging/debian/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
    fail "the packages' change log is at version $changelog_version, the project at $version"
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
    # The sandbox stays tight (systemd's exposure score, 0 to 10, at most 3.0) while it lets MQTT
    # and the metrics endpoint through.
    exposure=$(systemd-analyze security --offline=true --threshold=30 --no-pager \
        "$work/units/vantrel-monitor.service" 2>&1) || fail "the system unit's exposure is above 3.0: $exposure"
    tail -1 <<<"$exposure"
fi

echo "== The Debian packages"
rm -f "$build"/vantrel*.deb
(cd "$build" && cpack -G DEB >/dev/null)
arch=$(dpkg --print-architecture)
cli_deb="$build/vantrel-cli_${version}_$arch.deb"
gui_deb="$build/vantrel_${version}_$arch.deb"
sim_deb="$build/vantrel-sim_${version}_$arch.deb"
for deb in "$cli_deb" "$gui_deb" "$sim_deb"; do
    [ -f "$deb" ] || fail "cpack made no $deb"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb has the wrong version"
done
contents() { dpkg-deb --contents "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\.||'; }
contents "$cli_deb" | expect_paths "$cli_deb" \
    /usr/bin/vantrel-cli /usr/share/man/man1/vantrel-cli.1.gz /usr/lib/systemd/system/vantrel-monitor.service \
    /usr/lib/systemd/user/vantrel-monitor.service /usr/share/vantrel/demo/network.json \
    /usr/share/vantrel/Lang/English.lng /usr/share/vantrel/Sound/alarmH.wav \
    /usr/share/doc/vantrel/examples/60-vantrel.rules /usr/share/doc/vantrel/examples/prometheus.yml \
    /usr/share/bash-completion/completions/vantrel-cli /usr/share/zsh/vendor-completions/_vantrel-cli \
    /usr/share/doc/vantrel-cli/copyright /usr/share/doc/vantrel-cli/changelog.gz
contents "$gui_deb" | expect_paths "$gui_deb" \
    /usr/bin/vantrel /usr/share/applications/org.vantrel.Vantrel.desktop \
    /usr/share/icons/hicolor/scalable/apps/vantrel.svg /usr/share/metainfo/org.vantrel.Vantrel.metainfo.xml \
    /usr/share/man/man1/vantrel.1.gz /usr/share/vantrel/Help/img/en/main.png \
    /usr/share/doc/vantrel/copyright /usr/share/doc/vantrel/changelog.gz
contents "$sim_deb" | expect_paths "$sim_deb" \
    /usr/bin/vantrel-sim /usr/share/man/man1/vantrel-sim.1.gz /usr/share/doc/vantrel-sim/copyright
# No file belongs to two packages (dpkg would refuse to install the second).
shared=$(for deb in "$cli_deb" "$gui_deb" "$sim_deb"; do contents "$deb"; done | sort | uniq -d)
[ -z "$shared" ] || fail "files in more than one package: $shared"

cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
gui_depends=$(dpkg-deb -f "$gui_deb" Depends)
echo "vantrel-cli Depends: $cli_depends"
echo "vantrel Depends: $gui_depends"
for lib in libc6 libstdc++6 libusb-1.0-0 libmosquitto1 libmicrohttpd12 init-system-helpers; do
    grep -q "$lib" <<<"$cli_depends" || fail "$cli_deb does not depend on $lib"
done
if grep -qiE "qt6|qcustomplot" <<<"$cli_depends"; then fail "$cli_deb depends on Qt: $cli_depends"; fi
for dep in "vantrel-cli (= $version)" libqt6widgets6 libqcustomplot qt6-qpa-plugins; do
    grep -qF "$dep" <<<"$gui_depends" || fail "$gui_deb does not depend on $dep"
done
# The headless package's programs load no Qt library, directly or through another library.
mkdir "$work/cli-root"
dpkg-deb -x "$cli_deb" "$work/cli-root"
binaries=0
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = "177ELF" ] || continue
    binaries=$((binaries + 1))
    if ldd "$file" | grep -iE "qt6|qcustomplot"; then fail "${file#"$work/cli-root"} links Qt"; fi
done < <(find "$work/cli-root" -type f -print0)
[ "$binaries" -ge 1 ] || fail "$cli_deb holds no program"
"$(dirname "$0")/check-service-sandbox.sh" "$work/cli-root/usr/bin/vantrel-cli" \
    "$build/tests/packaging/restrict-families" "$work/cli-root/usr/lib/systemd/system/vantrel-monitor.service" \
    "$work/cli-root/usr/share/vantrel/demo/network.json"
# Files under /etc are configuration the administrator may change: dpkg must keep their changes.
for deb in "$cli_deb" "$gui_deb" "$sim_deb"; do
    conffiles=$(dpkg-deb -I "$deb" conffiles 2>/dev/null || true)
    for file in $(contents "$deb" | grep '^/etc/' || true); do
        grep -qxF "$file" <<<"$conffiles" || fail "$deb does not list $file as a configuration file"
    done
done

if command -v lintian >/dev/null 2>&1; then
    echo "== lintian"
    # Neither errors nor warnings; its informational notes (hardening flags, the guide's HTML
    # outside /usr/share/doc, a service without an init.d script) are shown by lintian -I.
    lintian --fail-on error,warning "$cli_deb" "$gui_deb" "$sim_deb" ||
        fail "lintian found errors or warnings"
fi
if [ "$(id -u)" -eq 0 ] && command -v debootstrap >/dev/null 2>&1; then
    "$(dirname "$0")/check-clean-install.sh" "$cli_deb"
else
    echo "== Not installing into a clean root (needs root and debootstrap)"
fi
echo "== Installation checks passed: $cli_deb, $gui_deb, $sim_deb"
