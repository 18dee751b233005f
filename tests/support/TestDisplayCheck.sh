#!/usr/bin/env bash
# The X display a test gets, seen from inside one (cmake/TestDisplay.cmake).
# Usage: TestDisplayCheck.sh none <value>  a test without a display of its own: DISPLAY is the
#                                          value, and no X client can open it;
#        with-xvfb.sh TestDisplayCheck.sh own
#                                          one of its own: with-xvfb.sh's Xvfb, never :0.
set -uo pipefail
shown="${DISPLAY-<unset>}"
case "${1:-}" in
none)
    [ "$shown" = "${2:-}" ] || { echo "DISPLAY is '$shown', not '${2:-}'"; exit 1; }
    if xdpyinfo >/dev/null 2>&1; then
        echo "an X server answers on '$shown'"
        exit 1
    fi
    ;;
own)
    [[ "$shown" =~ ^:2[0-9][0-9]$ ]] || { echo "DISPLAY is '$shown', not one of with-xvfb.sh's"; exit 1; }
    screen=$(xdpyinfo) || { echo "no X server answers on $shown"; exit 1; }
    grep -q "dimensions: *2560x1440 pixels" <<<"$screen" || { echo "no 2560 x 1440 screen on $shown"; exit 1; }
    ;;
*)
    echo "usage: $0 none <value> | own" >&2
    exit 2
    ;;
esac
echo "DISPLAY=$shown"
