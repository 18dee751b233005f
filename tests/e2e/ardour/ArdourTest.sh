#!/usr/bin/env bash
# A real third-party host: Debian's Ardour scans the installed bundle with its VST3 scanner,
# then a headless Lua session on the dummy backend inserts it on a track, reads its parameters
# and latency and plays the backend's sine through it.
#   ArdourTest.sh <bundle.vst3> <orvel_host>
set -euo pipefail
bundle=$1
host=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=ArdourSandbox.sh
source "$here/ArdourSandbox.sh"
ardour_sandbox "$bundle"

expected=$("$host" latency "$bundle" --rate 48000 --block 512 | sed -n 's/.*"latency": *\([0-9]*\).*/\1/p')
[ -n "$expected" ] || { echo "FAIL: our host reports no latency" >&2; exit 1; }

# Line-buffered, so that a crash still shows how far the session came.
ORVEL_ARDOUR_SESSION="$work/session" VST3_PATH="$HOME/.vst3" \
    timeout 300 stdbuf -oL -eL "$lua" "$here/OrvelSession.lua" > "$work/session.log" 2>&1 || {
    cat "$work/session.log" >&2
    echo "FAIL: the Ardour session did not finish" >&2
    exit 1
}
cat "$work/session.log"

value() { sed -n "s/^$1[[:space:]]\+//p" "$work/session.log" | tail -1; }
failures=0
check() { # <label> <awk condition on v>
    local v
    v=$(value "$1")
    if [ -n "$v" ] && awk -v v="$v" "BEGIN { exit !($2) }"; then
        echo "ok: $1 = $v"
    else
        echo "FAIL: $1 = '${v}', expected $2" >&2
        failures=$((failures + 1))
    fi
}

check name "v == \"Orvel Brask\""
check parameters "v == 738"
check plugin_latency "v == $expected"
check track_latency "v >= $expected"
input=$(value input_db)
check input_db "v > -40 && v < 0"
# Neutral settings are transparent, and +12 dB of GLUE makeup comes out 12 dB louder: the
# signal really passes through the plug-in. Ardour's meter reads sample peaks of the backend's
# sine, which differ by up to about 0.15 dB from one reading to the next.
check neutral_db "v > $input - 0.25 && v < $input + 0.25"
check makeup_db "v > $input + 11.5 && v < $input + 12.5"
check done "v == 1"

[ "$failures" -eq 0 ]
