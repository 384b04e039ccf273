#!/bin/sh
# with_wm.sh NAME PROGRAM [ARG...]: runs a program on the current X display with the window manager
# NAME (tests/app/window_manager.sh) managing its windows; the manager ends with the display
# (xvfb-run stops the server at the end). BRINDLECAP_WM tells the program which one runs.
here=$(cd "$(dirname "$0")" && pwd)
name=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/brindlecap-wm.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
"$here/../window_manager.sh" "$name" "$dir" || exit 1
BRINDLECAP_WM=$name "$@"
