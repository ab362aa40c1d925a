#!/usr/bin/env bash
# The monitoring examples are valid: the Prometheus configuration and its alert rules pass
# promtool, every PromQL expression of the Grafana dashboard parses (checked as recording rules,
# the dashboard's board variable standing in a label matcher), and a mosquitto broker on the
# example configuration and ACL lets each user publish what it should and nothing else.
# Usage: check-examples.sh EXAMPLES_DIR
set -euo pipefail
examples=$1
for tool in promtool jq; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
broker_pid=
cleanup() {
    [ -n "$broker_pid" ] && kill "$broker_pid" 2>/dev/null && wait "$broker_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

promtool check config "$examples/prometheus.yml"
promtool check rules "$examples/vantrel-alerts.yml"

jq -e '.panels | length > 0' "$examples/grafana-dashboard.json" >/dev/null
jq '{groups: [{name: "dashboard", rules: [[.. | .expr? // empty] | to_entries[] |
        {record: "dashboard:expression_\(.key)", expr: .value}]}]}' \
    "$examples/grafana-dashboard.json" >"$work/dashboard-rules.json"
count=$(jq '.groups[0].rules | length' "$work/dashboard-rules.json")
[ "$count" -ge 10 ] || { echo "the dashboard has only $count expressions"; exit 1; }
promtool check rules "$work/dashboard-rules.json"

# Every metric the examples use is one the program serves (a misspelt name parses but shows
# nothing).
known='vantrel_temperature_celsius vantrel_sensor_alarm vantrel_sensor_high_limit_celsius
vantrel_sensor_low_limit_celsius vantrel_sensor_reads_total vantrel_sensor_read_failures_total
vantrel_cycle_duration_seconds vantrel_cycles_total vantrel_monitor_state vantrel_mqtt_connected
vantrel_mqtt_messages_sent_total vantrel_mqtt_messages_dropped_total vantrel_mqtt_messages_queued
vantrel_build_info vantrel_sensor_last_success_timestamp_seconds vantrel_adapter_up
vantrel_last_cycle_timestamp_seconds'
for metric in $(cat "$examples/vantrel-alerts.yml" "$work/dashboard-rules.json" | grep -oE 'vantrel_[a-z_]+' | sort -u); do
    grep -qw "$metric" <<<"$known" || { echo "unknown metric $metric"; exit 1; }
done
echo "$count dashboard expressions and the alert rules check out"

command -v mosquitto >/dev/null || { echo "mosquitto is not installed"; exit 77; }
# shellcheck source=../../scripts/broker.sh
. "$(dirname "$0")/../../scripts/broker.sh"
touch "$work/passwd"
chmod 600 "$work/passwd"
mosquitto_passwd -b "$work/passwd" vantrel board-secret
mosquitto_passwd -b "$work/passwd" homeassistant ha-secret
port=$(free_port)
mapfile -t config < <(sed -e "s|^listener 1883$|listener $port 127.0.0.1|" \
    -e "s|/etc/mosquitto/passwd|$work/passwd|" -e "s|/etc/mosquitto/vantrel.acl|$examples/vantrel-mosquitto.acl|" \
    "$examples/mosquitto-vantrel.conf" | grep -v '^#')
start_broker "${config[@]}"
failed=0
# A refused publication shows as "Not authorized" in the broker's MQTT 5 acknowledgement.
while read -r user password topic allowed; do
    said=$(mosquitto_pub -p "$port" -u "$user" -P "$password" -V mqttv5 -q 1 -t "$topic" -m x 2>&1 || true)
    refused=no
    grep -q "Not authorized" <<<"$said" && refused=yes
    if [ "$refused" = "$allowed" ]; then
        echo "$user publishing to $topic: allowed $allowed, refused $refused"
        failed=1
    fi
done <<'CASES'
vantrel board-secret vantrel/boiler-room/sensor/790000035D3BA228 yes
vantrel board-secret vantrel/boiler-room/status yes
vantrel board-secret homeassistant/sensor/vantrel/790000035D3BA228/config yes
vantrel board-secret vantrel/boiler-room/switch/5A000000A5000110/set no
vantrel board-secret vantrel/boiler-room/monitor/set no
homeassistant ha-secret vantrel/boiler-room/switch/5A000000A5000110/set yes
homeassistant ha-secret vantrel/boiler-room/monitor/set yes
homeassistant ha-secret vantrel/boiler-room/sensor/790000035D3BA228 no
nobody wrong vantrel/boiler-room/sensor/790000035D3BA228 no
CASES
[ "$failed" -eq 0 ] && echo "the broker's ACL allows and refuses as it should"
exit "$failed"
