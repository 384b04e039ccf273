#!/bin/sh
# Runs a program on the current X display with openbox managing its windows (the program waits for
# it to take the screen). openbox ends with the display: xvfb-run stops the server at the end.
openbox --sm-disable >/dev/null 2>&1 &
exec "$@"
