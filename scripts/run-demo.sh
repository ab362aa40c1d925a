#!/usr/bin/env bash
# Runs the program's main job on the shipped demo network: finds the devices, then reads every
# sensor a few times. Usage: scripts/run-demo.sh BUILD_DIR [vantrel-cli options...]
# The demo works in BUILD_DIR/demo-data, made from demo/ on first use; the user's own data folder
# is never touched.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: $0 BUILD_DIR [vantrel-cli options...]}
shift
cli="$build/src/cli/vantrel-cli"
data="$build/demo-data"

if [ ! -x "$cli" ]; then
    echo "run-demo: $cli is missing: build first" >&2
    exit 1
fi

if [ ! -f "$data/Vantrel.INI" ]; then
    mkdir -p "$data"
    cp -r "$here/demo" "$data/"
    # DS9097U on COM1, served by the simulated demo network; one conversion for all sensors;
    # I/O port bits in a simulated port memory.
    printf '%s\r\n' '[General]' 'PortNum=1' 'PortType=5' \
        '[Measurement]' 'TempFormat=0' 'OverDrive=1' 'HighRes=1' 'TConvert=750' \
        '[Ports]' 'COM1=sim:demo/network.json' 'IO=sim:ports.txt' > "$data/Vantrel.INI"
fi

echo "== Searching the demo network (data folder $data)"
"$cli" --data-dir "$data" "$@" search
for round in 1 2 3; do
    sleep 3
    echo
    echo "== Reading, round $round"
    "$cli" --data-dir "$data" "$@" read
done
