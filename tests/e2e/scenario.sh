#!/bin/bash
# scenario.sh APP MAKE_LOGS OUTDIR own|shared: the application as a new user meets it, run by
# app_e2e.sh on a desktop of its own with a fresh, empty home. Builds a developer's home in it
# (bench/app_home.sh: agent logs, idle checkouts with build folders, a cache, a fake `claude`),
# starts a tray and a loopback server, then the application, and goes through: the setup's two
# steps by keyboard; the Disk tab lists the leftovers, opens the build folders' row and cleans two
# of its three checkouts to the Trash; the Running tab lists the server and stops it ("own": the
# application sees only the test's processes; "shared": it could see others', so nothing is
# stopped); the Usage tab shows the fake agent's limits with a forecast; the global shortcut closes
# and opens the panel. Each step leaves a screenshot in OUTDIR, checked by a few pixel probes.
# Every wait is for a condition, with a generous limit for loaded machines.
# Last, clicks: one elsewhere closes the panel, one on the tray icon opens it, and once the place is
# "Both" (the application started again), one on the island at the top centre opens it there.
set -u
app=$1 make_logs=$2 out=$3 processes=$4
here=$(cd "$(dirname "$0")" && pwd)
settings="$XDG_CONFIG_HOME/Brindlecap/settings.json"
trash="$XDG_DATA_HOME/Trash"
rm -rf "$out"
mkdir -p "$out"
app_pid= server_pid= tray_pid=

# Ends what the test started and is still running.
finish() {
    local pid
    for pid in $app_pid $server_pid $tray_pid; do kill "$pid" 2>/dev/null; done
}
trap finish EXIT

fail() {
    echo "FAIL: $*"
    import -window root "$out/failed.png" 2>/dev/null
    echo "--- the application's output:"
    tail -n 30 "$out/app.log" 2>/dev/null
    exit 1
}

# Runs the command until it succeeds, for at most `limit` seconds.
. "$here/../app/wait_for.sh"

for tool in xdotool import trayer python3 git; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done
# The interpreter itself, found once: a launcher in front of it (a version manager's shim) can take
# a second a call, and every wait below runs the probes many times.
python=$(python3 -c 'import sys; print(sys.executable)') && [ -x "$python" ] || fail "python3 does not run"
probe() { "$python" -S "$here/probe.py" "$@"; }

# --- The home: a developer's leftovers, and a record of everything in it but the build folders
# that are to go. Three checkouts of four hold build folders worth cleaning; the first two grow
# apart, so that the Disk tab lists them first and second (largest first), and stay as idle as
# they were.
"$here/../../bench/app_home.sh" "$make_logs" "$HOME" 4 4 3 >/dev/null || fail "the home could not be built"
going=("$HOME/Developer/p1" "$HOME/Developer/p2")
for grow in "p1 20M" "p2 10M"; do
    read -r checkout size <<<"$grow"
    if ! fallocate -l "$size" "$HOME/Developer/$checkout/node_modules/more.bin" ||
        ! touch -d "60 days ago" "$HOME/Developer/$checkout/node_modules"; then
        fail "$checkout could not grow"
    fi
done
inventory() {
    (cd "$HOME" && find Developer .cache .claude .codex .local/bin \
        -path '*/.git' -prune -o -path 'Developer/p[12]/*node_modules*' -prune -o \
        -printf '%p %y %s\n' | sort)
}
inventory >"$out/before.txt"

# --- The desktop's tray, and a dev server left running in a project (one without build folders:
# a checkout in use is not offered).
trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
    --SetDockType true --transparent false >/dev/null 2>&1 &
tray_pid=$!
trayUp() { xdotool search --class trayer >/dev/null; }
waitFor "the tray did not come up" trayUp
# Started from a subshell that ends at once: the server's parent is the first process, as for a
# server whose terminal was closed.
(
    cd "$HOME/Developer/p4" || exit
    setsid python3 -u -m http.server 0 --bind 127.0.0.1 >"$out/server.log" 2>&1 </dev/null &
    echo $! >"$out/server.pid"
)
server_pid=$(cat "$out/server.pid")
listening() { grep -q "^Serving HTTP on 127.0.0.1 port [0-9]" "$out/server.log"; }
waitFor "the loopback server did not start" listening

# --- The panel: where it is, and what it shows. Its window is 480 wide, the island 440 wide and 20
# inside it on each side; X and Y are the island's top left corner, H the window's height. The
# window keeps its size while the island shows a signal line, so open is told by the picture:
# the bar of tabs (or of the setup's steps) across the top of the island.
readPanel() {
    local found
    found=$(xdotool search --onlyvisible --name '^Brindlecap$' getwindowgeometry 2>/dev/null |
        awk '/^Window/ { id = $2 } /Position/ { split($2, p, ","); x = p[1]; y = p[2] }
             /Geometry/ { split($2, g, "x"); if (g[1] == 480) { print id, x + 20, y, g[2]; exit } }')
    [ -n "$found" ] && read -r window X Y H <<<"$found"
}
# Keys go to the window with the focus: the open panel takes it.
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }
press() {
    waitFor "the panel does not have the keyboard for $1" focused
    xdotool key "$1"
}
shot() { rm -f "$out/$1.bands" && import -window root "$out/$1.png" || fail "no screenshot $1"; }
bar() { probe count "$out/$1.png" "$X" $((Y + 10)) 440 50 31 31 31 2; }
isOpen() { readPanel && shot "$1" && [ "$(bar "$1")" -gt 4000 ]; }
isClosed() { kill -0 "$app_pid" 2>/dev/null && shot "$1" && [ "$(bar "$1")" -lt 100 ]; }
# The surfaces the column 300 inside the island crosses below the bar: "TOP BOTTOM R G B" each;
# worked out once a screenshot, as a step asks for them several times.
surfaces() {
    [ -e "$out/$1.bands" ] ||
        probe bands "$out/$1.png" $((X + 300)) $((Y + 90)) $((Y + H)) >"$out/$1.bands" ||
        { rm -f "$out/$1.bands"; return 1; }
    cat "$out/$1.bands"
}
# Row surfaces are 32 high (Disk) or at least 48 (Running); buttons 36 to 44, the last one.
rows() { surfaces "$1" | awk -v lo="$2" -v hi="$3" '$2 - $1 + 1 >= lo && $2 - $1 + 1 <= hi'; }
mainButton() { surfaces "$1" | awk '$2 - $1 + 1 >= 36 && $2 - $1 + 1 <= 44' | tail -n 1; }
clickBand() { xdotool mousemove $((X + 300)) $((($1 + $2) / 2)) click 1; }
orange="255 90 31"
oranges() { probe count "$out/$1.png" "$X" "$Y" 440 "$H" $orange; }

# --- Docker: the application's is the test's own, an engine with nothing in it that notes every
# call in docker.log, first on the application's search path (a tool folder in its settings).
# Any other docker reached would meet DOCKER_HOST: a socket of the test's where nothing answers,
# never the machine's engine, whose containers the Running step would list and could stop.
ownDocker() {
    local tools
    tools="$(dirname "$HOME")/tools"
    mkdir -p "$tools" "$(dirname "$settings")" || return 1
    cat >"$tools/docker" <<EOF || return 1
#!/bin/sh
printf '%s\n' "\$*" >>"$out/docker.log"
[ "\$1" = version ] && echo 27.0.0
exit 0
EOF
    chmod +x "$tools/docker" &&
        printf '{"toolFolders": ["%s"]}\n' "$tools" >"$settings"
}
ownDocker || fail "the test's docker could not be made"
export DOCKER_HOST="unix://$(dirname "$HOME")/docker.sock"
unset DOCKER_CONTEXT DOCKER_CONFIG

# --- First launch: the panel opens by itself on the setup's first step, "Where", with its orange
# "Continue"; Return goes on to "Watch", and Return again finishes the setup.
"$app" >"$out/app.log" 2>&1 &
app_pid=$!
white() { probe count "$out/$1.png" "$2" $((Y + 10)) 220 50 255 255 255; }
onStep() {
    isOpen "$1" && [ "$(oranges "$1")" -gt 2000 ] || return 1
    local left right
    left=$(white "$1" "$X") right=$(white "$1" $((X + 220)))
    if [ "$2" = 1 ]; then [ "$left" -gt "$right" ]; else [ "$right" -gt "$left" ]; fi
}
waitFor "the panel did not open on the setup's first step" onStep 1-setup-where 1
# Whether the settings file holds KEY with the JSON value VALUE.
holds() {
    "$python" -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])).get(sys.argv[2]) != json.loads(sys.argv[3]))' \
        "$settings" "$1" "$2" 2>/dev/null
}
press Return
waitFor "Return did not lead to the setup's second step" holds setupStep 1
waitFor "the setup's second step is not shown" onStep 2-setup-watch 2
press Return
waitFor "Return did not finish the setup" holds didSetup true

# --- Disk: the scan lists the build folders (safe) and the cache (to check first). The chevron
# opens the build folders' row to a line for each checkout, the largest first; clicks tick the first
# two, and the main button, its size now theirs, moves them to the Trash.
press ctrl+1
# Listed, and still: the same surfaces in two pictures in a row, so a click lands where it aims.
seen=
still() {
    local now
    now=$(surfaces "$1")
    [ "$now" = "$seen" ] && return 0
    seen=$now
    return 1
}
diskListed() {
    isOpen 3-disk && [ "$(rows 3-disk 28 36 | wc -l)" = 2 ] && [ -n "$(mainButton 3-disk)" ] && still 3-disk
}
limit=120 waitFor "the Disk tab did not list the build folders and the cache" diskListed
# The chevron sits at the left end of the row, in a slot 24 wide.
read -r top bottom _ <<<"$(rows 3-disk 28 36 | head -n 1)"
xdotool mousemove $((X + 32)) $(((top + bottom) / 2)) click 1
opened() {
    isOpen 4-disk-opened && [ "$(rows 4-disk-opened 28 36 | wc -l)" = 5 ] && still 4-disk-opened
}
waitFor "the build folders' chevron did not open their row to three checkouts" opened
# Whether each line, top to bottom, is ticked (1, tinted lilac) or not (0, grey); a row with some
# of its items ticked is tinted too.
marks() { rows "$1" 28 36 | awk '{ printf "%d", $3 != $4 || $4 != $5 }'; }
# The main button's label, as pixels.
label() {
    local top bottom
    read -r top bottom _ <<<"$(mainButton "$1")"
    convert "$out/$1.png" -crop "400x$((bottom - top + 1))+$((X + 20))+$top" +repage rgb:- | md5sum
}
# The lines read MARKS and the main button is orange with a label other than the one before (the
# size of what is ticked), the same in two pictures in a row.
sized= shown=
ticks() {
    isOpen "$1" && [ "$(marks "$1")" = "$2" ] &&
        [ "$(mainButton "$1" | cut -d' ' -f3-)" = "$orange" ] && still "$1" || return 1
    local now
    now=$(label "$1")
    [ "$now" != "$sized" ] && [ "$now" = "$shown" ] && return 0
    shown=$now
    return 1
}
shot=4-disk-opened
for step in "2 5-disk-one 11000" "3 6-disk-two 11100"; do
    read -r line next expected <<<"$step"
    read -r top bottom _ <<<"$(rows "$shot" 28 36 | sed -n "${line}p")"
    clickBand "$top" "$bottom"
    waitFor "a click on checkout line $((line - 1)) did not tick it" ticks "$next" "$expected"
    sized=$shown shot=$next
done
read -r top bottom _ <<<"$(mainButton "$shot")"
clickBand "$top" "$bottom"
moved() {
    local path
    for path in "${going[@]}"; do
        [ -z "$(find "$path" -name node_modules -print -quit)" ] || return 1
    done
}
limit=120 waitFor "the two checkouts' build folders did not go" moved
# The list then holds the Trash (what the application put there, to free for good), the third
# checkout's build folders and the cache, nothing ticked.
cleaned() {
    isOpen 7-disk-cleaned && [ "$(marks 7-disk-cleaned)" = 000 ] &&
        [ "$(mainButton 7-disk-cleaned | cut -d' ' -f3-)" = "18 18 18" ] && still 7-disk-cleaned
}
waitFor "the Disk tab did not come back to rest after the clean-up" cleaned

# They are in the freedesktop.org Trash, each with where it came from; nothing else moved.
for path in "${going[@]}"; do
    for folder in node_modules packages/a/node_modules packages/b/node_modules; do
        grep -qx "Path=$path/$folder" "$trash"/info/*.trashinfo ||
            fail "$path/$folder is not recorded in the Trash"
    done
done
[ "$(find "$trash/files" -mindepth 1 -maxdepth 1 | wc -l)" = 6 ] ||
    fail "the Trash does not hold the two checkouts' six build folders: $(ls "$trash/files")"
[ -n "$(find "$trash/files" -name blob.bin)" ] || fail "the build folders' content is not in the Trash"
inventory >"$out/after.txt"
diff -u "$out/before.txt" "$out/after.txt" >"$out/moved.diff" ||
    fail "the clean-up touched more than the two checkouts' build folders: $(head -n 20 "$out/moved.diff")"

# --- Running: the server is listed, ticked and stopped. Where the application could see processes
# the test did not start ("shared"), it is only looked for: a line is listed, nothing is stopped.
seen=
press ctrl+2
if [ "$processes" = own ]; then
    listed() { isOpen 8-running && [ "$(rows 8-running 44 80 | wc -l)" = 1 ] && still 8-running; }
    limit=90 waitFor "the Running tab did not list the loopback server" listed
    read -r top bottom _ <<<"$(rows 8-running 44 80)"
    before=$(rows 8-running 44 80 | cut -d' ' -f3-)
    clickBand "$top" "$bottom"
    chosen() {
        isOpen 9-running-ticked || return 1
        local now
        now=$(rows 9-running-ticked 44 80 | cut -d' ' -f3-)
        [ -n "$now" ] && [ "$now" != "$before" ]
    }
    waitFor "a click on the server's line did not tick it" chosen
    read -r top bottom _ <<<"$(mainButton 9-running-ticked)"
    clickBand "$top" "$bottom"
    stopped() { [ ! -e "/proc/$server_pid" ] || grep -q '^State:.*Z' "/proc/$server_pid/status" 2>/dev/null; }
    limit=90 waitFor "the loopback server was not stopped" stopped
    server_pid=
    gone() { isOpen 10-running-stopped && [ "$(rows 10-running-stopped 44 80 | wc -l)" = 0 ]; }
    waitFor "the stopped server stayed in the list" gone
else
    listed() { isOpen 8-running && [ "$(rows 8-running 44 80 | wc -l)" -ge 1 ]; }
    limit=90 waitFor "the Running tab listed nothing" listed
    echo "note: nothing stopped: without a process namespace the application also sees processes the test did not start"
fi
# The look at containers asked the test's docker, so no container of the machine was listed.
grep -q '^ps ' "$out/docker.log" 2>/dev/null ||
    fail "the application's look at containers did not reach the test's docker"

# --- Usage: the fake agent's limits, with the run-out time in large orange figures and the
# forecast's hatch.
press ctrl+3
forecast() {
    isOpen 11-usage && [ "$(oranges 11-usage)" -gt 3000 ] &&
        [ "$(probe stripes "$out/11-usage.png" $((X + 20)) "$Y" 400 "$H" $orange)" -ge 15 ]
}
limit=120 waitFor "the Usage tab shows no limit with a forecast" forecast

# --- The global shortcut closes the panel and opens it again, on the Usage tab.
xdotool key ctrl+alt+n
waitFor "Ctrl+Alt+N did not close the panel" isClosed 12-closed
xdotool key ctrl+alt+n
reopened() { isOpen 13-reopened && [ "$(oranges 13-reopened)" -gt 3000 ]; }
waitFor "Ctrl+Alt+N did not open the panel on the Usage tab" reopened

# --- Clicks: one elsewhere closes the panel, one on the application's icon in the tray opens it.
outside() { xdotool mousemove 200 800 click 1; }
outside
waitFor "a click elsewhere did not close the panel" isClosed 14-clicked-away
# The icon: the application's small window in the tray; its centre.
icon=
iconShown() {
    icon=$(xdotool search --class brindlecap getwindowgeometry %@ 2>/dev/null |
        awk '/Position/ { split($2, p, ","); x = p[1]; y = p[2] }
             /Geometry/ { split($2, g, "x"); if (g[1] <= 32 && g[2] <= 32) { print x + int(g[1] / 2), y + int(g[2] / 2); exit } }')
    [ -n "$icon" ]
}
waitFor "the tray shows no icon of the application" iconShown
# A click on the icon right after a close is the one that closed it: wait until the closed panel
# has left the screen.
gone() { ! readPanel; }
waitFor "the closed panel stayed on the screen" gone
read -r iconX iconY <<<"$icon"
xdotool mousemove "$iconX" "$iconY" click 1
waitFor "a click on the tray icon did not open the panel" isOpen 15-icon-opened
outside
waitFor "a click elsewhere did not close the panel opened from the tray" isClosed 16-clicked-away

# --- The place "Both" (the application started again with it): the island hangs from the top
# centre of the screen, and a click on it opens the panel there.
kill "$app_pid"
wait "$app_pid" 2>/dev/null
python3 -c 'import json, sys; s = json.load(open(sys.argv[1])); s["place"] = 3; json.dump(s, open(sys.argv[1], "w"))' \
    "$settings" || fail "the place could not be set"
"$app" >>"$out/app.log" 2>&1 &
app_pid=$!
atTop() {
    xdotool search --onlyvisible --name '^Brindlecap$' getwindowgeometry %@ 2>/dev/null |
        awk '/Position/ { split($2, p, ","); x = p[1]; y = p[2] }
             /Geometry/ { split($2, g, "x"); if (y == 0 && g[1] > 32 && g[1] < 480 && x + g[1] / 2 == 720) found = 1 }
             END { exit !found }'
}
waitFor "the closed island did not show at the top centre" atTop
xdotool mousemove 720 10 click 1
waitFor "a click on the island did not open the panel" isOpen 17-island-opened
[ "$Y" = 0 ] || fail "the panel opened from the island is not at the top centre"
outside
waitFor "a click elsewhere did not close the panel at the top centre" isClosed 18-clicked-away

kill -0 "$app_pid" 2>/dev/null || fail "the application ended"
echo "passed"
