#!/bin/sh
# app_e2e.sh APP MAKE_LOGS OUTDIR: the application end to end as a new user meets it (scenario.sh)
# on a desktop of its own (tests/app/on_desktop.sh: Xvfb, openbox, a fresh home). Where the system
# allows one, everything runs in a process namespace of its own, so that the application sees no
# process the test did not start and the Running step stops nothing else; elsewhere that step only
# looks. Screenshots land in OUTDIR. Exits 77 (skipped) only when no X server can start.
here=$(cd "$(dirname "$0")" && pwd)
desktop="$here/../app/on_desktop.sh"
for how in "--pid --fork --mount-proc --kill-child" \
    "--user --map-root-user --pid --fork --mount-proc --kill-child"; do
    # shellcheck disable=SC2086 # the options are words
    if unshare $how true 2>/dev/null; then
        exec unshare $how "$desktop" "$here/scenario.sh" "$@" own
    fi
done
echo "note: no process namespace can be made here; the Running step will only look"
exec "$desktop" "$here/scenario.sh" "$@" shared
