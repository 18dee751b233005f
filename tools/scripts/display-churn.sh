#!/usr/bin/env bash
# Runs CTest while another X server comes and goes on :0 beside it, as a job on the same machine
# may start and end its own: no test may connect to it, so none may fail for it.
# The tests and that server run in namespaces of their own (a private /tmp for the socket files
# and the locks, a private network for the abstract sockets), so nothing else on the machine
# meets the server, and the tests meet no other. Needs root, or user namespaces.
# Usage: display-churn.sh <build dir> [ctest options...]; the exit status is CTest's.
set -euo pipefail
[ $# -ge 1 ] || {
    echo "usage: $0 <build dir> [ctest options...]" >&2
    exit 2
}
build=$(cd "$1" && pwd)
shift
as_root=()
[ "$(id -u)" = 0 ] || as_root=(--map-root-user)

inside=$(
    cat <<'INSIDE'
set -euo pipefail
build=$1
shift
mount --make-rprivate /
mount -t tmpfs -o mode=1777 tmpfs /tmp
ip link set lo up

# Up for up to two seconds, then gone for a moment, until the tests end.
churn() {
    local cycles=0 server=""
    trap 'kill $server 2>/dev/null; exit 0' TERM
    while :; do
        Xvfb :0 -nolisten tcp 2>/dev/null &
        server=$!
        sleep "$(printf '0.%d' $((RANDOM % 10)))"
        sleep $((RANDOM % 2))
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null || true
        cycles=$((cycles + 1))
        echo "$cycles" > /tmp/churn-cycles
        sleep 0.2
    done
}
churn &
churner=$!

# Without DISPLAY, as the tests ran when they fell back to :0: only CTest's choice keeps them off it.
unset DISPLAY
status=0
(cd "$build" && ctest --output-on-failure "$@") || status=$?
kill "$churner"
wait "$churner" 2>/dev/null || true
echo "== an X server started and ended on :0 $(cat /tmp/churn-cycles 2>/dev/null || echo 0) times beside the tests"
exit $status
INSIDE
)
exec unshare "${as_root[@]}" --mount --net --fork bash -c "$inside" display-churn "$build" "$@" </dev/null
