#!/usr/bin/env bash
# The real program on a desktop with a window manager and a tray, as a user
# meets it: a private X server of 1920×1080 with openbox, a private session
# bus with the accessibility bus on it, and the demo's stand-in bot in a
# temporary home.
#   1. trayer (an XEmbed tray), the bot paused: a click on the icon opens the
#      popover under it, wholly on screen and with the keyboard focus; Esc
#      closes it, and so does another window taking the focus; a click on the
#      first problem row opens the detail window and closes the popover; the
#      detail of every problem row opens; the accessibility tree of every tab
#      of the popover and of the detail window reads right.
#   2. our own StatusNotifierWatcher (the D-Bus tray of KDE and GNOME): the
#      item registers with the title "Tessaline", and Activate opens the
#      popover with the keyboard focus.
#   3. no tray host: the popover's ordinary window lies wholly on screen;
#      SIGTERM while the program's own review runs ends it within 10 s, as a
#      session's end does: no child left, no dialog, the agent left alone.
# Screenshots and accessibility trees go to the output folder.
#   end_to_end_tray.sh <tessaline> <tessaline-launchctl> <sni-watcher> <source dir> <output dir>
set -uo pipefail

TESSALINE=$1 LAUNCHCTL=$2 SNI_WATCHER=$3 SOURCE=$4 OUT=$5
PROBE="$SOURCE/tests/shell/atspi_probe.py"
# Debian's pyatspi is built for the system's Python, whatever python3 is first on PATH.
PYTHON=/usr/bin/python3
SCREEN_W=1920 SCREEN_H=1080
RUN_ID="e2e-tray-$$-$RANDOM"
LABEL="cz.example.tessaline-e2e-tray"
PROBLEMS="Problémy u review"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
note() { echo "   $*"; }

# ---- What the test needs (make deps installs it) ------------------------------------
missing=""
for tool in Xvfb:xvfb openbox:openbox trayer:trayer xdotool:xdotool xwininfo:x11-utils xprop:x11-utils \
    xmessage:x11-utils import:imagemagick dbus-daemon:dbus-daemon dbus-send:dbus-bin node:nodejs; do
    command -v "${tool%%:*}" >/dev/null || missing="$missing ${tool##*:}"
done
[ -x /usr/libexec/at-spi-bus-launcher ] || missing="$missing at-spi2-core"
"$PYTHON" -c 'import pyatspi' 2>/dev/null || missing="$missing python3-pyatspi"
if [ -n "$missing" ]; then
    echo "FAIL: missing Debian packages:$missing (make deps installs them)"
    exit 1
fi

rm -rf "$OUT" && mkdir -p "$OUT"
WORK=$(mktemp -d /tmp/tessaline-e2e-tray.XXXXXX)
mkdir -p "$WORK/home" "$WORK/run" && chmod 700 "$WORK/run"
# Every process started from here on carries this run's mark.
export TESSA_E2E_RUN=$RUN_ID

pids=()
cleanup() {
    [ -n "${PLIST:-}" ] && "$LAUNCHCTL" unload -w "$PLIST" >/dev/null 2>&1
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    # Whatever still carries the mark: the accessibility bus the session bus
    # started, a failed run's leftovers.
    for pid in $(marked_processes); do kill -KILL "$pid" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

marked_processes() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}; pid=${pid%/environ}
        [ "$pid" = "$$" ] && continue
        if grep -qsxz "TESSA_E2E_RUN=$RUN_ID" "$environ"; then echo "$pid"; fi
    done
}

# The process and everything below it, by parent links.
descendants() {
    local parent=$1 child
    for child in $(ps -o pid= --ppid "$parent" 2>/dev/null); do
        echo "$child"
        descendants "$child"
    done
}

# Polls a command every 0.2 s for up to $1 seconds.
wait_for() {
    local seconds=$1; shift
    local tries=$((seconds * 5))
    while [ $tries -gt 0 ]; do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.2
        tries=$((tries - 1))
    done
    return 1
}

# ---- X windows -------------------------------------------------------------------------
# "x y width height" of a window's inside, in screen coordinates.
geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 }
        END { if (w != "") print x, y, w, h }'
}
# The same with the window manager's frame around it.
frame_geometry() {
    local x y w h left right top bottom
    read -r x y w h < <(geometry "$1")
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null |
        sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p')
    echo "$((x - ${left:-0})) $((y - ${top:-0})) $((w + ${left:-0} + ${right:-0})) $((h + ${top:-0} + ${bottom:-0}))"
}
is_mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
is_unmapped() { ! is_mapped "$1"; }
on_screen() { # x y w h
    [ "$1" -ge 0 ] && [ "$2" -ge 0 ] && [ $(($1 + $3)) -le $SCREEN_W ] && [ $(($2 + $4)) -le $SCREEN_H ]
}
window_name() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
focused_window() { xdotool getwindowfocus 2>/dev/null; }
active_window() { xdotool getactivewindow 2>/dev/null; }
has_focus() { [ "$(focused_window)" = "$1" ]; }

# The program's shown windows bigger than a tray icon (its popover, its windows).
app_windows() {
    local window w h
    for window in $(xdotool search --onlyvisible --pid "$APP" 2>/dev/null); do
        read -r _ _ w h < <(geometry "$window")
        [ "${w:-0}" -gt 100 ] && [ "${h:-0}" -gt 100 ] && echo "$window"
    done
}
# The shown window named exactly "Tessaline": the popover, or its ordinary window.
find_popover() {
    local window
    for window in $(app_windows); do
        [ "$(window_name "$window")" = "Tessaline" ] && { echo "$window"; return 0; }
    done
    return 1
}
popover_shown() { POPOVER=$(find_popover); }
# The shown window whose title names the merge request.
find_detail() { # iid
    local window
    for window in $(app_windows); do
        window_name "$window" | grep -qE "[!#]$1(\$|[^0-9])" && { echo "$window"; return 0; }
    done
    return 1
}
list_windows() {
    local window
    for window in $(xdotool search --onlyvisible --pid "$APP" 2>/dev/null); do
        note "window $window \"$(window_name "$window")\" at $(geometry "$window")"
    done
}
screenshot() { import -window root "$OUT/$1" 2>/dev/null && note "screenshot: $OUT/$1"; }

probe() { "$PYTHON" "$PROBE" "$APP" "$@"; }
rows_found() { [ -n "$(probe rows "$PROBLEMS")" ]; }
app_ended() { ! kill -0 "$APP" 2>/dev/null; }

# Checks that the focus is on the window, as the X server and the window manager see it.
check_focus() { # window, what
    local focus active
    focus=$(focused_window) active=$(active_window)
    if [ "$focus" = "$1" ] && [ "$active" = "$1" ]; then
        pass "$2 has the keyboard focus"
    else
        fail "$2 ($1) has no keyboard focus: the input focus is on ${focus:-nothing} \"$(window_name "${focus:-0}")\", the active window is ${active:-none} \"$(window_name "${active:-0}")\""
    fi
}

check_accessibility() { # what, tree file, [window name pattern]
    local report
    if ! wait_for 20 probe ready; then
        fail "$1: the program is not on the accessibility bus"
        return
    fi
    report=$(probe check "$OUT/$2" ${3:+"$3"} 2>&1)
    case $? in
        0) pass "$1: every focusable control has a name, no name or description holds markup or isolation marks" ;;
        1) fail "$1: $(grep -c . <<<"$report") controls read wrongly ($(sed 's/ — .*//' <<<"$report" | sort | uniq -c |
                sed 's/^ *\([0-9]*\) /\1× /' | paste -sd ';' | sed 's/;/, /g'); all in $OUT/$2.problems):"
           printf '%s\n' "$report" > "$OUT/$2.problems"
           sed 's/^/     /' <<<"$report" | head -n 8 ;;
        *) fail "$1: the accessibility tree could not be read: $report" ;;
    esac
}

# Ends the program with SIGTERM within $1 seconds; kills it after that.
terminate_app() { # seconds, what
    kill -TERM "$APP" 2>/dev/null
    if wait_for "$1" app_ended; then
        wait "$APP" 2>/dev/null
        return 0
    fi
    fail "$2: the program did not end within $1 s of SIGTERM"
    list_windows
    kill -KILL "$APP" 2>/dev/null
    wait "$APP" 2>/dev/null
    return 1
}

start_app() { # log file, extra environment...
    local log=$1; shift
    env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@" "$TESSALINE" > "$OUT/$log" 2>&1 &
    APP=$!
    pids+=($APP)
}

# ---- A private session bus, X server, accessibility bus and window manager ----------
dbus-daemon --session --nofork --print-address=3 3>"$WORK/bus-address" 2>"$WORK/dbus.log" &
pids+=($!)
wait_for 20 test -s "$WORK/bus-address"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/bus-address")
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "FAIL: no session bus"; exit 1; }

Xvfb -displayfd 4 -screen 0 ${SCREEN_W}x${SCREEN_H}x24 -nolisten tcp 4>"$WORK/display" 2>"$WORK/xvfb.log" &
pids+=($!)
wait_for 20 test -s "$WORK/display"
DISPLAY_NUMBER=$(head -n1 "$WORK/display")
[ -n "$DISPLAY_NUMBER" ] || { echo "FAIL: Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
export DISPLAY=":$DISPLAY_NUMBER"

# The accessibility bus, as a desktop session starts it (its settings in memory).
GSETTINGS_BACKEND=memory /usr/libexec/at-spi-bus-launcher --launch-immediately > "$WORK/atspi.log" 2>&1 &
pids+=($!)
wait_for 20 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress ||
    fail "the accessibility bus did not start: $(cat "$WORK/atspi.log")"

openbox --sm-disable > "$WORK/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    { echo "FAIL: openbox did not start"; cat "$WORK/openbox.log"; exit 1; }

# Another application, so that the focus has somewhere else to be.
xmessage -geometry 360x90+80+120 -name other -buttons "" "Other application" > /dev/null 2>&1 &
pids+=($!)
wait_for 20 bash -c 'xdotool search --onlyvisible --classname other | grep -q .'
OTHER=$(xdotool search --onlyvisible --classname other | head -n1)
focus_other() {
    local x y w h
    read -r x y w h < <(geometry "$OTHER")
    xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
    sleep 0.3
}

# ---- The bot's home: the demo --------------------------------------------------------
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" TZ=UTC LANG=C.UTF-8
unset XDG_CONFIG_HOME XDG_STATE_HOME XDG_DATA_HOME XDG_CACHE_HOME TESSA_STANDIN_CALLS
export PATH="$SOURCE/testing/bin:/usr/bin:/bin"
export TESSA_LAUNCHCTL="$LAUNCHCTL"
node "$SOURCE/testing/demo/seed.js" --home "$HOME" > "$WORK/seed.log" 2>&1 || { echo "FAIL: seed"; cat "$WORK/seed.log"; exit 1; }
export TESSA_STANDIN_SCENARIO="$HOME/scenario.json"
mkdir -p "$HOME/.config/tessaline-app" "$HOME/Library/LaunchAgents"
cat > "$HOME/.config/tessaline-app/settings.ini" <<INI
[General]
repoPath=$SOURCE/testing/bot
nodePath=$SOURCE/testing/bin/node
agentLabel=$LABEL
onboardingDone=true
botWanted=true
launchAtLoginOffered=true
INI
# The agent as the set-up writes it, except that it does not tick at load:
# its first tick would come after ten minutes, so the only review that runs
# is the one this test starts.
PLIST="$HOME/Library/LaunchAgents/$LABEL.plist"
sed -e "s|__LABEL__|$LABEL|g" -e "s|__NODE__|$SOURCE/testing/bin/node|g" -e "s|__REPO__|$SOURCE/testing/bot|g" \
    -e "s|__HOME__|$HOME|g" -e "s|<true/>|<false/>|" \
    "$SOURCE/testing/bot/contrib/launchd/tessaline.plist.example" > "$PLIST"
CALLS="$HOME/.local/state/tessaline/standin/calls.jsonl"
bot() { node "$SOURCE/testing/bot/bin/tessaline" "$@" > /dev/null 2>&1; }

# =====================================================================================
# 1. openbox with trayer, an XEmbed tray at the top edge
# =====================================================================================
echo "== openbox with an XEmbed tray (trayer)"
trayer --edge top --align right --widthtype request --height 26 --SetDockType true --SetPartialStrut true \
    --transparent false > "$WORK/trayer.log" 2>&1 &
TRAYER=$!
pids+=($TRAYER)
wait_for 20 bash -c 'xdotool search --onlyvisible --class trayer | grep -q .' || fail "trayer did not start"

# A paused bot, so that the popover shows its pause tile too.
bot pause 30m || fail "the stand-in did not pause"
start_app tray.log
# The icon: the program's window inside trayer's panel (which grows with its icons).
ICON=""
find_icon() {
    local window x y w h panel
    panel=$(xdotool search --onlyvisible --classname '^panel$' 2>/dev/null | head -n1)
    read -r PANEL_X PANEL_Y PANEL_W PANEL_H < <(geometry "${panel:-0}")
    for window in $(xdotool search --onlyvisible --pid "$APP" 2>/dev/null); do
        read -r x y w h < <(geometry "$window")
        if [ -n "$x" ] && [ "$x" -ge "${PANEL_X:-0}" ] && [ "$y" -ge "${PANEL_Y:-0}" ] &&
           [ $((x + w)) -le $((${PANEL_X:-0} + ${PANEL_W:-0})) ] && [ $((y + h)) -le $((${PANEL_Y:-0} + ${PANEL_H:-0})) ]; then
            ICON=$window
            return 0
        fi
    done
    return 1
}
if wait_for 30 find_icon; then
    read -r ICON_X ICON_Y ICON_W ICON_H < <(geometry "$ICON")
    pass "the icon sits in trayer's panel at $ICON_X,$ICON_Y (${ICON_W}×$ICON_H)"
else
    fail "no tray icon appeared in trayer's panel"
    list_windows
fi
click_icon() { xdotool mousemove --sync $((ICON_X + ICON_W / 2)) $((ICON_Y + ICON_H / 2)) click 1; }

if [ -n "$ICON" ]; then
    focus_other
    click_icon
    if wait_for 15 popover_shown; then
        pass "a click on the icon opens the popover"
        read -r PX PY PW PH < <(geometry "$POPOVER")
        if on_screen "$PX" "$PY" "$PW" "$PH"; then
            pass "the popover lies wholly on screen at $PX,$PY (${PW}×$PH)"
        else
            fail "the popover leaves the screen: $PX,$PY (${PW}×$PH) on ${SCREEN_W}×$SCREEN_H"
        fi
        icon_bottom=$((ICON_Y + ICON_H)) icon_centre=$((ICON_X + ICON_W / 2))
        if [ "$PY" -ge $((icon_bottom - 2)) ] && [ "$PY" -le $((icon_bottom + 48)) ] &&
           [ "$icon_centre" -ge "$PX" ] && [ "$icon_centre" -le $((PX + PW)) ]; then
            pass "the popover hangs under the icon (icon bottom $icon_bottom, popover top $PY)"
        else
            fail "the popover is not under the icon: icon at $ICON_X,$ICON_Y (${ICON_W}×$ICON_H), popover at $PX,$PY (${PW}×$PH)"
        fi
        sleep 1 # the first drawing
        check_focus "$POPOVER" "the popover opened by a click"
        screenshot popover_tray.png
        # Every tab of the popover as it shows.
        TABS=$(probe tabs)
        [ -n "$TABS" ] || fail "the popover shows no tabs over AT-SPI"
        while read -r tab_x tab_y tab_name; do
            [ -n "$tab_x" ] || continue
            xdotool mousemove --sync "$tab_x" "$tab_y" click 1
            sleep 0.7
            check_accessibility "the popover's tab \"${tab_name%%,*}\"" atspi_popover.txt
        done <<<"$TABS"
        read -r tab_x tab_y _ <<<"$(head -n1 <<<"$TABS")"
        [ -n "$tab_x" ] && xdotool mousemove --sync "$tab_x" "$tab_y" click 1 && sleep 0.5

        xdotool key Escape
        if wait_for 5 is_unmapped "$POPOVER"; then pass "Esc closes the popover"; else
            fail "Esc does not close the popover"; focus_other; fi
    else
        fail "a click on the icon opened no popover"
        list_windows
    fi

    # Another window taking the focus closes it.
    wait_for 5 is_unmapped "${POPOVER:-0}"
    click_icon
    if wait_for 15 popover_shown; then
        # As a user would: the popover is open and has the focus, then another
        # window is clicked.
        wait_for 10 has_focus "$POPOVER"
        focus_other
        if wait_for 5 is_unmapped "$POPOVER"; then pass "the popover closes when another application's window takes the focus"; else
            fail "the popover stays open while another application's window has the focus"; fi
    else
        fail "a second click on the icon opened no popover"
    fi

    # A click on the first problem row opens its detail and closes the popover.
    wait_for 5 is_unmapped "${POPOVER:-0}"
    sleep 0.5
    click_icon
    ROWS=""
    if wait_for 15 popover_shown; then
        wait_for 20 rows_found
        ROWS=$(probe rows "$PROBLEMS")
    fi
    if [ -z "$ROWS" ]; then
        fail "no row of \"$PROBLEMS\" was found in the popover"
    else
        note "problem rows: $(cut -d' ' -f5- <<<"$ROWS" | paste -sd ',' | sed 's/,/, /g')"
        read -r FIRST_IID FIRST_X FIRST_Y FIRST_SHOWN _ <<<"$(head -n1 <<<"$ROWS")"
        xdotool mousemove --sync "$FIRST_X" "$FIRST_Y" click 1
        if wait_for 15 find_detail "$FIRST_IID"; then
            DETAIL=$(find_detail "$FIRST_IID")
            pass "a click on the first problem row (!$FIRST_IID) opens the detail window"
            if wait_for 5 is_unmapped "$POPOVER"; then pass "the popover closes when the detail window opens"; else
                fail "the popover stays open over the detail window it opened"; fi
            sleep 0.5
            check_focus "$DETAIL" "the detail window"
            read -r DX DY DW DH < <(frame_geometry "$DETAIL")
            if on_screen "$DX" "$DY" "$DW" "$DH"; then pass "the detail window lies wholly on screen"; else
                fail "the detail window leaves the screen: frame $DX,$DY (${DW}×$DH)"; fi
            title=$(window_name "$DETAIL")
            if [[ "$title" == *" — Tessaline" ]]; then
                fail "the detail window's title bar reads \"$title\": the application's name is appended to the title"
            else
                pass "the detail window's title bar reads \"$title\""
            fi
        else
            fail "a click on the first problem row (!$FIRST_IID at $FIRST_X,$FIRST_Y) opened no detail window"
            list_windows
        fi
    fi

    # The detail of every problem row opens, each from the popover opened
    # anew (the first one is open already).
    index=0 DETAIL_READ=""
    while read -r iid _ _ _ name; do
        [ -n "$iid" ] || continue
        if [ $index -gt 0 ]; then
            if ! popover_shown; then click_icon; wait_for 15 popover_shown; fi
            row=$(probe rows "$PROBLEMS" | awk -v iid="$iid" '$1 == iid' | head -n1)
            read -r _ row_x row_y row_shown _ <<<"$row"
            if [ "$row_shown" = 1 ]; then xdotool mousemove --sync "$row_x" "$row_y" click 1
            else probe press "$PROBLEMS" "$(probe rows "$PROBLEMS" | awk -v iid="$iid" '$1 == iid { print NR - 1; exit }')" >/dev/null; fi
        fi
        state=none deadline=$((SECONDS + 30))
        while [ $SECONDS -lt $deadline ]; do
            state=$(probe detail "$iid")
            case $state in content|failure*) break ;; esac
            sleep 0.3
        done
        case $state in
            content) pass "the detail of $name opens" ;;
            failure*) fail "the detail of $name does not open: ${state#failure }" ;;
            *) fail "the detail of $name: no detail window with its content (state: $state)" ;;
        esac
        # The detail window is read as it shows a merge request.
        if [ "$state" = content ] && [ -z "$DETAIL_READ" ]; then
            DETAIL_READ=$iid
            screenshot detail.png
            check_accessibility "the detail window's accessibility tree (!$iid)" atspi_detail.txt "[!#]$iid(\$|[^0-9])"
        fi
        index=$((index + 1))
    done <<<"$ROWS"
    if [ -z "$DETAIL_READ" ] && [ -n "$ROWS" ]; then
        screenshot detail.png
        fail "no problem row's detail showed a merge request, so its accessibility tree was not read"
    fi
fi

terminate_app 15 "with the tray" || true
kill "$TRAYER" 2>/dev/null; wait "$TRAYER" 2>/dev/null

# =====================================================================================
# 2. openbox with a StatusNotifierWatcher on the session bus
# =====================================================================================
echo "== openbox with a StatusNotifierWatcher (D-Bus tray)"
"$SNI_WATCHER" > "$WORK/watcher.out" 2>&1 &
WATCHER=$!
pids+=($WATCHER)
wait_for 20 grep -q ready "$WORK/watcher.out" || fail "the StatusNotifierWatcher did not start: $(cat "$WORK/watcher.out")"
start_app sni.log
if wait_for 30 grep -q '^registered ' "$WORK/watcher.out"; then
    read -r _ ITEM ITEM_PATH < <(grep '^registered ' "$WORK/watcher.out" | head -n1)
    pass "the status item registers with the watcher ($ITEM $ITEM_PATH)"
    title=$(dbus-send --session --print-reply --dest="$ITEM" "$ITEM_PATH" org.freedesktop.DBus.Properties.Get \
        string:org.kde.StatusNotifierItem string:Title 2>&1 | sed -n 's/.*variant *string "\(.*\)"/\1/p')
    [ "$title" = "Tessaline" ] && pass "the item's Title reads \"Tessaline\"" || fail "the item's Title reads \"$title\", not \"Tessaline\""
    focus_other
    # The host calls Activate with the pointer where the user clicked its panel.
    xdotool mousemove --sync $((SCREEN_W - 20)) 5
    dbus-send --session --print-reply --dest="$ITEM" "$ITEM_PATH" org.kde.StatusNotifierItem.Activate \
        int32:$((SCREEN_W - 20)) int32:5 > "$WORK/activate.out" 2>&1 || fail "Activate: $(cat "$WORK/activate.out")"
    if wait_for 15 popover_shown; then
        pass "Activate opens the popover"
        read -r PX PY PW PH < <(geometry "$POPOVER")
        if on_screen "$PX" "$PY" "$PW" "$PH"; then pass "the popover lies wholly on screen at $PX,$PY (${PW}×$PH)"; else
            fail "the popover leaves the screen: $PX,$PY (${PW}×$PH)"; fi
        # The host gives no icon geometry: the popover hangs from the pointer.
        pointer_x=$((SCREEN_W - 20)) pointer_y=5
        if [ "$pointer_x" -ge "$PX" ] && [ "$pointer_x" -le $((PX + PW)) ] && [ "$PY" -ge "$pointer_y" ] &&
           [ "$PY" -le $((pointer_y + 48)) ]; then
            pass "the popover hangs under the pointer that clicked the host's icon ($pointer_x,$pointer_y)"
        else
            fail "the popover is not under the pointer at $pointer_x,$pointer_y that clicked the host's icon: it is at $PX,$PY (${PW}×$PH)"
            sleep 1
            note "a second later: $(geometry "$POPOVER"); $(xprop -id "$POPOVER" _NET_WM_WINDOW_TYPE _NET_FRAME_EXTENTS WM_NORMAL_HINTS 2>&1 | tr '\n' ' ' | tr -s ' ')"
        fi
        sleep 1
        check_focus "$POPOVER" "the popover opened by Activate"
        screenshot popover_sni.png
        xdotool key Escape
        if wait_for 5 is_unmapped "$POPOVER"; then pass "Esc closes the popover opened by Activate"; else
            fail "Esc does not close the popover opened by Activate"; fi
    else
        fail "Activate opened no popover"
        list_windows
    fi
else
    fail "no status item registered with the watcher (the program log: $OUT/sni.log)"
fi
terminate_app 15 "with the D-Bus tray" || true
kill "$WATCHER" 2>/dev/null; wait "$WATCHER" 2>/dev/null

# =====================================================================================
# 3. openbox without a tray host; SIGTERM while a review runs
# =====================================================================================
echo "== openbox without a tray host"
bot resume || fail "the stand-in did not resume"
# Reviews take five minutes now, so that one is running when SIGTERM comes.
node -e 'const fs = require("fs"); const file = process.argv[1];
const scenario = JSON.parse(fs.readFileSync(file, "utf8")); scenario.reviewSeconds = 300;
fs.writeFileSync(file, JSON.stringify(scenario, null, 2));' "$TESSA_STANDIN_SCENARIO"
start_app no_tray.log TESSA_APP_DEBUG_REVIEW=101
if wait_for 30 popover_shown; then
    pass "without a tray host the popover opens in an ordinary window"
    sleep 2 # the first reading and drawing
    read -r WX WY WW WH < <(geometry "$POPOVER")
    read -r FX FY FW FH < <(frame_geometry "$POPOVER")
    if on_screen "$FX" "$FY" "$FW" "$FH"; then
        pass "the window lies wholly on screen: frame $FX,$FY (${FW}×$FH)"
    else
        fail "the window leaves the screen: its inside at $WX,$WY (${WW}×$WH), its frame at $FX,$FY (${FW}×$FH) on ${SCREEN_W}×$SCREEN_H"
    fi
    screenshot no_tray_window.png
else
    fail "without a tray host no window appeared"
    list_windows
fi

review_runs() { ps -o args= --ppid "$APP" 2>/dev/null | grep -q ' review 101'; }
if wait_for 60 review_runs; then
    pass "the program's review of !101 runs"
    before=$(descendants "$APP")
    calls_before=$(wc -l < "$CALLS" 2>/dev/null || echo 0)
    started=$(date +%s%N) killed=""
    kill -TERM "$APP"
    if wait_for 10 app_ended; then
        wait "$APP"; status=$?
        pass "SIGTERM while a review runs ends the program within 10 s ($(( ($(date +%s%N) - started) / 1000000 )) ms)"
        [ $status -eq 0 ] && pass "it ends with status 0" || fail "it ends with status $status"
    else
        fail "SIGTERM while a review runs: the program is still running after 10 s"
        list_windows
        screenshot sigterm_stuck.png
        kill -KILL "$APP"; wait "$APP" 2>/dev/null
        killed=yes
    fi
    sleep 0.5
    left=""
    for pid in $before; do kill -0 "$pid" 2>/dev/null && left="$left $pid:$(tr '\0' ' ' < /proc/$pid/cmdline 2>/dev/null)"; done
    if [ -n "$killed" ]; then note "(killed: whether its children end with it is not judged; left:${left:- none})"
    elif [ -z "$left" ]; then pass "no child of the program is left"
    else fail "children left running:$left"; fi
    # A session's end leaves the bot and its agent alone: nothing is unloaded
    # and the bot is not told to stop.
    if "$LAUNCHCTL" list "$LABEL" >/dev/null 2>&1; then pass "the bot's agent stays loaded"; else
        fail "the bot's agent was unloaded at the session's end"; fi
    told=$(tail -n +$((calls_before + 1)) "$CALLS" 2>/dev/null | node -e '
        const lines = require("fs").readFileSync(0, "utf8").split("\n").filter(Boolean);
        for (const line of lines) { const call = JSON.parse(line); if (["stop", "pause"].includes(call.argv[0])) console.log(call.argv.join(" ")); }')
    [ -z "$told" ] && pass "the bot is not told to stop" || fail "the bot was told: $told"
else
    fail "the program's review of !101 did not start (log: $OUT/no_tray.log)"
    terminate_app 15 "without a tray host" || true
fi

echo "logs and pictures: $OUT"
[ $failures -eq 0 ] && echo "end to end with a tray: all passed" || echo "end to end with a tray: $failures failed"
exit $(( failures > 0 ))
