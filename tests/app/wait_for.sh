# Sourced by the desktop tests. waitFor WHAT COMMAND [ARG...]: runs the command until it succeeds,
# every 0.2 s for at most `limit` seconds (60 unless the caller sets it), else calls the caller's
# `fail` with WHAT.
limit=${limit:-60}
waitFor() {
    local what=$1 ends=$((SECONDS + limit))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$ends" ] && fail "$what"
        sleep 0.2
    done
}
