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
#      of the popover and of the detail window reads right; every checkable
#      control of theirs acts on each of its actions as a click does: the
#      header's switch really switches the bot off and on (the agent as
#      launchctl lists it) and reads so only then, a filter pill's choice is
#      kept.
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
LABEL="cz.example.tessaline-e2e-tray"
PROBLEMS="Problémy u review"
source "$SOURCE/testing/session.sh"
source "$SOURCE/tests/shell/program_windows.sh"

require "$(missing_packages)"

rm -rf "$OUT" && mkdir -p "$OUT"
session_begin e2e-tray

# The process and everything below it, by parent links.
descendants() {
    local parent=$1 child
    for child in $(ps -o pid= --ppid "$parent" 2>/dev/null); do
        echo "$child"
        descendants "$child"
    done
}
rows_found() { [ -n "$(probe rows "$PROBLEMS")" ]; }

# ---- A private session bus, X server, accessibility bus and window manager ----------
session_bus
session_display 1920x1080
session_accessibility
session_openbox
start_other

# ---- The bot's home: the demo --------------------------------------------------------
# The agent as the set-up writes it, except that it does not tick at load:
# its first tick would come after ten minutes, so the only review that runs
# is the one this test starts.
seed_home "$WORK/home" "$LABEL" --demo --quiet-agent --notify-app "$(readlink -f "$TESSALINE")" || exit 1
use_home "$WORK/home"
CALLS="$HOME/.local/state/tessaline/standin/calls.jsonl"
bot() { node "$SOURCE/testing/bot/bin/tessaline" "$@" > /dev/null 2>&1; }
# What the program keeps of the run kinds its filter pills hold (a value
# stored empty is none).
KEPT="grep -e '^runsKinds=.' '$HOME/.config/tessaline-app/settings.ini'"

# =====================================================================================
# 1. openbox with trayer, an XEmbed tray at the top edge
# =====================================================================================
echo "== openbox with an XEmbed tray (trayer)"
start_trayer

# A paused bot, so that the popover shows its pause tile too.
bot pause 30m || fail "the stand-in did not pause"
start_app tray.log
if wait_for 30 find_icon; then
    pass "the icon sits in trayer's panel at $ICON_X,$ICON_Y (${ICON_W}×$ICON_H)"
else
    fail "no tray icon appeared in trayer's panel"
    list_windows
fi

if [ -n "$ICON" ]; then
    focus_other
    click_icon
    if wait_for 15 popover_shown; then
        pass "a click on the icon opens the popover"
        # Its final place and the focus, once the program is at rest.
        wait_for 10 has_focus "$POPOVER"
        settle "$APP"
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
        check_focus "$POPOVER" "the popover opened by a click"
        screenshot popover_tray.png
        # Every tab of the popover as it shows.
        TABS=$(probe tabs)
        [ -n "$TABS" ] || fail "the popover shows no tabs over AT-SPI"
        while read -r tab_x tab_y tab_name; do
            [ -n "$tab_x" ] || continue
            click_at "$tab_x" "$tab_y"
            settle "$APP"
            check_accessibility "the popover's tab \"${tab_name%%,*}\"" atspi_popover.txt
            check_toggles "the popover's tab \"${tab_name%%,*}\"" "$KEPT" --skip Zapnuto
        done <<<"$TABS"
        read -r tab_x tab_y _ <<<"$(head -n1 <<<"$TABS")"
        [ -n "$tab_x" ] && click_at "$tab_x" "$tab_y" && settle "$APP"

        # The header's switch as a screen reader works it: each of its actions
        # switches the bot off, then on, as a click does (no review runs: no
        # question); it reads "not checked" only once launchctl lists the
        # agent no more, and "checked" only once it lists it again.
        agent_state='status=0; "$LAUNCHCTL" list "$LABEL" >/dev/null 2>&1 || status=$?
            case $status in 0) echo loaded ;; 113) echo unloaded ;; *) echo "cannot tell ($status)" ;; esac'
        check_toggles "the bot's switch" "LAUNCHCTL='$LAUNCHCTL' LABEL='$LABEL'; $agent_state" --ordered --only Zapnuto
        switched=$(grep -c $'\tchecked | loaded -> not checked | unloaded -> checked | loaded$' <<<"$TOGGLES")
        if [ "$switched" -ge 2 ] && ! grep -q '^FAIL' <<<"$TOGGLES"; then
            pass "each action of the switch (toggle, press) switched the bot off and on again"
        else
            fail "the switch's actions did not each switch the bot off and on again"
        fi
        if "$LAUNCHCTL" list "$LABEL" >/dev/null 2>&1; then pass "the agent is loaded again"; else
            fail "the agent stays unloaded after the switch was worked"; fi

        xdotool key Escape
        if wait_for 5 is_unmapped "$POPOVER"; then pass "Esc closes the popover"; else
            fail "Esc does not close the popover"; focus_other; fi
    else
        fail "a click on the icon opened no popover"
        list_windows
    fi

    # Another window taking the focus closes it.
    wait_for 5 is_unmapped "${POPOVER:-0}"
    if open_popover; then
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
    ROWS=""
    if open_popover; then
        wait_for 20 rows_found
        ROWS=$(probe rows "$PROBLEMS")
    fi
    if [ -z "$ROWS" ]; then
        fail "no row of \"$PROBLEMS\" was found in the popover"
    else
        note "problem rows: $(cut -d' ' -f5- <<<"$ROWS" | paste -sd ',' | sed 's/,/, /g')"
        read -r FIRST_IID FIRST_X FIRST_Y FIRST_SHOWN _ <<<"$(head -n1 <<<"$ROWS")"
        click_at "$FIRST_X" "$FIRST_Y"
        if wait_for 15 find_detail "$FIRST_IID"; then
            DETAIL=$(find_detail "$FIRST_IID")
            pass "a click on the first problem row (!$FIRST_IID) opens the detail window"
            if wait_for 5 is_unmapped "$POPOVER"; then pass "the popover closes when the detail window opens"; else
                fail "the popover stays open over the detail window it opened"; fi
            wait_for 10 has_focus "$DETAIL"
            settle "$APP"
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
            open_popover
            row=$(probe rows "$PROBLEMS" | awk -v iid="$iid" '$1 == iid' | head -n1)
            read -r _ row_x row_y row_shown _ <<<"$row"
            if [ "$row_shown" = 1 ]; then click_at "$row_x" "$row_y"
            else probe press "$PROBLEMS" "$(probe rows "$PROBLEMS" | awk -v iid="$iid" '$1 == iid { print NR - 1; exit }')" >/dev/null; fi
        fi
        state=none
        detail_shown() { state=$(probe detail "$iid"); case $state in content|failure*) return 0 ;; esac; return 1; }
        wait_for 30 detail_shown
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
            check_toggles "the detail window (!$iid)" "$KEPT"
        fi
        index=$((index + 1))
    done <<<"$ROWS"
    if [ -z "$DETAIL_READ" ] && [ -n "$ROWS" ]; then
        screenshot detail.png
        fail "no problem row's detail showed a merge request, so its accessibility tree was not read"
    fi
fi

terminate_app 15 "with the tray" || true
stop_trayer

# =====================================================================================
# 2. openbox with a StatusNotifierWatcher on the session bus
# =====================================================================================
echo "== openbox with a StatusNotifierWatcher (D-Bus tray)"
setsid "$SNI_WATCHER" > "$WORK/watcher.out" 2>&1 &
WATCHER=$!
started $WATCHER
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
    pointer_to $((SCREEN_W - 20)) 5
    dbus-send --session --print-reply --dest="$ITEM" "$ITEM_PATH" org.kde.StatusNotifierItem.Activate \
        int32:$((SCREEN_W - 20)) int32:5 > "$WORK/activate.out" 2>&1 || fail "Activate: $(cat "$WORK/activate.out")"
    if wait_for 15 popover_shown; then
        pass "Activate opens the popover"
        wait_for 10 has_focus "$POPOVER"
        settle "$APP"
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
            note "at rest: $(geometry "$POPOVER"); $(xprop -id "$POPOVER" _NET_WM_WINDOW_TYPE _NET_FRAME_EXTENTS WM_NORMAL_HINTS 2>&1 | tr '\n' ' ' | tr -s ' ')"
        fi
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
kill "$WATCHER" 2>/dev/null
wait_for 10 eval '! kill -0 "$WATCHER"' 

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
    settle "$APP"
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
    term_at=${EPOCHREALTIME/./} killed=""
    kill -TERM "$APP"
    if wait_for 10 app_ended; then
        wait "$APP"; status=$?
        pass "SIGTERM while a review runs ends the program within 10 s ($(( (${EPOCHREALTIME/./} - term_at) / 1000 )) ms)"
        [ $status -eq 0 ] && pass "it ends with status 0" || fail "it ends with status $status"
    else
        fail "SIGTERM while a review runs: the program is still running after 10 s"
        list_windows
        screenshot sigterm_stuck.png
        kill -KILL "$APP"; wait "$APP" 2>/dev/null
        killed=yes
    fi
    children_ended() { local pid; for pid in $before; do running "$pid" && return 1; done; return 0; }
    wait_for 5 children_ended
    left=""
    for pid in $before; do running "$pid" && left="$left $pid:$(tr '\0' ' ' < /proc/$pid/cmdline 2>/dev/null)"; done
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
