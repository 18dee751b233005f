#!/usr/bin/env bash
# The editor in a real host's own window: Debian's Ardour 7 with its GUI, on an X display without
# a window manager (CTest runs this through tools/scripts/with-xvfb.sh, a 2560 x 1440 screen). A
# session made by Ardour's Lua tool holds a track fed by the dummy backend's sine with the
# plug-in on it; Ardour opens the plug-in's window from its mixer, this script clicks into it from
# outside (xdotool) and photographs it from the X server (orvel_ardour_probe), and reads what
# Ardour saves back through the Lua tool, so no check rests on pixels alone.
#   ArdourGuiTest.sh <bundle.vst3> <orvel_host> <orvel_ardour_probe>
# A failure prints Ardour's log and keeps the last screenshot in ardour-gui-failure/ under the
# working folder. Every wait has a limit; the whole run takes well under 3 minutes.
set -Eeuo pipefail
bundle=$(cd "$1" && pwd)
host=$2
probe=$3
here=$(cd "$(dirname "$0")" && pwd)
kept="$PWD/ardour-gui-failure"
# shellcheck source-path=SCRIPTDIR source=ArdourSandbox.sh
source "$here/ArdourSandbox.sh"
# The GUI starts its engine from the saved setup of the dummy backend, as a user's second start
# does; the first-run wizard and the locked-memory warning stay away.
ardour_sandbox "$bundle" '
    <Option name="try-autostart-engine" value="1"/>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="check-announcements" value="0"/>' '
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device="Sine Wave" input-device="" output-device=""
               sample-rate="48000" buffer-size="512" n-periods="0" input-latency="0" output-latency="0"
               input-channels="0" output-channels="0" active="1" use-buffered-io="0" midi-option="" lru="1"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>'
for tool in xdotool xwininfo ardour; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed (tools/scripts/deps.sh installs it)" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "no X display: run it through tools/scripts/with-xvfb.sh" >&2; exit 1; }
touch "$ardour_config/.a7"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<instant>\n  <no-memory-warning/>\n</instant>\n' > "$ardour_config/instant.xml"
# Ardour reads every installed LV2 plug-in's description at start, tens of seconds on a busy
# machine; none is needed here.
mkdir -p "$work/no-lv2"
export LV2_PATH="$work/no-lv2" ARDOUR_TRY_AUTOSTART_ENGINE=1 VST3_PATH="$HOME/.vst3"

log="$work/ardour.log"
shot="$work/none.png"
ardour_pid=""
fail() {
    echo "FAIL: $*" >&2
    echo "== Ardour's log:" >&2
    cat "$log" >&2 2> /dev/null || true
    mkdir -p "$kept"
    cp "$log" "$kept/ardour.log" 2> /dev/null || true
    if [ -f "$shot" ]; then
        cp "$shot" "$kept/last.png"
        echo "The last screenshot: $kept/last.png" >&2
    fi
    if [ -n "$ardour_pid" ]; then
        kill "$ardour_pid" 2> /dev/null || true
        wait "$ardour_pid" 2> /dev/null || true
    fi
    exit 1
}
ok() { echo "ok: $*"; }
# A command that fails outside a check says where, with Ardour's log, instead of ending silently.
trap 'fail "line $LINENO: \"$BASH_COMMAND\" failed"' ERR

# wait_for <seconds> <what> <command...>: polls the command until it succeeds.
wait_for() {
    local seconds=$1 what=$2
    local limit=$((SECONDS + seconds))
    shift 2
    until "$@" > /dev/null 2>&1; do
        [ "$SECONDS" -lt "$limit" ] || fail "$what within $seconds s"
        sleep 0.2
    done
}

# awk reads every line: head would stop reading after the first and could kill xdotool with
# SIGPIPE while it printed a second window, which pipefail reports as a failure.
window_named() { xdotool search --onlyvisible --name "$1" 2> /dev/null | awk 'NR == 1'; }
has_window() { [ -n "$(window_named "$1")" ]; }
no_window() { ! has_window "$1"; }
# "x y width height" of a window on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /  Width:/ { w = $2 } /  Height:/ { h = $2 } END { print x, y, w, h }'
}
# The screen position of the plug-in's own view inside Ardour's window: the child window of the
# editor's size.
view_at() { # <window> <width> <height>
    xwininfo -tree -id "$1" | awk -v size="$2x$3+" 'index($0, size) { print $NF; exit }' | tr '+' ' '
}
grab() { # <window> <name>
    shot="$work/$2.png"
    "$probe" grab "$1" "$shot" > /dev/null || fail "no picture of window $1"
}
click() { xdotool mousemove --sync "$1" "$2" click 1; }
# The pointer away from every window, so that no tooltip covers what a picture shows.
park_pointer() { xdotool mousemove --sync 2500 1400; }
key_to() { # <window> <keys...>
    local window=$1
    shift
    xdotool windowfocus --sync "$window" key --clearmodifiers "$@"
}

start_ardour() {
    : > "$log"
    ardour "$session/orvel.ardour" >> "$log" 2>&1 &
    ardour_pid=$!
    wait_for 60 "Ardour's window did not appear" has_window '^orvel - Ardour'
    main=$(window_named '^orvel - Ardour')
}
# Saves, then quits through Ardour's own action, and expects status 0.
quit_ardour() {
    key_to "$main" ctrl+s
    sleep 0.5
    key_to "$main" ctrl+q
    local limit=$((SECONDS + 30))
    while kill -0 "$ardour_pid" 2> /dev/null; do
        [ "$SECONDS" -lt "$limit" ] || fail "Ardour did not quit within 30 s"
        sleep 0.2
    done
    local status=0
    wait "$ardour_pid" || status=$?
    ardour_pid=""
    [ "$status" -eq 0 ] || fail "Ardour quit with status $status"
    ok "Ardour quit with status 0"
}

# Ardour 7.3's main window on this screen: its Mix button, and in the mixer the plug-in's entry
# in the track's processor box.
mix_button=(1326 73)
processor_entry=(340 207)
# The mixer shows the plug-in's entry in its dark red.
mixer_shown() {
    "$probe" grab "$main" "$work/main.png" > /dev/null &&
        "$probe" pixel "$work/main.png" $((processor_entry[0] - 40)) "${processor_entry[1]}" |
        awk '{ exit !($1 > 80 && $1 > $2 + 40) }'
}
# The Mix button, clicked again until the mixer shows: the window takes no clicks until the
# session has loaded.
mix_clicked() {
    mixer_shown && return 0
    click "${mix_button[@]}"
    sleep 0.3
    mixer_shown
}
show_mixer() {
    wait_for 30 "Ardour's mixer did not show" mix_clicked
    shot="$work/main.png"
}
open_from_mixer() { xdotool mousemove --sync "${processor_entry[@]}" click --repeat 2 --delay 80 1; }
# Where the editor's controls are, in its own unscaled pixels.
zoom_at=(22 433)
bypass_at=(43 21)
bproc_at=(377 47)
knob=(136 180 148 148)
# A band of the BPROC window's spectrum (band 10 of the EQ page, well above its centre line), in
# that window's pixels.
band_at=(639 130)

close_plugin_window() {
    "$probe" close "$plugin" > /dev/null || fail "cannot ask Ardour's plug-in window to close"
    wait_for 10 "Ardour's plug-in window did not close" no_window 'Orvel Brask'
}
editor_click() { # <x> <y> in the editor's unscaled pixels, at the current scale
    click "$(awk -v x="$1" -v s="$scale" -v o="$view_x" 'BEGIN { printf "%d", o + x * s }')" \
        "$(awk -v y="$2" -v s="$scale" -v o="$view_y" 'BEGIN { printf "%d", o + y * s }')"
}
# plugin_window <width> <height>: waits for the plug-in's window with the editor at that size
# under Ardour's toolbar, and sets plugin, toolbar, view_x and view_y.
plugin_window() {
    local limit=$((SECONDS + ${3:-10}))
    until view_found "$1" "$2"; do
        if [ "$SECONDS" -ge "$limit" ]; then
            [ -z "$plugin" ] || grab "$plugin" unexpected
            fail "no plug-in window with a ${1} x ${2} editor within ${3:-10} s (the window: ${plugin_w:-none} x ${plugin_h:-none})"
        fi
        sleep 0.2
    done
    toolbar=$((view_y - plugin_y))
}
view_found() {
    plugin=$(window_named 'Orvel Brask')
    [ -n "$plugin" ] || return 1
    read -r _ plugin_y plugin_w plugin_h < <(geometry "$plugin")
    view_x="" view_y=""
    read -r view_x view_y < <(view_at "$plugin" "$1" "$2") || true
    [ -n "${view_y:-}" ] && [ "$plugin_w" -eq "$1" ] && [ "$plugin_h" -eq "$((view_y - plugin_y + $2))" ]
}

# Our host's picture of the editor with the VIBE amount at 0.8 and no audio, before any scale is
# stored: what the knob looks like there.
"$host" editor "$bundle" --param vibeAmount=0.8 --seconds 1 --grab "$work/host.png" > "$work/host.log" 2>&1 || {
    cat "$work/host.log" >&2
    fail "our host could not show the editor"
}

# The session: a track fed by the backend's sine, the plug-in on it with its VIBE amount at 0.8.
session="$work/session"
ORVEL_ARDOUR_MAKE="$session" timeout 120 "$lua" "$here/GuiSessions.lua" > "$work/make.log" 2>&1 || {
    cat "$work/make.log" >&2
    fail "the Lua tool could not make the session"
}

# --- First start: the window, its drawing, a knob drag, BYPASS and the zoom ---
start_ardour
started=$SECONDS
show_mixer
open_from_mixer
scale=1
plugin_window 1320 450 60
park_pointer
ok "the plug-in's window ${plugin_w} x ${plugin_h} (the editor 1320 x 450 under a ${toolbar}-px toolbar) after $((SECONDS - started)) s"
# The window can be there a moment before the editor's first paint lands in it.
opened_and_drawn() { grab "$plugin" opened && "$probe" drawn "$shot" 0 "$toolbar" 1; }
wait_for 30 "the editor is not drawn in Ardour's window" opened_and_drawn
ok "the editor is drawn"
# The knob as our host draws it at the saved 0.8 (both without a kick or a learned value yet
# shown around it: the knob's own square only).
"$probe" same "$shot" "${knob[0]}" "$((knob[1] + toolbar))" "$work/host.png" "${knob[0]}" "${knob[1]}" \
    "${knob[2]}" "${knob[3]}" 8 || fail "the vibe knob is not drawn as at 0.8"
ok "the vibe knob is drawn at the saved 0.8"

# A drag of the vibe knob; a second later the ring around it (outside the knob, where only the
# curve's own timer repaints) shows the new amount.
xdotool mousemove --sync "$((view_x + 210))" "$((view_y + 254))" mousedown 1
for step in 1 2 3 4 5 6; do xdotool mousemove --sync "$((view_x + 210))" "$((view_y + 254 + step * 15))"; done
xdotool mouseup 1
park_pointer
dragged_and_redrawn() {
    grab "$plugin" dragged && "$probe" differ "$work/opened.png" "$shot" 60 "$((toolbar + 170))" 74 170 20
}
wait_for 20 "the vibe curve did not redraw after the knob moved" dragged_and_redrawn
ok "the vibe curve follows the knob"

editor_click "${bypass_at[@]}"
editor_click "${zoom_at[@]}"
scale=1.25
plugin_window 1650 563
ok "zoom: ${plugin_w} x ${plugin_h}"
editor_click "${zoom_at[@]}"
scale=1.5
plugin_window 1980 675
ok "zoom: ${plugin_w} x ${plugin_h}"
# Closed before saving: Ardour would open it again by itself with the session.
close_plugin_window
quit_ardour
cp -r "$session" "$work/first"

# --- Second start: the stored scale, and the band-processor window ---
start_ardour
show_mixer
open_from_mixer
scale=1.5
plugin_window 1980 675 60
ok "reopened at the stored 150 %: ${plugin_w} x ${plugin_h}"
editor_click "${zoom_at[@]}"
scale=1
plugin_window 1320 450

bproc_open() {
    editor_click "${bproc_at[@]}"
    wait_for 10 "the BPROC window did not open" has_window '^BPROC$'
    bproc=$(window_named '^BPROC$')
}
bproc_open
read -r bproc_x bproc_y bproc_w bproc_h < <(geometry "$bproc")
if [ "$bproc_w" -ne 1280 ] || [ "$bproc_h" -ne 376 ]; then
    grab "$bproc" bproc
    fail "the BPROC window is ${bproc_w} x ${bproc_h}"
fi
ok "BPROC: a top-level window ${bproc_w} x ${bproc_h}"
key_to "$bproc" Escape
wait_for 10 "Escape did not close the BPROC window" no_window '^BPROC$'
ok "Escape closes BPROC"

bproc_open
close_plugin_window
has_window '^BPROC$' || fail "the BPROC window went with Ardour's plug-in window"
ok "BPROC stays after Ardour's plug-in window closed"
read -r bproc_x bproc_y bproc_w bproc_h < <(geometry "$bproc")
xdotool mousemove --sync "$((bproc_x + band_at[0] - 20))" "$((bproc_y + band_at[1]))"
xdotool mousemove --sync "$((bproc_x + band_at[0]))" "$((bproc_y + band_at[1]))" click 1
key_to "$main" ctrl+s
# Ardour writes the session file anew on saving; a copy taken once it holds the new value.
wait_for 20 "Ardour did not save the session" test "$session/orvel.ardour" -nt "$work/first/orvel.ardour"
sleep 1
cp -r "$session" "$work/band"

# The plug-in removed from the track while its band-processor window is open.
failures=0
survived=1
xdotool mousemove --sync "${processor_entry[@]}" click 1
key_to "$main" Delete
limit=$((SECONDS + 20))
while has_window '^BPROC$' && kill -0 "$ardour_pid" 2> /dev/null && [ "$SECONDS" -lt "$limit" ]; do sleep 0.2; done
if ! kill -0 "$ardour_pid" 2> /dev/null; then
    status=0
    wait "$ardour_pid" || status=$?
    ardour_pid=""
    survived=0
    echo "FAIL: Ardour ended with status $status when the plug-in was removed with BPROC open" >&2
    failures=$((failures + 1))
elif has_window '^BPROC$' || has_window 'Orvel Brask'; then
    echo "FAIL: a window of the plug-in stayed after it was removed" >&2
    failures=$((failures + 1))
    quit_ardour
else
    ok "the plug-in removed with BPROC open: no window left, Ardour runs on"
    quit_ardour
fi

# --- What Ardour saved, read back by the Lua tool ---
read_session() { # <number> <folder>: its values as "<number> <key> <value>" lines in read.log
    ORVEL_ARDOUR_READ="$2" timeout 120 "$lua" "$here/GuiSessions.lua" > "$work/read$1.log" 2>&1 || {
        cat "$work/read$1.log" >&2
        fail "the Lua tool could not read the saved session $1"
    }
    awk -v n="$1" 'NF == 2 && $1 ~ /^[a-zA-Z]+$/ { print n, $1, $2 }' "$work/read$1.log" >> "$work/read.log"
}
: > "$work/read.log"
read_session 1 "$work/first"
read_session 2 "$work/band"
read_session 3 "$session"
cat "$work/read.log"
value() { awk -v n="$1" -v key="$2" '$1 == n && $2 == key { v = $3 } END { print v }' "$work/read.log"; }
check() { # <session number> <key> <awk condition on v>
    local v
    v=$(value "$1" "$2")
    if [ -n "$v" ] && awk -v v="$v" "BEGIN { exit !($3) }"; then
        ok "saved $1: $2 = $v"
    else
        echo "FAIL: saved $1: $2 = '${v}', expected $3" >&2
        failures=$((failures + 1))
    fi
}
check 1 plugins "v == 1"
check 1 bypass "v == 1"
check 1 vibeAmount "v < 0.75"
check 2 eqBandsMoved "v >= 1"
# Saved by the Quit after the removal, when Ardour got that far.
[ "$survived" = 0 ] || check 3 plugins "v == 0"
[ "$failures" -eq 0 ] || fail "$failures checks failed"
echo "ok: all in $SECONDS s"
