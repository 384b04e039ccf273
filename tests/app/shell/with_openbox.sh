#!/bin/sh
# Runs a program on the current X display with openbox managing its windows (the program waits for
# it to take the screen). openbox ends with the display: xvfb-run stops the server at the end. It
# keeps its log and settings in a folder of its own, never in the real home folder.
dir=$(mktemp -d "${TMPDIR:-/tmp}/brindlecap-openbox.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
HOME="$dir" XDG_CACHE_HOME="$dir/.cache" XDG_CONFIG_HOME="$dir/.config" \
  XDG_DATA_HOME="$dir/.local/share" openbox --sm-disable >/dev/null 2>&1 &
"$@"
status=$?
exit $status
