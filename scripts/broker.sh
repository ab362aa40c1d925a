# start_broker CONFIG_LINES...: starts mosquitto on the given configuration lines (written to
# $work/mosquitto.conf) and returns once it listens; sets broker_pid. The caller kills it.
# Sourced by the checks that need a broker.
start_broker() {
    local line=
    # Started by root, mosquitto would switch to its own user, who cannot read $work.
    printf '%s\n' "user $(id -un)" "persistence false" "log_dest stderr" "log_type information" \
        "$@" >"$work/mosquitto.conf"
    exec 4< <(exec mosquitto -c "$work/mosquitto.conf" 2>&1)
    broker_pid=$!
    # It says "running" once it listens; its log is read to the end so that it never blocks.
    until [[ $line == *" running" ]]; do
        read -r line <&4 || { echo "mosquitto did not start" >&2; return 1; }
    done
    cat <&4 >/dev/null &
    exec 4<&-
}

# free_port: a loopback port nobody listens on.
free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 40000))
        (: <"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
    done
    echo "$port"
}
