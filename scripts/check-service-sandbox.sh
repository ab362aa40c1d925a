#!/usr/bin/env bash
# Runs the monitor service under the address families its system unit allows (a seccomp filter,
# as systemd sets one up): on the demo network, with MQTT to a local mosquitto and the metrics
# endpoint on, both must be reachable; without the Internet families, neither is.
# Usage: scripts/check-service-sandbox.sh VANTREL_CLI RESTRICT_FAMILIES UNIT_FILE DEMO_NETWORK
set -euo pipefail

cli=$1 restrict=$2 unit=$3 network=$4
work=$(mktemp -d)
broker_pid=
cleanup() {
    [ -n "$broker_pid" ] && kill "$broker_pid" 2>/dev/null && wait "$broker_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "check-service-sandbox: $*" >&2
    exit 1
}

# shellcheck source=broker.sh
. "$(dirname "$0")/broker.sh"

families=$(sed -n 's/^RestrictAddressFamilies=//p' "$unit" | tr ' ' ',')
[ -n "$families" ] || fail "$unit restricts no address families"
echo "The unit's address families: $families"

mqtt_port=$(free_port)
start_broker "listener $mqtt_port 127.0.0.1" "allow_anonymous true"

# Runs the service with FAMILIES (topic prefix vantrel/NAME) for two cycles, scrapes the metrics
# endpoint, ends the service with SIGTERM. Leaves the scrape in $work/metrics-NAME and the
# service's errors in $work/errors-NAME.
run_service() { # NAME FAMILIES
    local name=$1 families=$2 data="$work/data-$1" metrics_port line
    metrics_port=$(free_port)
    mkdir "$data"
    printf '%s\r\n' '[General]' 'PortNum=1' 'PortType=5' '[Measurement]' 'IntervalT=1' \
        '[Ports]' "COM1=sim:$network" '[MQTT]' 'Enabled=1' 'Host=127.0.0.1' "Port=$mqtt_port" \
        "TopicPrefix=vantrel/$name" 'QoS=1' '[Metrics]' 'Enabled=1' "Listen=127.0.0.1:$metrics_port" \
        >"$data/Vantrel.INI"
    "$cli" --data-dir "$data" search >/dev/null
    exec 5< <(exec "$restrict" "$families" "$cli" --data-dir "$data" monitor --verbose 2>"$work/errors-$name")
    local pid=$!
    # --verbose adds a line per cycle, with its readings, to the state changes.
    local cycles=0
    while [ "$cycles" -lt 2 ]; do
        read -r -t 60 line <&5 || fail "the service under $families finished no cycle: $(cat "$work/errors-$name")"
        case $line in *°C*) cycles=$((cycles + 1)); echo "cycle $cycles under $families: $line" ;; esac
    done
    curl -sf --max-time 10 "http://127.0.0.1:$metrics_port/metrics" >"$work/metrics-$name" || true
    kill -TERM "$pid"
    cat <&5 >/dev/null
    exec 5<&-
    wait "$pid" || fail "the service under $families did not end cleanly on SIGTERM: $(cat "$work/errors-$name")"
}

echo "== The service under its unit's address families"
run_service allowed "$families"
grep -q '^vantrel_temperature_celsius{' "$work/metrics-allowed" ||
    fail "the metrics endpoint served no temperatures under $families"
mosquitto_sub -h 127.0.0.1 -p "$mqtt_port" -t "vantrel/allowed/sensor/+" -C 1 -W 10 >"$work/mqtt" ||
    fail "the broker holds no reading published under $families"
grep -q '"celsius"' "$work/mqtt" || fail "the published reading has no temperature: $(cat "$work/mqtt")"

echo "== The service without the Internet families: MQTT and metrics are refused"
run_service blocked AF_UNIX,AF_NETLINK
[ ! -s "$work/metrics-blocked" ] || fail "the metrics endpoint answered without AF_INET"
grep -q "HTTP" "$work/errors-blocked" || fail "the service did not report its refused HTTP server: $(cat "$work/errors-blocked")"
if mosquitto_sub -h 127.0.0.1 -p "$mqtt_port" -t "vantrel/blocked/#" -C 1 -W 2 >/dev/null 2>&1; then
    fail "a reading reached the broker without AF_INET"
fi
echo "== The service works under its unit's address families"
