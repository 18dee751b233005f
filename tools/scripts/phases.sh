# Sourced by the test scripts: runs named phases, prints each one's duration as it ends, and
# keeps them in $ORVEL_PHASE_LOG so that the script that started the run can print them all.
# A failing phase returns its status; the caller decides whether the run goes on.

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
    fi
    return $status
}
