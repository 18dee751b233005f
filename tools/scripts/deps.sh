#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config ccache
    juce-modules-source juce-tools   # JUCE 7 and every -dev library its modules use
    libflac-dev libfftw3-dev         # FLAC decoding and the FFTW engine behind juce::dsp::FFT
    libgtest-dev libbenchmark-dev
    libebur128-dev                   # the reference loudness meter the tests compare against
    lame                             # MP3 song fixtures for the song-analysis tests
    ardour                           # a real third-party host for the end-to-end tests
    xvfb xauth                       # an X display for the editor tests
    clang libclang-rt-14-dev         # the sanitizer and fuzzing builds
    locales                          # a locale with "," as decimal mark for the value-text test
)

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

# German number formatting ("," as decimal mark), compiled only when missing.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
