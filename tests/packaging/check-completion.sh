#!/usr/bin/env bash
# The bash completion of vantrel-cli offers the commands and options its --help shows, and the
# values of the options that take a fixed set; the zsh completion beside it parses (where zsh is).
# Usage: check-completion.sh VANTREL_CLI COMPLETION_FILE
set -uo pipefail
program=$1
completion=$2
[ -f /usr/share/bash-completion/bash_completion ] || { echo "bash-completion is not installed"; exit 77; }
# shellcheck source=/dev/null
. /usr/share/bash-completion/bash_completion
# shellcheck source=/dev/null
. "$completion"
failed=0

complete_line() { # WORDS... (the last one is completed)
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _vantrel_cli vantrel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() { # EXPECTED WORDS...
    local expected=$1 got
    shift
    got=$(complete_line "$@")
    if [ "$got" != "$expected" ]; then
        echo "completing '$*': got '$got', expected '$expected'"
        failed=1
    fi
}

help=$(env -u DISPLAY "$program" --help)
commands=$(sed -n '/^Commands:/,/^$/p' <<<"$help" | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' | sort -u | tr '\n' ' ' | sed 's/ $//')
options=$(sed -n '/^Options:/,/^$/p' <<<"$help" | grep -oE -- '--[a-z-]+' | grep -vx -- '--root' | sort -u | tr '\n' ' ' | sed 's/ $//')

expect "$commands" vantrel-cli ''
expect "$options" vantrel-cli --data-dir /tmp -
expect "DS1410E DS1490 DS9097E DS9097U W1" vantrel-cli --adapter ''
expect "DS9097E DS9097U" vantrel-cli --adapter DS9
expect "C F K" vantrel-cli --scale ''
expect "dump export stats" vantrel-cli log ''
expect "csv html txt" vantrel-cli log export x.log --format ''
expect "off on state" vantrel-cli switch Boiler ''
expect "read replace" vantrel-cli --port 2 re
expect "--reset" vantrel-cli health --re
zsh_completion="$(dirname "$completion")/_vantrel-cli"
if command -v zsh >/dev/null && ! zsh -n "$zsh_completion"; then
    echo "$zsh_completion does not parse"
    failed=1
fi
exit $failed
