#!/usr/bin/env bash
# Renders the user's guide's pictures of the windows anew into Help/img/en and Help/img/ru: the
# program shows each window off-screen on the simulated demo network, in English and in Russian.
# Usage: scripts/make-screenshots.sh BUILD_DIR   (a configured build with the windows)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: $0 BUILD_DIR}
cmake --build "$build" --target vantrel-screenshots
QT_QPA_PLATFORM=offscreen "$build/src/app/vantrel-screenshots" "$here" "$here/Help/img"
ls -l "$here"/Help/img/en "$here"/Help/img/ru
