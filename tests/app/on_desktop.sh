#!/bin/sh
# Runs a program on a display of its own (Xvfb, 1440 x 900) with a window manager managing its
# windows (BRINDLECAP_WM: openbox unless it names another that window_manager.sh knows), in a home,
# configuration and runtime folder of its own; both end with the program. Exits 77 (skipped) with
# the reason when no X server can be started here.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "skipped: xvfb-run is not installed"
  exit 77
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/brindlecap-desktop.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home/.config" "$dir/home/.local/share" "$dir/home/.cache"
mkdir -m 700 "$dir/runtime"
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_DATA_HOME="$dir/home/.local/share"
export XDG_CACHE_HOME="$dir/home/.cache" XDG_RUNTIME_DIR="$dir/runtime" GSETTINGS_BACKEND=memory
unset XDG_CONFIG_DIRS BRINDLECAP_REDUCE_MOTION BRINDLECAP_INCREASE_CONTRAST
here=$(cd "$(dirname "$0")" && pwd)
xvfb-run -a -s "-screen 0 1440x900x24" sh -c '
  touch "$0/started"
  "$1/window_manager.sh" "${BRINDLECAP_WM:-openbox}" "$0/wm" || exit 1
  shift
  exec "$@"' "$dir" "$here" "$@"
status=$?
if [ ! -e "$dir/started" ]; then
  echo "skipped: Xvfb could not start here"
  exit 77
fi
exit $status
