#!/usr/bin/env bash
# Starts the window program on the shipped demo network: four thermometers and a switch behind a
# simulated DS9097U on COM1, monitoring at once, one reading a second, every sensor on the chart.
# Usage: scripts/run-demo.sh BUILD_DIR [vantrel options...]
# The demo works in BUILD_DIR/demo-data, made from demo/ on first use; the user's own data folder
# is never touched. Without a display (CI, or no DISPLAY/WAYLAND_DISPLAY) the program runs
# off-screen for a few seconds and the command-line front end shows the readings instead.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: $0 BUILD_DIR [vantrel options...]}
shift
gui="$build/vantrel"
cli="$build/src/cli/vantrel-cli"
data="$build/demo-data"

for program in "$gui" "$cli"; do
    if [ ! -x "$program" ]; then
        echo "run-demo: $program is missing: build first" >&2
        exit 1
    fi
done

# A demo folder made by an earlier version of this script (no start at launch) is set up anew.
if [ ! -f "$data/Vantrel.INI" ] || ! grep -q "StartupStart" "$data/Vantrel.INI"; then
    mkdir -p "$data"
    rm -f "$data/temp_lst.dat"
    cp -r "$here/demo" "$data/"
    # DS9097U on COM1, served by the simulated demo network; one conversion for all sensors;
    # a reading every second; monitoring starts with the program.
    printf '%s\r\n' '[General]' 'PortNum=1' 'PortType=5' \
        '[Measurement]' 'IntervalT=1' 'TempFormat=0' 'OverDrive=1' 'HighRes=1' 'TConvert=750' \
        '[Chart]' 'Bottom Axis Ticks=60' \
        '[Startup]' 'StartupStart=1' \
        '[Ports]' 'COM1=sim:demo/network.json' > "$data/Vantrel.INI"
fi

if [ ! -s "$data/temp_lst.dat" ]; then
    echo "== Searching the demo network (data folder $data)"
    "$cli" --data-dir "$data" search
    # Put every sensor on the chart: settings word 1 (the chart series) of each 92-byte record
    # becomes -1, "charted, series not yet made".
    size=$(stat -c %s "$data/temp_lst.dat")
    for ((i = 0; i < size / 92; i++)); do
        printf '\xff\xff\xff\xff' | dd of="$data/temp_lst.dat" bs=1 seek=$((i * 92 + 20)) \
            conv=notrunc status=none
    done
fi

if [ "${CI:-}" = "true" ] || { [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
    echo "== No display: running the program off-screen for 8 seconds"
    QT_QPA_PLATFORM=offscreen "$gui" --data-dir "$data" --quit-after 8 "$@"
    echo "== Readings now"
    "$cli" --data-dir "$data" read
    echo "== Data logs written: $(ls "$data/LOG" 2>/dev/null | tr '\n' ' ')"
    exit 0
fi

echo "== Starting Vantrel on the demo network (data folder $data)"
exec "$gui" --data-dir "$data" "$@"
