#!/usr/bin/env bash
# The options a manual page documents are the options the program's --help shows, no more and
# no fewer. --help runs without a display.
# Usage: check-man-options.sh PROGRAM MANPAGE.scd
set -euo pipefail
program=$1
page=$2

options() { grep -oE '(^|[^A-Za-z0-9_-])--?[A-Za-z][A-Za-z0-9-]*' | grep -oE -- '--?[A-Za-z][A-Za-z0-9-]*' | sort -u; }

help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help)
diff -u --label "--help of ${program##*/}" --label "${page##*/}" \
    <(options <<<"$help") <(options <"$page")
