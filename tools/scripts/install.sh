#!/usr/bin/env bash
# Builds the plug-in in Release, installs the bundle into ~/.vst3 and shows what a VST3
# host reads from it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${ORVEL_BUILD_DIR:-$root/build}"

"$root/tools/scripts/deps.sh" build
# The test command's configuration (build-config.sh), so that it reuses what this builds; the
# tests and benchmarks stay as the folder has them (off in a new one: they need the test packages).
# shellcheck source=build-config.sh
source "$root/tools/scripts/build-config.sh"
orvel_configure "$root" "$build" -DORVEL_BUILD_TESTS="$(orvel_configured "$build" ORVEL_BUILD_TESTS)" \
    -DORVEL_BUILD_BENCH="$(orvel_configured "$build" ORVEL_BUILD_BENCH)"
cmake --build "$build" -j"${ORVEL_JOBS:-$(nproc)}" --target OrvelBrask_VST3 orvel_host

bundle="$build/OrvelBrask_artefacts/Release/VST3/Orvel Brask.vst3"
mkdir -p "$HOME/.vst3"
staging="$HOME/.vst3/.Orvel Brask.vst3.new"
rm -rf "$staging"
cp -r "$bundle" "$staging"
rm -rf "$HOME/.vst3/Orvel Brask.vst3"
mv "$staging" "$HOME/.vst3/Orvel Brask.vst3"
echo "Installed: $HOME/.vst3/Orvel Brask.vst3"

"$build/tools/orvel_host" summary "$HOME/.vst3/Orvel Brask.vst3" --rate 48000
