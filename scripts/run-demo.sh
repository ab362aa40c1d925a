#!/usr/bin/env bash
# Starts the window program on the shipped demo network: four thermometers and a switch behind a
# simulated DS9097U on COM1, monitoring at once, one reading a second, every sensor on the chart.
# The drifting sensor (DS18B20_2, limits 18..30 °C) drives actuators: its high alarm switches the
# demo's DS2405 on, its low alarm clears bit 0 of LPT1 (address 888) in a simulated port memory
# kept in BUILD_DIR/demo-data/ports.txt. The alarm sounds come from Sound/. The web dashboard is
# on, at the address printed below.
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

# A demo folder made by an earlier version of this script (no start at launch, no simulated
# I/O ports, no dashboard) is set up anew.
if [ ! -f "$data/Vantrel.INI" ] || ! grep -q "StartupStart" "$data/Vantrel.INI" ||
    ! grep -q "^IO=" "$data/Vantrel.INI" || ! grep -q "^\[Web\]" "$data/Vantrel.INI"; then
    mkdir -p "$data"
    rm -f "$data/temp_lst.dat" "$data/Sw_lst.dat"
    cp -r "$here/demo" "$data/"
    cp -r "$here/Sound" "$data/"
    cp -r "$here/Lang" "$data/"
    # DS9097U on COM1, served by the simulated demo network; one conversion for all sensors;
    # a reading every second; monitoring starts with the program.
    printf '%s\r\n' '[General]' 'PortNum=1' 'PortType=5' \
        '[Measurement]' 'IntervalT=1' 'TempFormat=0' 'OverDrive=1' 'HighRes=1' 'TConvert=750' \
        '[Chart]' 'Bottom Axis Ticks=60' \
        '[Startup]' 'StartupStart=1' \
        '[Ports]' 'COM1=sim:demo/network.json' 'IO=sim:ports.txt' \
        '[Metrics]' 'Listen=127.0.0.1:9671' '[Web]' 'Enabled=1' > "$data/Vantrel.INI"
fi
[ -d "$data/Sound" ] || cp -r "$here/Sound" "$data/"
# A language file shipped after the demo folder was made is added; the ones there stay as they are.
mkdir -p "$data/Lang"
for lang_file in "$here"/Lang/*.lng; do
    [ -e "$data/Lang/${lang_file##*/}" ] || cp "$lang_file" "$data/Lang/"
done

# Writes a little-endian 32-bit VALUE at byte OFFSET of FILE.
put_word() { # FILE OFFSET VALUE
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 & 255)) $(($3 >> 8 & 255)) \
        $(($3 >> 16 & 255)) $(($3 >> 24 & 255)))" |
        dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

if [ ! -s "$data/temp_lst.dat" ]; then
    echo "== Searching the demo network (data folder $data)"
    "$cli" --data-dir "$data" search
    # Put every sensor on the chart: settings word 1 (the chart series) of each 92-byte record
    # becomes -1, "charted, series not yet made".
    size=$(stat -c %s "$data/temp_lst.dat")
    for ((i = 0; i < size / 92; i++)); do
        put_word "$data/temp_lst.dat" $((i * 92 + 20)) -1
    done
    # The drifting sensor is the one with the limits 18..30 °C. Settings words start at byte 16
    # of a record: the switch's word 0 names the sensor (1-based) whose high alarm it serves, the
    # sensor's word 10 is its low-alarm action, address x 1000 + bit.
    drift=$("$cli" --data-dir "$data" --json read |
        awk '/"name"/ { n++ } /"tl": 18/ { print n; exit }')
    if [ -n "$drift" ] && [ -s "$data/Sw_lst.dat" ]; then
        put_word "$data/Sw_lst.dat" 16 "$drift"
        put_word "$data/temp_lst.dat" $(((drift - 1) * 92 + 16 + 40)) $((888 * 1000 + 0))
    fi
fi

# The dashboard's address, as the settings give it.
if grep -q "^Enabled=1" <(sed -n '/^\[Web\]/,/^\[/p' "$data/Vantrel.INI"); then
    listen=$(sed -n '/^\[Metrics\]/,/^\[/s/^Listen=\([^ ,\r]*\).*/\1/p' "$data/Vantrel.INI")
    echo "== Dashboard: http://${listen:-127.0.0.1:9671}/"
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
