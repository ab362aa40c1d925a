#!/usr/bin/env bash
# Runs a checking tool of the desktop (desktop-file-validate, appstreamcli, ...) when it is
# installed; exits 77, which the test registers as skipped, when it is not.
# Usage: check-tool.sh TOOL ARGS...
tool=$1
if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: skipped"
    exit 77
fi
exec "$@"
