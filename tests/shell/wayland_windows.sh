#!/usr/bin/env bash
# The real program under Weston, a Wayland compositor that tells its clients
# nothing of its panel and places their windows itself, run headless on a
# private session bus against the demo's seeded home:
# 1. With no tray host, at 1920×1080, 1366×768 and 1280×720: the popover's
#    ordinary window, once its content has come in, lies wholly in the output
#    below Weston's panel, its decorations and footer included (read from
#    Weston's scene graph); so does the onboarding window of the first start,
#    at 1366×768 and 1280×720, once its checks are over taller than half the
#    output; a screenshot of each size is saved.
# 2. With our StatusNotifierWatcher on the bus: the status item's tooltip
#    title is the plain status text and its body holds no markup.
#   wayland_windows.sh <tessaline> <tessaline-launchctl> <sni-watcher> <source dir> <output dir>
set -uo pipefail

TESSALINE=$1 LAUNCHCTL=$2 SNI_WATCHER=$3 SOURCE=$4 OUT=$5
SIZES=("1920 1080" "1366 768" "1280 720")
source "$SOURCE/testing/session.sh"

missing=$(missing_tools weston:weston weston-debug:weston weston-screenshooter:weston dbus-daemon:dbus-daemon \
    dbus-send:dbus-bin node:nodejs)
QT_PLUGINS=$(sed -n 's/^QT_INSTALL_PLUGINS://p' < <(qtpaths6 --query 2>/dev/null || true))
ls "${QT_PLUGINS:-/usr/lib/x86_64-linux-gnu/qt6/plugins}"/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    missing="$missing qt6-wayland"
require "$missing"

rm -rf "$OUT" && mkdir -p "$OUT"
session_begin wayland
session_bus

export TZ=UTC LANG=C.UTF-8 PATH="$SOURCE/testing/bin:/usr/bin:/bin" TESSA_LAUNCHCTL="$LAUNCHCTL"
export QT_QPA_PLATFORM=wayland
unset DISPLAY XDG_CONFIG_HOME XDG_STATE_HOME XDG_DATA_HOME TESSA_STANDIN_CALLS

# The demo's home: a week of runs, problems and a queue, so the window's
# content is taller than any of the screens; the bot is not switched on.
# With "first", a first start: onboarding shows too.
new_home() {
    if [ "${2:-}" = first ]; then seed_home "$1" cz.example.tessaline-wayland --demo --first-start
    else seed_home "$1" cz.example.tessaline-wayland --demo --bot-off; fi
}

# Weston on the headless back end; the compositor's runtime folder is its own.
start_weston() { # <width> <height> <name>
    export XDG_RUNTIME_DIR="$WORK/run-$3"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    setsid weston --backend=headless-backend.so --use-pixman --width="$1" --height="$2" --socket=wayland-tessa \
        --idle-time=0 --debug >"$WORK/weston-$3.log" 2>&1 &
    WESTON=$!
    started $WESTON
    export WAYLAND_DISPLAY=wayland-tessa
    wait_for 20 test -S "$XDG_RUNTIME_DIR/wayland-tessa"
}
# Ends a process this shell started, within 10 s.
stop() {
    kill "$1" 2>/dev/null
    wait_for 10 eval "! running $1" || kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

# The scene graph's views as "<pid> <role> <x1> <y1> <x2> <y2> <name>", one a line.
views() {
    timeout 5 weston-debug scene-graph 2>/dev/null | awk '
        /^\tView [0-9]+ \(role / {
            line = $0
            sub(/.*\(role /, "", line); role = line; sub(/,.*/, "", role)
            pid = line; sub(/.*PID /, "", pid); sub(/,.*/, "", pid)
            name = line; sub(/^[^,]*, [^,]*, [^,]*, /, "", name); sub(/, 0x[0-9a-f]*\)$/, "", name)
        }
        /^\t\tposition: / {
            gsub(/->/, " "); gsub(/[(),]/, " ")
            print pid, role, $2, $3, $4, $5, name
        }'
}
# The program's window titled so (by default its ordinary window) and
# Weston's panel: "x1 y1 x2 y2".
app_view() {
    views | awk -v pid="$APP" -v name="window '${1:-Tessaline}' of " \
        '$1 == pid && $2 == "xdg_toplevel" && index($0, name) { print $3, $4, $5, $6; exit }'
}
panel_bottom() { views | awk '/ panel for output/ { print $6; exit }'; }
# The program has no child process left and has stopped working.
app_idle() { [ -z "$(ps -o pid= --ppid "$APP" 2>/dev/null)" ] && process_quiet "$APP"; }

# The window as it stands once it has stopped changing, taller than half
# the output (its content has come in).
SETTLED=""
settled() {
    local now
    now=$(app_view)
    [ -n "$now" ] || return 1
    local -a box=($now)
    if [ "$now" = "${SETTLED% *}" ]; then
        local seen=${SETTLED##* }
        SETTLED="$now $((seen + 1))"
        [ $((box[3] - box[1])) -gt $((HEIGHT / 2)) ] && [ "$seen" -ge 5 ] && process_quiet "$APP"
    else
        SETTLED="$now 1"
        return 1
    fi
}

# =====================================================================================
# 1. No tray host: the ordinary window at each size
# =====================================================================================
for size in "${SIZES[@]}"; do
    read -r WIDTH HEIGHT <<<"$size"
    name="${WIDTH}x$HEIGHT"
    echo "== Weston at $name, no tray host"
    start_weston "$WIDTH" "$HEIGHT" "$name" || { fail "$name: Weston did not start"; continue; }
    home="$WORK/home-$name"
    # A first start where the screen is small: the onboarding window is there too.
    first=""
    [ "$HEIGHT" -le 768 ] && first=first
    new_home "$home" $first || { fail "$name: the demo's seed failed"; stop "$WESTON"; continue; }
    HOME="$home" setsid "$TESSALINE" >"$OUT/app-$name.log" 2>&1 &
    APP=$!
    started $APP
    SETTLED=""
    if wait_for 60 settled; then
        read -r x1 y1 x2 y2 <<<"${SETTLED% *}"
        top=$(panel_bottom)
        top=${top:-0}
        if [ "$x1" -ge 0 ] && [ "$y1" -ge "$top" ] && [ "$x2" -le "$WIDTH" ] && [ "$y2" -le "$HEIGHT" ]; then
            pass "$name: the ordinary window lies wholly below the panel (${top} px): ($x1,$y1)-($x2,$y2)"
        else
            fail "$name: the ordinary window leaves the area below the panel (${top} px): ($x1,$y1)-($x2,$y2)"
        fi
    else
        fail "$name: the program's window did not settle taller than half the output: $(app_view)"
        views > "$OUT/views-$name.txt"
    fi
    if [ -n "$first" ]; then
        # Its checks over (no child left): the window as tall as it gets.
        wait_for 120 app_idle || note "$name: the program is still busy"
        top=$(panel_bottom)
        top=${top:-0}
        x1="" y1="" x2="" y2=""
        read -r x1 y1 x2 y2 < <(app_view "Tessaline: kontrola prostředí")
        if [ -z "${y2:-}" ]; then
            fail "$name: no onboarding window at the first start"
            views > "$OUT/views-$name.txt"
        elif [ "$x1" -ge 0 ] && [ "$y1" -ge "$top" ] && [ "$x2" -le "$WIDTH" ] && [ "$y2" -le "$HEIGHT" ] &&
            [ $((y2 - y1)) -gt $((HEIGHT / 2)) ]; then
            pass "$name: the onboarding window lies wholly below the panel, $((y2 - y1)) px tall: ($x1,$y1)-($x2,$y2)"
        else
            fail "$name: the onboarding window leaves the area below the panel (${top} px) or is not taller than half the output: ($x1,$y1)-($x2,$y2)"
        fi
    fi
    (cd "$WORK" && rm -f wayland-screenshot-*.png && timeout 20 weston-screenshooter >/dev/null 2>&1 &&
        mv wayland-screenshot-*.png "$OUT/no_tray_$name.png") || echo "note: no screenshot at $name"
    stop "$APP"
    stop "$WESTON"
done

# =====================================================================================
# 2. A StatusNotifierWatcher on the bus: the item's tooltip
# =====================================================================================
echo "== Weston with a StatusNotifierWatcher"
WIDTH=1366 HEIGHT=768
start_weston "$WIDTH" "$HEIGHT" sni || fail "Weston did not start"
setsid "$SNI_WATCHER" > "$WORK/watcher.out" 2>&1 &
WATCHER=$!
started $WATCHER
wait_for 20 grep -q ready "$WORK/watcher.out" || fail "the StatusNotifierWatcher did not start"
home="$WORK/home-sni"
new_home "$home" || fail "the demo's seed failed"
HOME="$home" setsid "$TESSALINE" >"$OUT/app-sni.log" 2>&1 &
APP=$!
started $APP
# The ToolTip property's strings, one a line: icon name, title, body.
tooltip() {
    dbus-send --session --print-reply --dest="$ITEM" "$ITEM_PATH" org.freedesktop.DBus.Properties.Get \
        string:org.kde.StatusNotifierItem string:ToolTip 2>/dev/null | sed -n 's/^ *string "\(.*\)"$/\1/p'
}
has_status() { [ -n "$(tooltip | sed -n 2p)" ]; }
if wait_for 30 grep -q '^registered ' "$WORK/watcher.out"; then
    read -r _ ITEM ITEM_PATH < <(grep '^registered ' "$WORK/watcher.out" | head -n1)
    if wait_for 20 has_status; then
        title=$(tooltip | sed -n 2p)
        body=$(tooltip | sed -n 3p)
        case "$title" in
        "Tessaline: "*"<"*) fail "the tooltip's title holds markup: \"$title\"" ;;
        "Tessaline: "*) pass "the tooltip's title is the plain status text: \"$title\"" ;;
        *) fail "the tooltip's title is not the status text: \"$title\"" ;;
        esac
        [[ "$body" != *"<"* ]] && pass "the tooltip's body holds no markup: \"$body\"" ||
            fail "the tooltip's body holds markup: \"$body\""
    else
        fail "the item's tooltip has no title: $(tooltip | tr '\n' '|')"
    fi
else
    fail "no status item registered with the watcher (the program log: $OUT/app-sni.log)"
fi
stop "$APP"
stop "$WATCHER"
stop "$WESTON"

echo "screenshots: $OUT"
[ $failures -eq 0 ] && echo "wayland windows: all passed" || echo "wayland windows: $failures failed"
exit $(( failures > 0 ))
