#!/bin/sh
# Runs a program on a display of its own (Xvfb, 1440 x 900) with openbox managing its windows, in
# a home, configuration and runtime folder of its own; both end with the program. Exits 77
# (skipped) with the reason when no X server can be started here.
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
xvfb-run -a -s "-screen 0 1440x900x24" sh -c '
  touch "$0/started"
  openbox --sm-disable >/dev/null 2>&1 &
  # openbox is ready once it names its workspaces; a window mapped before then stays unmanaged.
  tries=0
  until xdotool get_num_desktops >/dev/null 2>&1 || [ $tries -ge 600 ]; do
    sleep 0.1; tries=$((tries + 1))
  done
  exec "$@"' "$dir" "$@"
status=$?
if [ ! -e "$dir/started" ]; then
  echo "skipped: Xvfb could not start here"
  exit 77
fi
exit $status
