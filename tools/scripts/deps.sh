#!/usr/bin/env bash
# Installs the Debian packages of the given sets, only those that are missing:
#   build  what building the plug-in and our host needs (install.sh)
#   test   what the tests, the benchmarks and the sanitizer jobs need on top (test.sh: both sets)
# Usage: deps.sh build [test]
set -euo pipefail

build_packages=(
    cmake g++ ninja-build pkg-config
    juce-modules-source juce-tools   # JUCE 7 and every -dev library its modules use
    libflac-dev libfftw3-dev         # FLAC decoding and the FFTW engine behind juce::dsp::FFT
    fonts-dejavu-core fonts-open-sans fonts-liberation2   # where resources/fonts/ comes from; the font tests
)
test_packages=(
    libgtest-dev libbenchmark-dev
    libebur128-dev                   # the reference loudness meter the tests compare against
    lame                             # MP3 song fixtures for the song-analysis tests
    ardour                           # a real third-party host for the end-to-end tests
    xvfb xauth                       # an X display for the editor tests
    xdotool                          # clicks into the plug-in's window (editor tests, ui-snapshots.sh)
    x11-utils                        # xwininfo: window geometry for the Ardour GUI test
    clang libclang-rt-14-dev         # the sanitizer and fuzzing builds
    clang-format                     # the formatting check
    locales                          # a locale with "," as decimal mark for the value-text test
)

if [ $# -eq 0 ]; then
    echo "usage: $0 build [test]" >&2
    exit 2
fi
packages=()
with_tests=0
for set in "$@"; do
    case "$set" in
        build) packages+=("${build_packages[@]}") ;;
        test) packages+=("${test_packages[@]}"); with_tests=1 ;;
        *) echo "unknown package set: $set (build or test)" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# German number formatting ("," as decimal mark) for the tests, compiled only when missing.
if [ $with_tests = 1 ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
