#!/usr/bin/env bash
# Vantrel's build, run and test entry point.
#   ./vantrel.sh run [ARGS...]   install what is missing, build, start the program (demo network by default)
#   ./vantrel.sh test            install what is missing, build, run every test (plus a sanitizer build)
#   ./vantrel.sh build           install what is missing and build only
#   ./vantrel.sh bench           build and run the benchmarks
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$here/build"
jobs=$(nproc 2>/dev/null || echo 2)

packages=(cmake ninja-build g++ pkg-config ccache
          qt6-base-dev qt6-multimedia-dev qt6-svg-dev libqcustomplot-dev
          libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libusb-1.0-0-dev
          fonts-dejavu-core xvfb xauth
          owserver ow-shell digitemp)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() { # DIR [cmake options...]
    local dir=$1; shift
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

cmd=${1:-run}
[ $# -gt 0 ] && shift
case "$cmd" in
    build)
        install_missing
        configure_and_build "$build"
        ;;
    run)
        install_missing
        configure_and_build "$build"
        exec "$here/scripts/run-demo.sh" "$build" "$@"
        ;;
    test)
        install_missing
        configure_and_build "$build" -DVANTREL_WERROR=ON
        (cd "$build" && ctest --output-on-failure --timeout 600 -j "$jobs")
        echo "== Core tests again under AddressSanitizer and UndefinedBehaviorSanitizer"
        configure_and_build "$here/build-asan" -DVANTREL_WERROR=ON -DVANTREL_SANITIZE=ON -DVANTREL_GUI=OFF
        (cd "$here/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
            ctest --output-on-failure --timeout 600 -j "$jobs" -L core)
        ;;
    bench)
        install_missing
        configure_and_build "$here/build-bench" -DCMAKE_BUILD_TYPE=Release -DVANTREL_BENCH=ON -DVANTREL_TESTS=OFF
        for b in "$here"/build-bench/bench/*/bench_*; do [ -x "$b" ] && "$b"; done
        ;;
    *)
        echo "usage: $0 run|test|build|bench [ARGS...]" >&2
        exit 2
        ;;
esac
