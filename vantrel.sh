#!/usr/bin/env bash
# Vantrel's build, run and test entry point.
#   ./vantrel.sh run [ARGS...]   install what is missing, build, start the program (demo network by default)
#   ./vantrel.sh test            install what is missing, build, run every test (plus a clang build of
#                                the core with sanitizers), after checking the layout of the sources
#   ./vantrel.sh build           install what is missing and build only
#   ./vantrel.sh bench           build and run the benchmarks
#   ./vantrel.sh package [--arch arm64|armhf]
#                                build the Debian packages (build/vantrel-cli_VERSION_ARCH.deb,
#                                vantrel_..., vantrel-sim_...); with --arch the headless ones,
#                                cross-built in build-ARCH (see scripts/cross-check.sh)
#   ./vantrel.sh fuzz [SECONDS]  build the fuzz targets with clang and fuzz each for SECONDS (60)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$here/build"
jobs=$(nproc 2>/dev/null || echo 2)

packages=(cmake ninja-build g++ pkg-config ccache
          qt6-base-dev qt6-multimedia-dev qt6-svg-dev libqcustomplot-dev
          libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libusb-1.0-0-dev
          fonts-dejavu-core xvfb xauth)
# Qt's own dialogs (file, print, colour) in the interface language.
packages+=(qt6-translations-l10n)
# The clang build of the core with sanitizers, and fuzzing with libFuzzer.
packages+=(clang libclang-rt-14-dev)
# The layout of the sources.
packages+=(clang-format)
# Installing and packaging: manual pages, checks of the desktop files, Debian package tools, the
# package checker, a clean Debian root to install the headless package into, the examples' JSON.
packages+=(scdoc desktop-file-utils appstream dpkg-dev lintian debootstrap jq curl bash-completion)
# MQTT and the HTTP server (metrics and dashboard), and the broker, promtool and openssl their
# tests run (the MQTT service test scrapes with cpp-httplib's client).
packages+=(libmosquitto-dev libmicrohttpd-dev libcpp-httplib-dev mosquitto mosquitto-clients prometheus openssl)
# The browser the dashboard's test drives.
packages+=(chromium)
# The dashboard's login (password hashes through crypt(3)) and its HTTPS (GnuTLS, which the HTTP
# library speaks TLS through).
packages+=(libcrypt-dev libgnutls28-dev)
# Other 1-Wire programs that the tests run against the adapter emulator.
packages+=(owserver ow-shell digitemp)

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
        echo "== The layout of the sources"
        "$here/scripts/check-format.sh"
        configure_and_build "$build" -DVANTREL_WERROR=ON
        (cd "$build" && ctest --output-on-failure --timeout 600 -j "$jobs")
        echo "== The installed program and the Debian packages"
        "$here/scripts/check-install.sh" "$build"
        # The second compiler and the sanitizers in one build: clang's warnings are errors too.
        echo "== Core built with clang, tests again under AddressSanitizer and UndefinedBehaviorSanitizer"
        configure_and_build "$here/build-clang" -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_WERROR=ON \
            -DVANTREL_SANITIZE=ON -DVANTREL_GUI=OFF
        (cd "$here/build-clang" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
            ctest --output-on-failure --timeout 600 -j "$jobs" -L core)
        ;;
    bench)
        install_missing
        configure_and_build "$here/build-bench" -DCMAKE_BUILD_TYPE=Release -DVANTREL_BENCH=ON -DVANTREL_TESTS=OFF
        for b in "$here"/build-bench/bench/*/bench_*; do [ -x "$b" ] && "$b"; done
        ;;
    package)
        if [ "${1:-}" = --arch ]; then
            arch=${2:?usage: $0 package --arch arm64|armhf}
            case "$arch" in
                arm64) toolchain=aarch64-linux-gnu ;;
                armhf) toolchain=arm-linux-gnueabihf ;;
                *) echo "usage: $0 package --arch arm64|armhf" >&2; exit 2 ;;
            esac
            dir="$here/build-$arch"
            configure_and_build "$dir" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/$toolchain.cmake" \
                -DVANTREL_GUI=OFF
            rm -f "$dir"/vantrel*.deb
            # dpkg-shlibdeps looks up the target's libraries.
            (cd "$dir" && DEB_HOST_ARCH=$arch cpack -G DEB)
        else
            install_missing
            configure_and_build "$build"
            rm -f "$build"/vantrel*.deb
            (cd "$build" && cpack -G DEB)
        fi
        ;;
    fuzz)
        install_missing
        seconds=${1:-60}
        fuzz="$here/build-fuzz"
        cmake -S "$here" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_FUZZ=ON -DVANTREL_GUI=OFF >/dev/null
        # Only the fuzz targets: the rest of the tree is tested by the test command.
        targets=()
        for corpus in "$here"/tests/fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
        cmake --build "$fuzz" -j "$jobs" --target "${targets[@]}"
        # New inputs go to a scratch folder; the committed corpus only gains what a person adds.
        # The seeds the program writes at build time start the binary formats.
        for name in "${targets[@]}"; do
            scratch="$fuzz/corpus/$name"
            mkdir -p "$scratch"
            seeds=()
            [ -d "$fuzz/tests/fuzz/seeds/$name" ] && seeds=("$fuzz/tests/fuzz/seeds/$name")
            echo "== $name for ${seconds}s"
            "$fuzz/tests/fuzz/$name" -max_total_time="$seconds" -artifact_prefix="$fuzz/$name-" \
                "$scratch" "$here/tests/fuzz/corpus/$name" "${seeds[@]}"
        done
        ;;
    *)
        echo "usage: $0 run|test|build|bench|package|fuzz [ARGS...]" >&2
        exit 2
        ;;
esac
