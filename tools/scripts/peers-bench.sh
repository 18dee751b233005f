#!/usr/bin/env bash
# Times open plug-ins that do single jobs of Orvel Brask (Debian's LSP, x42, ZAM and Calf LV2
# plug-ins) against Orvel Brask in the matching single-function state, side by side in one run
# on one pinned core, and prints one table: job, peer, the peer's real-time factor, our state,
# its factor, and the ratio ours / peer (above 1: ours is faster).
#
# Both sides are measured the same way: CPU time of the calling thread inside the process call
# only (LV2 run(), VST3 process through our host's `perf` command), flush-to-zero set, an
# untimed warm-up, then the song looped through separate left and right buffers. Each round
# times every peer and every state once, taking turns, and the table shows the median over the
# rounds with its minimum and maximum. Figures move with the machine's load: compare within
# one run only. This script is never part of the tests or CI.
#
# The song is generated (tools/lv2time/BenchSignalMain.cpp): 30 s of a drum, bass, pad and
# arpeggio pattern at 120 BPM, at -14 LUFS and about -0.1 dBTP, so limiters and compressors
# act on it as on a mastered track. Before timing, each side renders the song once and the
# script checks that the output is more than a plain gain of the input; a warning names any
# side that does not change the signal.
#
# Settings through the environment: ORVEL_BUILD_DIR (default build/), PEERS_CORE (the core to
# pin to, default the last one), PEERS_BLOCKS (default "512 64"), PEERS_SECONDS (timed audio
# seconds per run, default 20), PEERS_WARMUP (default 2), PEERS_ROUNDS (default 3),
# PEERS_JOBS (build jobs, default 3), PEERS_ONLY (a regular expression on the job names).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${ORVEL_BUILD_DIR:-$root/build}"
core="${PEERS_CORE:-$(($(nproc) - 1))}"
blocks="${PEERS_BLOCKS:-512 64}"
seconds="${PEERS_SECONDS:-20}"
warmup="${PEERS_WARMUP:-2}"
rounds="${PEERS_ROUNDS:-3}"
jobs="${PEERS_JOBS:-3}"
only="${PEERS_ONLY:-.}"
work="$build/peers-bench"

#==============================================================================
# The peers and the tools that host them.
packages=(lsp-plugins-lv2 x42-plugins zam-plugins calf-plugins lilv-utils liblilv-dev libebur128-dev)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The test command's configuration (build-config.sh), keeping the folder's tests and benchmarks.
# shellcheck source=build-config.sh
source "$root/tools/scripts/build-config.sh"
if [ ! -f "$build/CMakeCache.txt" ] || ! grep -q "ORVEL_LILV_FOUND:INTERNAL=1" "$build/CMakeCache.txt"; then
    orvel_configure "$root" "$build" -DORVEL_BUILD_TESTS="$(orvel_configured "$build" ORVEL_BUILD_TESTS)" \
        -DORVEL_BUILD_BENCH="$(orvel_configured "$build" ORVEL_BUILD_BENCH)" >/dev/null
fi
cmake --build "$build" -j"$jobs" --target orvel_host OrvelBrask_VST3 orvel_lv2time orvel_bench_signal >/dev/null

host="$build/tools/orvel_host"
lv2time="$build/tools/lv2time/orvel_lv2time"
signal="$build/tools/lv2time/orvel_bench_signal"
bundle=$(find "$build" -name "Orvel Brask.vst3" -type d -path "*VST3*" | head -n 1)
if [ -z "$bundle" ]; then
    echo "no built Orvel Brask.vst3 under $build" >&2
    exit 1
fi

mkdir -p "$work"
song="$work/song.wav"
if [ ! -f "$song" ] || [ "$signal" -nt "$song" ]; then
    "$signal" song "$song" 30 >/dev/null
fi

#==============================================================================
# The peers' settings (port symbol=value, defaults otherwise).
LSP=http://lsp-plug.in/plugins/lv2
CALF=http://calf.sourceforge.net/plugins
declare -A peer peerName

peq21="--plugin $LSP/para_equalizer_x32_stereo"
eqHz=(20 29 41 60 86 123 177 255 367 527 759 1100 1600 2300 3200 4700 6700 8100 9700 14000 20000)
for i in "${!eqHz[@]}"; do
    gain=0.891
    [ $((i % 2)) -eq 1 ] && gain=1.122
    peq21+=" ft_$i=1 f_$i=${eqHz[$i]} g_$i=$gain q_$i=1"
done
peqFft="--plugin $LSP/para_equalizer_x16_stereo mode=2"
for i in 0 2 4 6 8 10 12 14; do peqFft+=" ft_$i=1 g_$i=1.122 q_$i=1"; done
lspMb="--plugin $LSP/mb_compressor_stereo cbe_5=1"
for i in 0 1 2 3 4 5 6 7; do lspMb+=" cr_$i=3 al_$i=0.0316"; done
calfMb="--plugin $CALF/MultibandCompressor"
for i in 0 1 2 3; do calfMb+=" bypass$i=0 threshold$i=0.0316"; done
lspComp="--plugin $LSP/compressor_stereo al=0.0316"
zamComp="--plugin urn:zamaudio:ZamCompX2 thr=-30"
lspLimiter4="--plugin $LSP/limiter_stereo g_in=1.778 th=0.891 ovs=15"

peer[dplTp]="--plugin http://gareus.org/oss/lv2/dpl#stereo gain=5 threshold=-1 truepeak=1"
peerName[dplTp]="x42 dpl, true peak"
peer[lspLimiter4]="$lspLimiter4"
peerName[lspLimiter4]="LSP Limiter x4"
peer[lspLimiter]="--plugin $LSP/limiter_stereo g_in=1.778 th=0.891"
peerName[lspLimiter]="LSP Limiter"
peer[dpl]="--plugin http://gareus.org/oss/lv2/dpl#stereo gain=5 threshold=-1 truepeak=0"
peerName[dpl]="x42 dpl"
peer[zamMb]="--plugin urn:zamaudio:ZaMultiCompX2 toggle1=1 toggle2=1 toggle3=1 thr1=-30 thr2=-30 thr3=-30"
peerName[zamMb]="ZaMultiCompX2"
peer[calfMb]="$calfMb"
peerName[calfMb]="Calf MB Compressor"
peer[lspMb]="$lspMb"
peerName[lspMb]="LSP MB Compressor"
peer[lspComp]="$lspComp"
peerName[lspComp]="LSP Compressor"
peer[zamComp]="$zamComp"
peerName[zamComp]="ZamCompX2"
peer[peq21]="$peq21"
peerName[peq21]="LSP Para EQ x32, 21 bells"
peer[calfReverb]="--plugin $CALF/Reverb"
peerName[calfReverb]="Calf Reverb"
peer[peqFft]="$peqFft"
peerName[peqFft]="LSP Para EQ x16, FFT"
peer[chain]="$peq21 $lspMb $lspComp $zamComp --plugin $CALF/Reverb $peqFft $lspLimiter4"
peerName[chain]="the 7 peers in series"

#==============================================================================
# Our states: the plug-in at its defaults plus one module or stage. Switches and choices take
# normalised values (--param), the rest plain values (--param-text).
declare -A ours oursName

alternatingEq=""
for b in $(seq 0 20); do
    gain=-1
    [ $((b % 2)) -eq 1 ] && gain=1
    alternatingEq+=" --param-text directEq$b=$gain"
done

# Fennic Wide Cinematic (presetIndex 0.5, the VIBE preset with the most entries) at full amount, an Analog EQ
# knob, and every family of the band processor on every band.
busy="--param presetIndex=0.5 --param-text vibeAmount=1 --param-text aeqKnob5=0.5"
for b in $(seq 0 20); do
    busy+=" --param-text directEq$b=1 --param-text directEqMid$b=1.5 --param-text directEqSide$b=-1.5"
    busy+=" --param-text directComp$b=6 --param-text directWide$b=0.5 --param-text directHaas$b=0.3"
    busy+=" --param directHaasPump$b=1 --param-text directRev$b=0.3 --param-text directTran$b=0.3"
    busy+=" --param-text directSat$b=0.3 --param-text directFill$b=0.2"
done

airAll="--param airEnabled=1 --param-text airCutDepth=-9 --param airCascade=1 --param airAdaptDepth=1"
airAll+=" --param airAdaptQ=1 --param-text airFill=40 --param-text airExciter=80 --param airHr=1"
airAll+=" --param-text airDxAmount=60 --param airDxMs=1 --param-text airHumanize=50"
airAll+=" --param-text airDrContour=100 --param-text airDrAir=100 --param-text airDrDenoise=100"
airAll+=" --param-text airDrNeutral=100 --param-text airDrResynth=100 --param-text airDrMakeup=200"
airAll+=" --param airDrHq=1 --param airDrMs=1"

clean="--param maxEnabled=1 --param maxMode=1"
modules=""
for m in matchEnabled resEnabled mbEnabled tgEnabled gvEnabled nyEnabled glueEnabled crushEnabled msEnabled \
    punchCompEnabled revVerbEnabled sweepEnabled; do
    modules+=" --param $m=1"
done

ours[defaults]=""
oursName[defaults]="defaults"
ours[air]="--param airEnabled=1"
oursName[air]="AIR at defaults"
ours[clean]="$clean"
oursName[clean]="maximizer CLEAN (true peak)"
ours[multi]="--param mbEnabled=1"
oursName[multi]="MULTI"
ours[comp]="--param punchCompEnabled=1"
oursName[comp]="COMP"
ours[glue]="--param glueEnabled=1"
oursName[glue]="GLUE"
ours[eq21]="$alternatingEq"
oursName[eq21]="band EQ, 21 bands +-1 dB"
ours[verb]="--param gvEnabled=1"
oursName[verb]="VERB"
ours[spectral]="--param-text vibeAmount=1"
oursName[spectral]="spectral stage (VIBE 100 %)"
ours[trans]="--param tgEnabled=1"
oursName[trans]="TRANS"
ours[everything]="$modules $airAll $busy $clean --param maxMbMode=1 --param-text maxMultiband=100 --param-text maxDirt=6"
oursName[everything]="everything on"

# job | peer (- for none) | our state
rows=(
    "true-peak limiter|dplTp|clean"
    "true-peak limiter|lspLimiter4|clean"
    "limiter, no oversampling (ours: no such setting)|lspLimiter|clean"
    "limiter, no oversampling (ours: no such setting)|dpl|clean"
    "multiband compressor|zamMb|multi"
    "multiband compressor|calfMb|multi"
    "multiband compressor|lspMb|multi"
    "single-band compressor|lspComp|comp"
    "single-band compressor|zamComp|comp"
    "single-band compressor|lspComp|glue"
    "single-band compressor|zamComp|glue"
    "21-band parametric EQ|peq21|eq21"
    "reverb|calfReverb|verb"
    "STFT processing|peqFft|spectral"
    "STFT processing|peqFft|trans"
    "everything on|chain|everything"
    "defaults|-|defaults"
    "AIR at defaults|-|air"
)

selected=()
for row in "${rows[@]}"; do
    if [[ "${row%%|*}" =~ $only ]]; then selected+=("$row"); fi
done
peerIds=$(printf '%s\n' "${selected[@]}" | cut -d'|' -f2 | grep -v '^-$' | awk '!seen[$0]++' || true)
ourIds=$(printf '%s\n' "${selected[@]}" | cut -d'|' -f3 | awk '!seen[$0]++')

# The factor of the median run, from either tool's JSON.
factorOf() { grep -o '"factor": *[0-9.eE+-]*' | head -n 1 | sed 's/.*: *//'; }

#==============================================================================
# Does each side change the signal? Rendered once, latency removed, compared with the song.
set -f # the settings hold no file names: no globbing in the unquoted expansions below
echo "Checking that each side changes the song (residual beyond a plain gain, dB):"
warnings=()
check() { # side id label residual-json
    local residual
    residual=$(sed -n 's/.*"residualDb":\([-0-9.]*\).*/\1/p' <<<"$4")
    printf '  %-8s %-55s %8s dB\n' "$1" "$3" "${residual:-?}"
    if [ -z "$residual" ] || awk -v r="$residual" 'BEGIN { exit !(r < -60) }'; then
        [ "$2" != defaults ] && warnings+=("$1 $3 does not change the signal (residual ${residual:-unknown} dB)")
    fi
    return 0
}
for id in $peerIds; do
    out="$work/peer-$id.wav"
    if "$lv2time" --in "$song" --render "$out" ${peer[$id]} >/dev/null; then
        check peer "$id" "${peerName[$id]}" "$("$signal" residual "$song" "$out")"
    else
        warnings+=("peer ${peerName[$id]} did not render")
    fi
done
for id in $ourIds; do
    out="$work/ours-$id.wav"
    if "$host" render "$bundle" --in "$song" --out "$out" --compensate ${ours[$id]} >/dev/null; then
        check ours "$id" "${oursName[$id]}" "$("$signal" residual "$song" "$out")"
    else
        warnings+=("ours ${oursName[$id]} did not render")
    fi
done

#==============================================================================
# Timing: every round times each peer and each state once, in turns, on the pinned core.
results="$work/results"
rm -rf "$results"
mkdir -p "$results"
echo "Timing on core $core: blocks $blocks, ${seconds} s after ${warmup} s warm-up, $rounds rounds"
for round in $(seq 1 "$rounds"); do
    for block in $blocks; do
        timed=" "
        for row in "${selected[@]}"; do
            IFS='|' read -r _ peerId ourId <<<"$row"
            if [ "$peerId" != - ] && [[ "$timed" != *" p:$peerId "* ]]; then
                taskset -c "$core" "$lv2time" --in "$song" --block "$block" --seconds "$seconds" --warmup "$warmup" \
                    ${peer[$peerId]} | factorOf >>"$results/peer-$peerId-$block" || true
                timed+="p:$peerId "
            fi
            if [[ "$timed" != *" o:$ourId "* ]]; then
                taskset -c "$core" "$host" perf "$bundle" --in "$song" --block "$block" --seconds "$seconds" \
                    --warmup "$warmup" ${ours[$ourId]} | factorOf >>"$results/ours-$ourId-$block" || true
                timed+="o:$ourId "
            fi
        done
    done
    echo "  round $round of $rounds done"
done
set +f

# "median (min-max)" of a results file, and the median alone.
summary() {
    [ -s "$1" ] || { echo "failed"; return; }
    sort -g "$1" | awk '{ v[NR] = $1 } END { printf "%.1f (%.1f-%.1f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
median() { [ -s "$1" ] && sort -g "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo
printf '%-48s %-26s %-22s %-30s %-22s %s\n' "job" "peer" "peer x real time" "our state" "ours x real time" "ours/peer"
for block in $blocks; do
    echo "--- block $block"
    for row in "${selected[@]}"; do
        IFS='|' read -r job peerId ourId <<<"$row"
        oursFile="$results/ours-$ourId-$block"
        if [ "$peerId" = - ]; then
            peerText="-" peerFigure="-" ratio="-"
        else
            peerFile="$results/peer-$peerId-$block"
            peerText="${peerName[$peerId]}" peerFigure=$(summary "$peerFile")
            ratio=$(awk -v o="$(median "$oursFile")" -v p="$(median "$peerFile")" \
                'BEGIN { if (o > 0 && p > 0) printf "%.2f", o / p; else print "-" }')
        fi
        printf '%-48s %-26s %-22s %-30s %-22s %s\n' "$job" "$peerText" "$peerFigure" "${oursName[$ourId]}" \
            "$(summary "$oursFile")" "$ratio"
    done
done

if [ ${#warnings[@]} -gt 0 ]; then
    echo
    for w in "${warnings[@]}"; do echo "WARNING: $w"; done
fi
