#!/bin/bash
# The application as a user starts it, on a desktop of its own (run through on_desktop.sh): the
# first launch opens the setup, which Return goes through; the global shortcut opens and closes
# the island, also with NumLock on; the open panel has the keyboard (Escape closes it) and gives it
# back when closed; a second launch opens the panel of the first and ends; a click elsewhere
# closes it; Ctrl+Q quits. Its settings file is a link, which saves keep.
set -u
app=$1

fail() {
  echo "FAIL: $*"
  exit 1
}

# The island's window is 480 wide while open (or while a signal shows, and none does here); closed
# at the drawn notch it is narrower.
width() {
  xdotool search --onlyvisible --name '^Brindlecap$' getwindowgeometry 2>/dev/null |
    sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p' | head -n 1
}
isOpen() { [ "$(width)" = 480 ]; }
isClosed() {
  local w
  w=$(width)
  [ -n "$w" ] && [ "$w" -lt 480 ]
}
# Whether the island's window has the keyboard.
hasFocus() {
  local focus
  focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
  xdotool search --name '^Brindlecap$' 2>/dev/null | grep -qx "$focus"
}
lostFocus() { ! hasFocus; }
# Waits for a condition, for at most a minute: the machine may be busy.
waitUntil() {
  local tries
  for tries in $(seq 600); do
    "$1" && return 0
    sleep 0.1
  done
  fail "$2"
}

settings="$XDG_CONFIG_HOME/Brindlecap/settings.json"
onSecondStep() { grep -q '"setupStep":1' "$settings" 2>/dev/null; }
setupDone() { grep -q '"didSetup":true' "$settings" 2>/dev/null; }

# The settings file is a relative link into a dotfiles folder, as stow makes it, whose target the
# first save makes: every save goes through the link.
mkdir -p "$HOME/dotfiles/brindlecap" "$XDG_CONFIG_HOME/Brindlecap"
ln -s ../../dotfiles/brindlecap/settings.json "$settings"

# The first launch opens the setup by itself, with the keyboard: Return twice goes through it.
"$app" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
waitUntil isOpen "the first launch did not open the setup"
waitUntil hasFocus "the setup did not get the keyboard"
xdotool key Return
waitUntil onSecondStep "Return did not move the setup on"
xdotool key Return
waitUntil setupDone "Return did not finish the setup"
kill "$pid"
wait "$pid" 2>/dev/null
[ -L "$settings" ] || fail "a save put a plain file in the place of the settings file's link"
grep -q '"didSetup":true' "$HOME/dotfiles/brindlecap/settings.json" ||
  fail "the link's target does not hold the saved settings"

# The setup is done: nothing opens by itself. No disk or running signals.
mkdir -p "$XDG_CONFIG_HOME/Brindlecap"
echo '{"didSetup": true, "diskSignals": false}' >"$settings"

"$app" &
pid=$!
waitUntil isClosed "the closed island never showed"

xdotool key ctrl+alt+n
waitUntil isOpen "Ctrl+Alt+N did not open the panel"
waitUntil hasFocus "the open panel did not get the keyboard"
xdotool key ctrl+alt+n
waitUntil isClosed "Ctrl+Alt+N did not close the panel"
waitUntil lostFocus "the closed panel kept the keyboard"

xdotool key Num_Lock
xdotool key ctrl+alt+n
waitUntil isOpen "Ctrl+Alt+N with NumLock on did not open the panel"
xdotool key ctrl+alt+n
waitUntil isClosed "Ctrl+Alt+N with NumLock on did not close the panel"
xdotool key Num_Lock

xdotool key ctrl+alt+n
waitUntil isOpen "Ctrl+Alt+N did not open the panel again"
xdotool key Escape
waitUntil isClosed "Escape did not close the panel: it has no keyboard focus"

timeout 60 "$app" || fail "the second launch did not end well (status $?)"
waitUntil isOpen "the second launch did not open the panel of the first"
kill -0 "$pid" 2>/dev/null || fail "the first copy ended"

xdotool mousemove 200 700 click 1
waitUntil isClosed "a click elsewhere did not close the panel"

# Ctrl+Q quits, and the application ends well: built with the sanitizers, also with no error or
# leak found on the way out.
ended() { grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; }
xdotool key ctrl+alt+n
waitUntil hasFocus "Ctrl+Alt+N did not open the panel with the keyboard"
xdotool key ctrl+q
waitUntil ended "Ctrl+Q did not quit"
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "the application ended with status $status"
echo "passed"
