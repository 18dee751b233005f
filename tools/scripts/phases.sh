# Sourced by the test scripts: runs named phases, prints each one's duration as it ends, and
# keeps them in $ORVEL_PHASE_LOG so that the script that started the run can print them all.
# A failing phase returns its status; the caller decides whether the run goes on.

# Nothing the scripts run meets an X server it did not start (see no-display.sh): CTest gives the
# same value to every test, this covers the programs the scripts run themselves (the fuzzer).
# shellcheck source=no-display.sh
source "$(dirname "${BASH_SOURCE[0]}")/no-display.sh"
export DISPLAY="$ORVEL_NO_DISPLAY"

orvel_format_seconds() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# orvel_phase <name> <command...>
orvel_phase() {
    local name=$1 start=$SECONDS status=0
    shift
    "$@" || status=$?
    local line
    line="$(printf '%-44s %8s' "$name" "$(orvel_format_seconds $((SECONDS - start)))")"
    [ $status -eq 0 ] || line+="  (failed: exit $status)"
    echo "== phase: $line"
    if [ -n "${ORVEL_PHASE_LOG:-}" ]; then
        echo "$line" >> "$ORVEL_PHASE_LOG"
        # Notes the phase's commands left (orvel_ctest's slowest tests) follow its line.
        if [ -f "$ORVEL_PHASE_LOG.notes" ]; then
            cat "$ORVEL_PHASE_LOG.notes" >> "$ORVEL_PHASE_LOG"
            rm -f "$ORVEL_PHASE_LOG.notes"
        fi
    fi
    return $status
}

# orvel_ctest <build dir> <ctest options...>: runs CTest there. The output of every test that
# fails is kept in $ORVEL_FAILURE_LOG as well, so that the end of a long run still shows it.
orvel_ctest() {
    local dir=$1 status=0 log
    shift
    log=$(mktemp)
    (set -o pipefail && cd "$dir" && ctest --output-on-failure "$@" 2>&1 | tee "$log") || status=$?
    if [ -n "${ORVEL_FAILURE_LOG:-}" ] && grep -q "The following tests FAILED" "$log"; then
        {
            echo "-- in $dir:"
            # A failed test's own output follows its result line, up to the next test's line.
            awk '/\*\*\*(Failed|Exception|Timeout)/ { keep = 1; print; next }
                 /^ *Start +[0-9]+:|^ *[0-9]+\/[0-9]+ Test +#/ { keep = 0 }
                 keep' "$log" | tail -n 150
            sed -n '/The following tests FAILED/,$p' "$log"
        } >> "$ORVEL_FAILURE_LOG"
    fi
    if [ -n "${ORVEL_PHASE_LOG:-}" ]; then
        # The slowest tests of the run, beside the phase times: what to look at when a run is long.
        {
            echo "   slowest tests:"
            sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .* \([0-9.]*\) sec$/\2 \1/p' "$log" |
                sort -rn | head -n 8 | awk '{ printf "     %7.1f s  %s\n", $1, $2 }'
        } >> "$ORVEL_PHASE_LOG.notes"
    fi
    rm -f "$log"
    return $status
}
