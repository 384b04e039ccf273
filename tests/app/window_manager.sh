#!/bin/sh
# window_manager.sh NAME DIR: starts the window manager NAME (openbox, fluxbox, i3, xfwm4, bspwm, or
# icewm with its task bar along the top) on the current display in the background, its settings,
# logs and any bus of its own in DIR (never in the real home folder), and returns once it manages
# the screen; it ends with the display. Exits 1 when it is not installed or does not come up.
name=$1 dir=$2
mkdir -p "$dir/.config" "$dir/.cache" "$dir/.local/share" || exit 1
# Ready once it names its workspaces: a window mapped before then may stay unmanaged.
ready() { xdotool get_num_desktops >/dev/null 2>&1; }
case $name in
openbox) set -- openbox --sm-disable ;;
fluxbox)
    # No toolbar and so no tray of its own (the tests bring their own trays); the keyboard follows
    # clicks, not the pointer. The style leaves the background alone: setting its wallpaper fails
    # here and says so in a window of its own, which takes the keyboard whenever it comes.
    mkdir -p "$dir/.fluxbox"
    printf '%s\n' 'background: none' >"$dir/.fluxbox/overlay"
    printf '%s\n' 'session.screen0.toolbar.visible: false' \
        'session.screen0.toolbar.tools: clock' 'session.screen0.focusModel: ClickFocus' \
        "session.styleOverlay: $dir/.fluxbox/overlay" >"$dir/.fluxbox/init"
    set -- fluxbox -rc "$dir/.fluxbox/init"
    ;;
i3)
    # No bar (the tests bring their own trays); the keyboard follows clicks, not the pointer.
    printf '# i3 config file (v4)\nfont pango:DejaVu Sans 8\nfocus_follows_mouse no\n' >"$dir/i3.conf"
    set -- i3 -c "$dir/i3.conf"
    ;;
xfwm4)
    # Its settings daemon speaks over a session bus: a private one, ended with it.
    set -- dbus-run-session -- xfwm4 --compositor=off
    ;;
bspwm)
    # One desktop; the keyboard follows clicks, not the pointer. A tiling manager that does not
    # activate a window it already counts as focused.
    printf '%s\n' '#!/bin/sh' 'bspc monitor -d one' 'bspc config focus_follows_pointer false' \
        'bspc config click_to_focus any' >"$dir/bspwmrc"
    chmod +x "$dir/bspwmrc"
    set -- bspwm -c "$dir/bspwmrc"
    ;;
icewm)
    # Its task bar along the top of the screen (a desktop panel there, raised when clicked), without
    # a tray of its own (the tests bring their own) or a clock.
    mkdir -p "$dir/.icewm"
    printf '%s\n' 'TaskBarAtTop=1' 'TaskBarShowClock=0' 'TaskBarEnableSystemTray=0' \
        'TaskBarShowTray=0' 'TaskBarShowAPMStatus=0' 'TaskBarShowMailboxStatus=0' \
        'TaskBarShowCPUStatus=0' 'TaskBarShowNetStatus=0' 'TaskBarShowMEMStatus=0' \
        'ClickToFocus=1' 'FocusOnAppRaise=1' >"$dir/.icewm/preferences"
    set -- icewm
    ;;
*)
    echo "window_manager.sh: no such window manager: $name" >&2
    exit 1
    ;;
esac
command -v "$1" >/dev/null 2>&1 || {
    echo "window_manager.sh: $1 is not installed" >&2
    exit 1
}
HOME="$dir" XDG_CACHE_HOME="$dir/.cache" XDG_CONFIG_HOME="$dir/.config" \
    XDG_DATA_HOME="$dir/.local/share" "$@" >"$dir/$name.log" 2>&1 &
tries=0
until ready; do
    if [ $tries -ge 600 ]; then
        echo "window_manager.sh: $name did not come up" >&2
        tail -n 5 "$dir/$name.log" >&2
        exit 1
    fi
    sleep 0.1
    tries=$((tries + 1))
done
