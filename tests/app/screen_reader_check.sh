#!/bin/bash
# screen_reader_check.sh APP: the application as a user of the Orca screen reader meets it, on a
# desktop of its own (on_desktop.sh: Xvfb, openbox, a fresh home) with a session bus and an
# accessibility bus of its own. Orca's speech goes to a file (orca_speech_log.py), one utterance a
# line; the test reads that. Checked by keyboard alone: the setup's first step is heard when
# the panel opens by itself, the second after Return; then on the Running tab a dev server left
# running is reached with Tab, ticked with Space and stopped with Return on "Stop 1", and the
# outcome is heard while the keyboard stays on that button. Everything runs in a process namespace
# of its own, so that the application sees and stops only the test's server and Orca meets no
# other Orca. Every wait is for a condition, with a generous limit for loaded machines. Exits 77
# (skipped) when Orca, a private bus or a process namespace is not to be had here.
set -u
here=$(cd "$(dirname "$0")" && pwd)

skip() {
    echo "skipped: $*"
    exit 77
}

case ${1:-} in
--desktop)
    # On the desktop: a session bus of its own, which the accessibility bus hangs from.
    shift
    exec dbus-run-session -- "$0" --bus "$@"
    ;;
--bus)
    shift
    ;;
*)
    for tool in orca dbus-run-session xdotool python3; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/setup installs it)"
    done
    for how in "--pid --fork --mount-proc --kill-child" \
        "--user --map-root-user --pid --fork --mount-proc --kill-child"; do
        # shellcheck disable=SC2086 # the options are words
        if unshare $how true 2>/dev/null; then
            exec unshare $how "$here/on_desktop.sh" "$0" --desktop "$@"
        fi
    done
    skip "no process namespace can be made here"
    ;;
esac

app=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/brindlecap-orca.XXXXXX") || exit 1
speech="$work/speech.txt"
app_pid= orca_pid= server_pid=
finish() {
    local pid
    for pid in $app_pid $server_pid $orca_pid; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap finish EXIT

# What Orca said, one utterance a line, in order.
said() { cat "$speech" 2>/dev/null; }
fail() {
    echo "FAIL: $*"
    echo "--- what Orca said:"
    said | tail -n 40
    echo "--- the application's output:"
    tail -n 20 "$work/app.log" 2>/dev/null
    echo "--- Orca's output:"
    tail -n 20 "$work/orca.out" 2>/dev/null
    exit 1
}
. "$here/wait_for.sh"
# Whether Orca has said a line matching the pattern (grep -E) since utterance number `from`.
from=0
heard() { said | tail -n +$((from + 1)) | grep -Eq -- "$1"; }
mark() { from=$(said | wc -l); }
# Presses a key once the panel has the keyboard.
panel=
focused() {
    panel=$(xdotool search --onlyvisible --name '^Brindlecap$' 2>/dev/null | head -n 1)
    [ -n "$panel" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$panel" ]
}
press() {
    waitFor "the panel does not have the keyboard for $1" focused
    mark
    xdotool key "$1"
}

# --- Orca, speaking into the file. The application's accessibility is on, as a desktop with a
# screen reader turns it on.
mkdir -p "$work/orca"
cat >"$work/orca/user-settings.conf" <<'EOF'
{"general": {"enableSpeech": true, "speechServerFactory": "orca_speech_log",
             "speechFactoryModules": ["orca_speech_log"]},
 "profiles": {"default": {"profile": ["Default", "default"]}},
 "keybindings": {}, "pronunciations": {}}
EOF
BRINDLECAP_SPEECH_LOG="$speech" PYTHONPATH="$here" orca -u "$work/orca" >"$work/orca.out" 2>&1 &
orca_pid=$!
waitFor "Orca did not start" heard '^Screen reader on'
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# --- A dev server left running in a project: its parent, a subshell, ends at once.
mkdir -p "$HOME/projects/site"
(
    cd "$HOME/projects/site" || exit
    git init -q . 2>/dev/null
    setsid python3 -u -m http.server 0 --bind 127.0.0.1 >"$work/server.log" 2>&1 </dev/null &
    echo $! >"$work/server.pid"
)
server_pid=$(cat "$work/server.pid")
listening() { grep -q "^Serving HTTP on 127.0.0.1 port [0-9]" "$work/server.log"; }
waitFor "the loopback server did not start" listening

# --- First launch: the panel opens by itself on the setup's first step, and says so once it has
# the keyboard; Return goes on to the second step, which is heard too.
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
waitFor "the setup's first step was not heard when the panel opened" \
    heard '^Brindlecap setup, step 1 of 2: Where\.?$'
press Return
waitFor "the setup's second step was not heard after Return" heard '^Step 2 of 2: Watch\.?$'
settings="$XDG_CONFIG_HOME/Brindlecap/settings.json"
finished() { grep -q '"didSetup": *true' "$settings" 2>/dev/null; }
press Return
waitFor "Return did not finish the setup" finished

# --- Running: Tab goes along the tabs to the server's line (once the look has listed it), Space
# ticks it, Tab reaches "Stop 1" and Return presses it.
press ctrl+2
line=
# What Tab reached, as Orca said it.
reached() { said | tail -n +$((from + 1)); }
toldReached() { [ -n "$(reached)" ]; }
for _ in $(seq 40); do
    press Tab
    limit=10 waitFor "Tab led nowhere Orca could tell" toldReached
    if reached | grep -q 'of RAM\.'; then
        line=$(reached | grep 'of RAM\.' | head -n 1)
        break
    fi
done
[ -n "$line" ] || fail "Tab never reached the server's line"
case $line in
*'check box not checked'*) ;;
*) fail "the server's line does not read as an unticked check box: $line" ;;
esac
press space
waitFor "Space did not tick the server's line" heard '^checked$'
press Tab
waitFor "Tab after the line did not reach the Stop button" heard '^Stop 1 push button\.?$'
press Return
waitFor "the stop's outcome was not heard" heard '^1 stopped, [0-9.]+ MB RAM free again\.?$'
stopped() { [ ! -e "/proc/$server_pid" ] || grep -q '^State:.*Z' "/proc/$server_pid/status" 2>/dev/null; }
waitFor "the loopback server was not stopped" stopped
server_pid=
# The keyboard stayed on the button meanwhile: nothing else was read out before the outcome, and
# Tab from it goes round to the first tab.
before=$(said | tail -n +$((from + 1)) | sed '/ RAM free again/q' | grep -v 'RAM free again')
[ -z "$before" ] || fail "the keyboard left the Stop button during the stop: $before"
press Tab
waitFor "Tab from the Stop button did not go round to the tabs" heard '^Running page tab\.?$'
kill -0 "$app_pid" 2>/dev/null || fail "the application ended"
echo "passed"
