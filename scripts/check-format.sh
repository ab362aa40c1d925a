#!/usr/bin/env bash
# Checks that every C++ source is laid out as .clang-format says; --fix lays them out.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
if [[ "${1:-}" == "--fix" ]]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "These files are not laid out as .clang-format says; run scripts/check-format.sh --fix" >&2
    exit 1
fi
echo "Layout: ${#files[@]} files as .clang-format says"
