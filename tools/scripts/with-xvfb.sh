#!/usr/bin/env bash
# Runs a command on an X display of its own: a fresh Xvfb with a 2560 x 1440 x 24 screen, big
# enough for the plug-in's window at every scale. A display number that is taken makes the server
# quit at once, and the next is tried, so runs side by side never share one (xvfb-run -a can race).
# The numbers start at 200: JUCE programs without DISPLAY fall back to :0, and must not find a
# server of ours there that goes away under them.
# Usage: with-xvfb.sh <command> [arguments...]; the exit status is the command's.
set -uo pipefail
scratch=$(mktemp -d)
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

for number in $(seq 200 299); do
    # -displayfd: the server writes its number once it accepts clients.
    : >"$scratch/display"
    Xvfb ":$number" -displayfd 3 -screen 0 2560x1440x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
    xvfb_pid=$!
    until [ -s "$scratch/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; do
        sleep 0.05
    done
    if [ -s "$scratch/display" ]; then
        DISPLAY=":$number" "$@"
        exit
    fi
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
done
echo "no Xvfb could start:" >&2
cat "$scratch/xvfb.log" >&2
exit 1
