#!/usr/bin/env bash
# Builds the plug-in in Release, installs the bundle into ~/.vst3 and shows what a VST3
# host reads from it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${ORVEL_BUILD_DIR:-$root/build}"

"$root/tools/scripts/deps.sh" build
export CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_TESTS=OFF -DORVEL_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target OrvelBrask_VST3 orvel_host

bundle="$build/OrvelBrask_artefacts/Release/VST3/Orvel Brask.vst3"
mkdir -p "$HOME/.vst3"
staging="$HOME/.vst3/.Orvel Brask.vst3.new"
rm -rf "$staging"
cp -r "$bundle" "$staging"
rm -rf "$HOME/.vst3/Orvel Brask.vst3"
mv "$staging" "$HOME/.vst3/Orvel Brask.vst3"
echo "Installed: $HOME/.vst3/Orvel Brask.vst3"

"$build/tools/orvel_host" summary "$HOME/.vst3/Orvel Brask.vst3" --rate 48000
