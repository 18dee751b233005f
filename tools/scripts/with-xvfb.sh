#!/usr/bin/env bash
# Runs a command on an X display of its own: a fresh Xvfb with a 2560 x 1440 x 24 screen, big
# enough for the plug-in's window at every scale. The server picks a free display number itself
# and reports it (-displayfd), so runs side by side never race for one, as xvfb-run -a can.
# Usage: with-xvfb.sh <command> [arguments...]; the exit status is the command's.
set -uo pipefail
scratch=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 2560x1440x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
cleanup() {
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# The number arrives once the server accepts clients; a server that dies says why.
until [ -s "$scratch/display" ]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$scratch/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
DISPLAY=":$(head -n 1 "$scratch/display")" "$@"
