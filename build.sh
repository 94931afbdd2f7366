#!/usr/bin/env bash
# Installs what Quillon needs from Debian's archive (only what is missing),
# builds it into build/, then either starts it or runs every test.
#
#   ./build.sh run     install, build, start Quillon (build/Quillon/quillon)
#   ./build.sh test    install, build, run all tests; then cross-build the
#                      logic for Windows into build-win/ and run its tests
#                      under Wine (QUILLON_WINDOWS=0 leaves that part out)
#   ./build.sh package install, build, make build/package/quillon_<version>_amd64.deb
#                      and check it (lintian, desktop-file-validate, appstreamcli)
set -euo pipefail
cd "$(dirname "$0")"

mode="${1:-run}"
shift || true

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-svg-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    ffmpeg
    # the tests' private message bus (the desktop notification), and an X
    # display of their own for the preview's picture (Xvfb)
    dbus-daemon xvfb xauth
    fonts-dejavu-core
    # The preview's media service. Building and the tests need the two -dev
    # packages, plugins-base (playbin, type finding, conversion), plugins-good
    # (AVI, MP4/MOV and other demuxers, the automatic audio output),
    # plugins-bad (the MPEG program-stream demuxer of .mpg, .mpeg and .vob),
    # plugins-ugly (the ASF demuxer of .wmv and .asf) and libav (the
    # decoders); playing on a desktop needs as well the X video sinks
    # (gstreamer1.0-x) and a sound output (gstreamer1.0-alsa here;
    # PulseAudio/PipeWire is reached through plugins-good).
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
    gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly
    gstreamer1.0-x gstreamer1.0-alsa
    # quillon-cli's tests on a real Slurm: the tests start their own munged,
    # slurmctld and slurmd in a temporary folder
    slurm-wlm munge
    # The Windows side of the tests: the logic cross-built with mingw-w64,
    # GoogleTest from its sources for that target, run under Wine.
    mingw-w64 wine64 googletest
)

if [ "$mode" = package ]; then
    # the package's library dependencies (dpkg-shlibdeps) and its checks
    packages+=(dpkg-dev lintian desktop-file-utils appstream
               gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ "${#missing[@]}" -gt 0 ]; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

case "$mode" in
    run)
        exec build/Quillon/quillon "$@"
        ;;
    test)
        status=0
        (cd build && ctest --output-on-failure --timeout 600 -j "$jobs" "$@") || status=$?
        if [ "${QUILLON_WINDOWS:-1}" != 0 ]; then
            # Only the logic without windows and its tests (no Qt for Windows
            # here); Wine runs headless in a prefix inside build-win/.
            cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
                -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUILLON_CORE_ONLY=ON
            cmake --build build-win -j "$jobs"
            (cd build-win && ctest --output-on-failure --timeout 600 -j "$jobs" "$@") || status=$?
        fi
        exit "$status"
        ;;
    package)
        (cd build && cpack --config CPackConfig.cmake)
        deb="$(ls -t build/package/quillon_*_amd64.deb | head -n 1)"
        echo "Checking $deb"
        desktop-file-validate packaging/quillon.desktop
        appstreamcli validate --no-net packaging/org.quillon.Quillon.metainfo.xml
        # errors fail the build; warnings are shown
        lintian --fail-on error "$deb"
        echo "Package: $deb"
        ;;
    *)
        echo "usage: $0 run|test|package" >&2
        exit 2
        ;;
esac
