#!/usr/bin/env bash
# Pictures of the plug-in's window as a host shows it, for a person to look at after a change
# to the editor. Each shot runs our host's editor command in a fresh sandbox home (the user's
# own settings are never read or written) with the editor's snapshot variables, and keeps two
# PNGs: <name>.png, grabbed from the X server (the window as the screen shows it, at its scale),
# and <name>-plugin.png, the picture the plug-in writes of itself (always at 1320 x 450), where
# it writes one. Without DISPLAY it starts its own Xvfb at 2560 x 1440 x 24 (with-xvfb.sh).
# Usage: ui-snapshots.sh [output folder]   (default: <build>/ui-snapshots; ORVEL_BUILD_DIR: the build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${ORVEL_BUILD_DIR:-$root/build}"
host="$build/tools/orvel_host"
bundle="$build/OrvelBrask_artefacts/Release/VST3/Orvel Brask.vst3"
out="${1:-$build/ui-snapshots}"
limit=60 # seconds any one step may take on a loaded machine before the shot counts as failed

for needed in "$host" "$bundle"; do
    [ -e "$needed" ] || { echo "missing $needed: build orvel_host and OrvelBrask_VST3 first" >&2; exit 1; }
done
command -v xdotool >/dev/null || { echo "xdotool is missing: tools/scripts/deps.sh build test installs it" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Without a display, the whole script runs again on an Xvfb of its own.
if [ -z "${DISPLAY:-}" ]; then
    exec "$root/tools/scripts/with-xvfb.sh" "$0" "$@"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Reads the host's lines until one matches the pattern; fails after $limit seconds of silence.
await() { # <pattern>
    local line
    while IFS= read -r -t "$limit" line <&"${HOST[0]}"; do
        case "$line" in
            $1) reply=$line; return 0 ;;
        esac
    done
    echo "no \"$1\" from the host" >&2
    return 1
}

failed=()
# For the next shot only: more options of the host's editor command (such as --param), and a
# command run with the sandbox home as its argument before the host starts.
host_options=()
prepare_home=:
# shot <name> <uiScale or -> <click: none|zoom> [VARIABLE=value ...] [--host-option value ...]
# The variables go to the plug-in's environment, the options to the host's editor command (audio
# played while the window shows, parameters set before it opens).
shot() {
    local name=$1 scale=$2 click=$3
    shift 3
    local variables=() options=()
    while [ $# -gt 0 ]; do
        case "$1" in
            --*) options+=("$1" "$2"); shift 2 ;;
            *) variables+=("$1"); shift ;;
        esac
    done
    local home="$scratch/home-$name" picture="$out/$name.png" own="$out/$name-plugin.png"
    mkdir -p "$home/.config/OrvelBrask" "$home/Documents"
    "$prepare_home" "$home"
    if [ "$scale" != - ]; then
        printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="uiScale" val="%s"/>\n</PROPERTIES>\n' \
            "$scale" >"$home/.config/OrvelBrask/OrvelBrask.settings"
    fi
    rm -f "$picture" "$own"

    coproc HOST { env HOME="$home" XDG_CONFIG_HOME="$home/.config" ORVEL_UI_SNAPSHOT="$own" "${variables[@]}" \
        "$host" editor "$bundle" --stdin "${options[@]}" "${host_options[@]}" 2>"$scratch/$name.err"; }
    host_options=()
    prepare_home=:
    local ok=1 size=""
    await "ready" || ok=0
    if [ $ok = 1 ] && [ "$click" = zoom ]; then
        # The zoom button at the bottom left, in the window's pixels at the scale it opened at.
        local factor=1
        [ "$scale" != - ] && factor=$scale
        xdotool mousemove "$(awk "BEGIN { printf \"%d\", 22 * $factor }")" \
            "$(awk "BEGIN { printf \"%d\", 433 * $factor }")" click 1
        await "size *" && size=${reply#size } || ok=0
    fi
    # The plug-in's own picture comes 1.5 s after its window opened; a plug-in that writes none
    # delays the shot by ten seconds only.
    for _ in $(seq 1 100); do
        [ $ok = 1 ] && [ ! -s "$own" ] || break
        sleep 0.1
    done
    if [ $ok = 1 ]; then
        echo "grab $picture" >&"${HOST[1]}"
        await "grabbed *" || ok=0
    fi
    echo quit >&"${HOST[1]}" 2>/dev/null || true
    wait "$HOST_PID" || ok=0
    if [ $ok = 1 ]; then
        local also=" (the plug-in wrote no picture of its own)"
        [ -s "$own" ] && also=" and $own"
        echo "$name: $picture${size:+ (after the click: $size)}$also"
    else
        echo "$name: FAILED" >&2
        cat "$scratch/$name.err" >&2
        failed+=("$name")
    fi
}

shot default - none
shot vibe-0.8-fakedyn - none ORVEL_UI_SNAPSHOT_VIBE=0.8 ORVEL_UI_SNAPSHOT_FAKEDYN=1
shot preset-3 - none ORVEL_UI_SNAPSHOT_PRESET=3
shot band-shift-low-1-high+1 - none ORVEL_UI_SNAPSHOT_SHIFTLOW=-1 ORVEL_UI_SNAPSHOT_SHIFTHIGH=1
shot ui-scale-1.5 1.5 none
shot zoom-clicked - zoom
shot aeq-capture - none ORVEL_UI_SNAPSHOT_AEQCAPTURE=1

# A user Analog EQ preset (listed last, so at the top of the parameter's range) with knobs turned
# both ways and the RICH model lit.
user_aeq_preset() { # <home>
    mkdir -p "$1/.config/OrvelBrask/AeqPresets"
    printf '{\r\n  "bands": {}\r\n}\r\n' >"$1/.config/OrvelBrask/AeqPresets/Snapshot Preset.json"
}
prepare_home=user_aeq_preset
host_options=(--param aeqPresetIndex=1 --param aeqKnob1=0.85 --param aeqKnob4=0.2 --param aeqKnob6=1
    --param aeqKnob9=0 --param aeqShift6=0.8 --param aeqQ9=0.25 --param-text eqModel=RICH)
shot aeq-user-preset-rich - none

# The processors page: each page by number, each page by its LAB switch, and GLUE's meter with
# loud noise playing through a switched-on GLUE (threshold -30 dB: parameters are given normalised).
for page in 0 9 10 11 12 13; do
    shot "page-$page" - none ORVEL_UI_SNAPSHOT_PAGE=$page
done
for lab in MATCH GLUE TAPE MULTI TRANS VERB MS NY; do
    shot "lab-$lab" - none "ORVEL_UI_SNAPSHOT_LAB$lab=1"
done
shot glue-loud - none ORVEL_UI_SNAPSHOT_LABGLUE=1 --signal noise:-3 --param glueEnabled=1 --param glueThreshold=0.4

# The strip in the order a saved state holds: GLUE first, MATCH in GLUE's place. The new order has
# as many characters as the default one, so the state's length field stays right.
mkdir -p "$scratch/home-state"
HOME="$scratch/home-state" XDG_CONFIG_HOME="$scratch/home-state/.config" "$host" state "$bundle" --save "$scratch/reordered.bin" >/dev/null
LC_ALL=C sed -i 's/chainOrder="0,1,2,8,3,4,7,9,5,6,/chainOrder="6,1,2,8,3,4,7,9,5,0,/' "$scratch/reordered.bin"
shot strip-reordered - none --state-in "$scratch/reordered.bin"

# graph pages
# Each graph page with learned curves, a REFERENCE with a codec cliff and noise playing so that
# the meters move; then the LEARN overlay of a state with nothing learned. The learned state is a
# framework state blob ("VC2!", the XML's length, the XML) of just the learned attributes.
learned_state() { # <blob file>
    local xml="$scratch/learned.xml"
    awk 'BEGIN {
        for (i = 0; i < 480; i++) {
            f = 20 * 1000 ^ (i / 479)
            trend = -18 - 3.5 * log(f / 100) / log(2)
            peak = 9 * exp(-((log(f / 2400) / log(2)) * 6) ^ 2) + 6 * exp(-((log(f / 180) / log(2)) * 5) ^ 2)
            s = s (i ? "," : "") sprintf("%.3f", trend + peak + 2 * sin(i * 0.7))
            t = t (i ? "," : "") sprintf("%.3f", trend)
            d = d (i ? "," : "") sprintf("%.3f", trend - 9 - 0.01 * i)
            r = r (i ? "," : "") sprintf("%.3f", -16 - 3 * log(f / 100) / log(2))
        }
        printf "<PARAMETERS resSpectrumDb=\"%s\" resTrendDb=\"%s\" resSideTrendDb=\"%s\"", s, t, d
        printf " matchRefJson=\"{&quot;matchProfile&quot;: 1, &quot;name&quot;: &quot;Reference&quot;, &quot;topHz&quot;: 16400, &quot;curveDb&quot;: [%s]}\"/>", r
    }' >"$xml"
    local size
    size=$(($(wc -c <"$xml") + 1))
    { printf 'VC2!'
      printf "\\$(printf %03o $((size & 255)))\\$(printf %03o $(((size >> 8) & 255)))"
      printf "\\$(printf %03o $(((size >> 16) & 255)))\\$(printf %03o $(((size >> 24) & 255)))"
      cat "$xml"
      printf '\0'; } >"$1"
}
learned_state "$scratch/learned.bin"
for page in 0 1 2 3 4 5 6 7 8; do
    shot "graph-$page" - none ORVEL_UI_SNAPSHOT_PAGE=$page --state-in "$scratch/learned.bin" --signal noise:-6 \
        --param-text matchProfile=REFERENCE --param matchMs=1 --param resOn0=1 --param resOn3=1 --param resDynamic=1 \
        --param glueEnabled=1 --param glueThreshold=0.4 --param tgEnabled=1 --param nyEnabled=1 --param mbEnabled=1 \
        --param msEnabled=1 --param msWidthLimit=0.8 --param msVerb2=0.6 --param crushEnabled=1 --param gvEnabled=1
done
shot graph-learn-overlay - none ORVEL_UI_SNAPSHOT_PAGE=0

# module pages
# COMP, SWEEP and MAX switched on with loud noise playing, so the history, the read-outs and the
# trim bars move; REVERSE on with a kick every 0.5 s, so the LED and the playhead move. COMP's
# threshold at its lowest and MAX's multiband stage at full (parameters given normalised).
kicks_wav() { # <file>: 10 s of 48 kHz stereo 16-bit, a 0.1 s burst of 60 Hz square every 0.5 s
    local half_up half_down
    le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
    half_up=$(printf '\x20\x4e\x20\x4e%.0s' $(seq 400))   # 400 frames at +20000
    half_down=$(printf '\xe0\xb1\xe0\xb1%.0s' $(seq 400)) # 400 frames at -20000
    {
        printf "RIFF$(le32 $((36 + 1920000)))WAVEfmt $(le32 16)\x01\x00\x02\x00$(le32 48000)$(le32 192000)\x04\x00\x10\x00data$(le32 1920000)"
        for _ in $(seq 20); do
            for _ in $(seq 6); do printf '%s%s' "$half_up" "$half_down"; done
            head -c $((19200 * 4)) /dev/zero
        done
    } >"$1"
}
kicks_wav "$scratch/kicks.wav"
shot module-comp-loud - none ORVEL_UI_SNAPSHOT_PAGE=9 --signal noise:-3 --param punchCompEnabled=1 --param alphaThresh=0
shot module-reverse-kicks - none ORVEL_UI_SNAPSHOT_PAGE=10 --in "$scratch/kicks.wav" --param revVerbEnabled=1
shot module-sweep-loud - none ORVEL_UI_SNAPSHOT_PAGE=12 --signal noise:-3 --param sweepEnabled=1
shot module-max-loud - none ORVEL_UI_SNAPSHOT_PAGE=13 --signal noise:-3 --param maxEnabled=1 --param maxMultiband=1
# The DE-ESSER (340 x 230) and PUNCH FILTER (544 x 350) panels are never shown in the window: the
# unit tests draw each alone and write it here.
if [ -x "$build/tests/orvel_tests" ]; then
    ORVEL_PANEL_PICTURES="$out" "$build/tests/orvel_tests" --gtest_filter='HiddenPanelPictures.*' >"$scratch/panels.log" 2>&1 \
        && echo "module-deesser.png, module-punch-filter.png: $out" \
        || { cat "$scratch/panels.log" >&2; failed+=(hidden-panels); }
else
    echo "hidden panels: build orvel_tests to draw the DE-ESSER and PUNCH FILTER panels" >&2
    failed+=(hidden-panels)
fi

# band-processor window
# The off-screen window content the editor's snapshot poses 200 ms after its own picture:
# <name>.png (1280 x 376, 424 in HAAS) and, with BPROCVALUES, <name>.png.txt. One per module with
# the test pattern and a hover preview on band 10's upper half, plus the Haas keys of bands 1 and 3.
bproc_shot() { # <name> [VARIABLE=value ...] [--host-option value ...]
    local name=$1
    shift
    local variables=() options=()
    while [ $# -gt 0 ]; do
        case "$1" in
            --*) options+=("$1" "$2"); shift 2 ;;
            *) variables+=("$1"); shift ;;
        esac
    done
    local home="$scratch/home-$name" picture="$out/$name.png" ok=1
    mkdir -p "$home/.config/OrvelBrask" "$home/Documents"
    rm -f "$picture" "$picture.txt"
    coproc HOST { env HOME="$home" XDG_CONFIG_HOME="$home/.config" ORVEL_UI_SNAPSHOT="$scratch/$name-editor.png" \
        ORVEL_UI_SNAPSHOT_BPROC="$picture" "${variables[@]}" "$host" editor "$bundle" --stdin "${options[@]}" \
        2>"$scratch/$name.err"; }
    await "ready" || ok=0
    for _ in $(seq 1 100); do
        [ $ok = 1 ] && [ ! -s "$picture" ] || break
        sleep 0.1
    done
    [ -s "$picture" ] || ok=0
    echo quit >&"${HOST[1]}" 2>/dev/null || true
    wait "$HOST_PID" || ok=0
    if [ $ok = 1 ]; then
        echo "$name: $picture$([ -s "$picture.txt" ] && echo " and $picture.txt")"
    else
        echo "$name: FAILED" >&2
        cat "$scratch/$name.err" >&2
        failed+=("$name")
    fi
}
bproc_hover=$(( (10 * (1244 - 120) / 21 + 10 * 6) + 26 )),80
for module in EQ EQ_MID EQ_SIDE COMP WIDE HAAS FILL TRAN REV SAT; do
    bproc_shot "bproc-$module" ORVEL_UI_SNAPSHOT_BPROCUIMODE=$module ORVEL_UI_SNAPSHOT_BPROCVALUES=1 \
        ORVEL_UI_SNAPSHOT_BPROCHOVER=$bproc_hover --signal noise:-12
done
bproc_shot bproc-haas-keys ORVEL_UI_SNAPSHOT_BPROCUIMODE=HAAS ORVEL_UI_SNAPSHOT_HAASBANDS=5

# AIR page
# Each sub-tab with AIR on and noise playing, so the ring memory and the de-ringer and de-exciter
# read-outs move; then FRAMES while a song file from a saved state is being analysed (40 s: read
# within the 1.5 s before the picture, analysed for longer).
for tab in 0 1 2 3 4 5 6; do
    shot "air-tab-$tab" - none ORVEL_UI_SNAPSHOT_PAGE=11 ORVEL_UI_SNAPSHOT_AIRTAB=$tab --signal noise:-6 --param airEnabled=1
done
noise_wav() { # <file> <seconds>: 48 kHz stereo 16-bit white noise
    local bytes=$(($2 * 192000))
    le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
    { printf "RIFF$(le32 $((36 + bytes)))WAVEfmt $(le32 16)\x01\x00\x02\x00$(le32 48000)$(le32 192000)\x04\x00\x10\x00data$(le32 $bytes)"
      head -c "$bytes" /dev/urandom; } >"$1"
}
noise_wav "$scratch/long-song.wav" 40
song_state() { # <blob file> <song file>: a framework state blob holding only the song's path
    local xml="$scratch/song.xml" size
    printf '<PARAMETERS airFramesFile="%s"/>' "$2" >"$xml"
    size=$(($(wc -c <"$xml") + 1))
    { printf 'VC2!'
      printf "\\$(printf %03o $((size & 255)))\\$(printf %03o $(((size >> 8) & 255)))"
      printf "\\$(printf %03o $(((size >> 16) & 255)))\\$(printf %03o $(((size >> 24) & 255)))"
      cat "$xml"
      printf '\0'; } >"$1"
}
song_state "$scratch/song.bin" "$scratch/long-song.wav"
shot air-frames-analysing - none ORVEL_UI_SNAPSHOT_PAGE=11 ORVEL_UI_SNAPSHOT_AIRTAB=6 --state-in "$scratch/song.bin" \
    --param airEnabled=1

if [ ${#failed[@]} -gt 0 ]; then
    echo "failed shots: ${failed[*]}" >&2
    exit 1
fi
