#!/bin/sh
# The application started where no X display can be reached: one sentence on stderr and status 1,
# before Qt's platform starts (which would abort) and before it touches any file. Runs in a home
# and runtime folder of its own.
app=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/brindlecap-nodisplay.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home/.config" "$dir/home/.local/share"
mkdir -m 700 "$dir/runtime"
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_DATA_HOME="$dir/home/.local/share"
export XDG_RUNTIME_DIR="$dir/runtime"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

fail() {
  echo "FAIL: $*"
  exit 1
}

# A display number nothing listens at: :64 unless an X server holds it here.
number=64
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
  number=$((number + 1))
done

# expect DISPLAY SENTENCE: with DISPLAY set to DISPLAY (unset when empty), the program says SENTENCE
# alone and ends with status 1.
expect() {
  if [ -n "$1" ]; then
    DISPLAY=$1 timeout 60 "$app" >"$dir/out" 2>"$dir/err"
  else
    env -u DISPLAY timeout 60 "$app" >"$dir/out" 2>"$dir/err"
  fi
  status=$?
  [ "$status" = 1 ] || fail "DISPLAY='$1': status $status, not 1: $(cat "$dir/err")"
  [ "$(cat "$dir/err")" = "$2" ] || fail "DISPLAY='$1' said: $(cat "$dir/err")"
  [ ! -s "$dir/out" ] || fail "DISPLAY='$1' wrote to stdout: $(cat "$dir/out")"
}

expect ":$number" "Brindlecap can't reach the X display :$number."
expect "" "Brindlecap needs an X11 display and DISPLAY is not set (under Wayland it runs through XWayland; headless, through xvfb-run)."

left=$(find "$dir/home" "$dir/runtime" -mindepth 1 ! -path "$dir/home/.config" \
  ! -path "$dir/home/.local" ! -path "$dir/home/.local/share")
[ -z "$left" ] || fail "files were made: $left"
echo "passed"
