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
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
