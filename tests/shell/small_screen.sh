#!/usr/bin/env bash
# The real program on a small screen, in a home of hostile outside text: a
# private X server of 1280×720 with openbox, a private session bus with the
# accessibility bus on it, and the demo's home seeded with --hostile (titles,
# authors and a project name holding open bidirectional overrides and
# isolates, line breaks, control characters, markup, emoji, a title of 5 000
# characters).
#   1. A first start in an empty home: the onboarding window lies wholly on
#      screen, its title bar included; it is the active window, also once
#      the popover's ordinary window has come up for want of a tray, and its
#      focused control is in sight and not "Hotovo".
#      Its options of a new configuration, each chosen by each of its
#      actions over AT-SPI as a screen reader chooses it, read chosen and the
#      one chosen before not; the configuration made is made of the choices
#      taken so.
#      The popover's ordinary window, dragged aside by its title bar, stays
#      where the user put it when its content grows.
#   2. No tray host, the detail of !101, the postponed update and the
#      program's own review of !101 running: the popover's ordinary window,
#      the detail window, the update window, the settings window on each of
#      its tabs and the stop question asked by SIGINT lie wholly on screen;
#      the settings' switches, worked over AT-SPI, change what the window
#      holds (its edits, the login item) as a click does, and one saved is in
#      the configuration;
#      no window title, accessible name or description holds a
#      bidirectional control or a control character, and no shown text is
#      without a name. What the popover's footer tells (a run's archive
#      that is not on disk, of the hostile project) is heard with its
#      text, and the log of a run, over the detail window, is read as its
#      rows: plain, without isolation marks. The detail and the settings
#      window, dragged by their title bars, closed and opened again, come
#      back where the user put them; the detail, maximized and restored,
#      comes back at its place and size, and so do both, dragged, closed
#      maximized, opened again (maximized) and restored. The detail window,
#      given a size from outside the program within the screen, keeps it;
#      given one taller than the screen, as a window manager restoring a
#      size from before does, it comes back wholly on screen.
#   3. trayer, an XEmbed tray: the popover lies wholly on screen and reads
#      plain on each of its tabs; Tab from its footer wraps to the header's
#      switch and brings it into sight; a search typed in it is gone once
#      the popover closed and opened again.
# One start of the program for each. Pictures and accessibility trees go to
# the output folder.
#   small_screen.sh <tessaline> <tessaline-launchctl> <source dir> <output dir>
set -uo pipefail

TESSALINE=$1 LAUNCHCTL=$2 SOURCE=$3 OUT=$4
LABEL="cz.example.tessaline-small"
source "$SOURCE/testing/session.sh"
source "$SOURCE/tests/shell/program_windows.sh"

require "$(missing_packages)"

rm -rf "$OUT" && mkdir -p "$OUT"
session_begin small
session_bus
session_display 1280x720
session_accessibility
session_openbox
start_other

SETTINGS_TITLES='^(Bot|Modely|Účty|Projekty|Prompty|Aplikace)$'
SEARCH_NAME="Hledat MR: číslo, název, autor, projekt"

# check_kept <window> <what> <x> <y>: the window's frame lies at x y, moved
# in as far as the screen needs for the size it has now.
check_kept() {
    local x y w h expected
    read -r x y w h < <(frame_geometry "$1")
    expected=$(kept_frame "$3" "$4" "$w" "$h")
    if [ "$x $y" = "$expected" ]; then
        pass "$2 lies where the user put it: frame $x,$y (${w}×$h)"
    else
        fail "$2 lies at $x,$y (${w}×$h), not where the user put it ($3,$4, in at $expected)"
        screenshot "not_kept_$(date +%s%N).png"
    fi
}

# maximized_now <window>: maximized as the window manager shows it, its frame
# as wide as the screen (the program writes the state itself before the
# window is mapped).
maximized_now() {
    local w
    is_maximized "$1" && read -r _ _ w _ < <(frame_geometry "$1") && [ "${w:-0}" -ge "$SCREEN_W" ]
}

# closed_maximized <what> <variable naming the window> <command opening it
# again, which sets the variable>: the window, dragged by its title bar,
# maximized, closed with Alt+F4 and opened again from the program, comes
# back maximized; restored, it lies where it was dragged to (moved in as far
# as the screen needs), as big as it was before it was maximized.
closed_maximized() {
    local what=$1 variable=$2 reopen=$3 x0 y0 w0 h0 x y w h
    drag_title "${!variable}" -60 10
    read -r x0 y0 w0 h0 < <(frame_geometry "${!variable}")
    read -r x0 y0 < <(kept_frame "$x0" "$y0" "$w0" "$h0")
    if ! toggle_maximized "${!variable}"; then
        fail "a double click on the title bar of $what did not maximize it"
    elif ! close_window "${!variable}"; then
        fail "Alt+F4 did not close $what, maximized"
    elif ! eval "$reopen"; then
        fail "$what, closed maximized, did not open again"
    elif ! wait_for 10 maximized_now "${!variable}"; then
        fail "$what, closed maximized, opened again not maximized"
    elif ! { settle "$APP"; toggle_maximized "${!variable}"; }; then
        fail "a double click on the title bar of $what, closed maximized and opened again, did not restore it"
    else
        read -r x y w h < <(frame_geometry "${!variable}")
        [ "$x $y $w $h" = "$x0 $y0 $w0 $h0" ] &&
            pass "$what, closed maximized, opened again and restored, is back at $x,$y (${w}×$h)" ||
            fail "$what, closed maximized, opened again and restored, is at $x,$y (${w}×$h), not $x0,$y0 (${w0}×$h0)"
    fi
}

# given_size <window> <what>: the window, sized from outside the program
# (the window manager does it for xdotool as for the window itself), keeps
# a size within the screen; given one taller than the screen it comes back
# wholly on screen, as tall as the screen lets it be.
given_size() {
    local x y w h
    sized_to() { read -r _ _ w h < <(geometry "$1"); [ "$w" = "$2" ] && [ "$h" = "$3" ]; }
    xdotool windowsize "$1" 560 440
    if wait_for 10 sized_to "$1" 560 440 && settle "$APP" 10 && sized_to "$1" 560 440; then
        pass "$2, sized within the screen from outside the program, keeps that size"
    else
        fail "$2, sized 560×440 from outside the program, is $(geometry "$1")"
    fi
    back_on_screen() {
        read -r x y w h < <(frame_geometry "$1")
        [ -n "${x:-}" ] && [ "$h" -gt 500 ] && on_screen "$x" "$y" "$w" "$h"
    }
    xdotool windowsize "$1" 560 $((SCREEN_H + 40))
    if wait_for 10 back_on_screen "$1" && settle "$APP" 10 && back_on_screen "$1"; then
        pass "$2, given a size taller than the screen from outside the program, is back on screen: frame $x,$y (${w}×$h)"
    else
        fail "$2, given a size taller than the screen from outside the program, is at frame ${x:-?},${y:-?} (${w:-?}×${h:-?})"
        screenshot "outgrown_$(date +%s%N).png"
    fi
}

# The popover's ordinary window, dragged aside by its title bar, stays there
# when its content grows: the configuration made from the onboarding window
# (pressed over AT-SPI, no input to either window) brings in the runs a
# bot of an earlier install left (the demo's).
content_change_after_drag() {
    local x0 y0 w0 h0 x1 y1 state="$HOME/.local/state/tessaline"
    popover_shown || { fail "the first start shows no ordinary window of the popover"; return; }
    node "$SOURCE/testing/demo/seed.js" --home "$WORK/earlier" >/dev/null 2>&1 && mkdir -p "$state" &&
        cp "$WORK/earlier/.local/state/tessaline/runs.jsonl" "$state/runs.jsonl.new" &&
        mv "$state/runs.jsonl.new" "$state/runs.jsonl" || { fail "no runs of an earlier install"; return; }
    read -r x0 y0 w0 h0 < <(frame_geometry "$POPOVER")
    drag_title "$POPOVER" $((-x0 / 2)) $((-y0 / 2))
    read -r x1 y1 _ _ < <(frame_geometry "$POPOVER")
    [ "$x1,$y1" != "$x0,$y0" ] || { fail "the popover's ordinary window did not follow a drag of its title bar"; return; }
    grown() { local h; read -r _ _ _ h < <(frame_geometry "$POPOVER"); [ "$h" -gt "$h0" ]; }
    if probe button "Vytvořit konfiguraci" >/dev/null && wait_for 30 grown; then
        settle "$APP"
        check_kept "$POPOVER" "the popover's ordinary window, dragged, once its content grew" "$x1" "$y1"
    else
        fail "the configuration made from the onboarding window did not grow the popover's ordinary window"
    fi
}

# heard <seconds> <window name pattern> <name> <part>...: waits until a node
# of that name in the window is heard saying every part and each such node is
# read plain; what they read is left in $HEARD.
heard() {
    local deadline=$(( ${EPOCHREALTIME/./} + $1 * 1000000 )); shift
    while true; do
        HEARD=$(probe heard "$@") && return 0
        [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# What the popover's footer tells and a run's log are heard over AT-SPI, as
# they read, without the marks that isolate outside text when it is drawn:
# the folder of the hostile project's failed run of !77, whose archive is not
# on disk, puts a notice in the footer (named "Chyba"); the detail window
# shows the first problem row, and the log of its newest run opens over it
# ("Log běhu") and is closed again.
heard_plain() {
    local iid
    if ! probe press_in_row "Problémy u review" 77 "Otevřít archivní složku běhu" >/dev/null; then
        fail "no folder button in the row of !77 among the problems"
    elif heard 10 '^Tessaline$' Chyba "Archiv běhu" "!77 na disku není."; then
        pass "the footer's notice is heard, plain: $(head -n1 <<<"$HEARD")"
    else
        fail "the footer's notice is not heard plain: $(head -n3 <<<"$HEARD")"
    fi
    iid=$(probe rows "Problémy u review" | head -n1 | cut -d' ' -f1)
    if [ -z "$iid" ] || ! probe press "Problémy u review" 0 >/dev/null ||
        ! wait_for 30 eval '[ "$(probe detail "$iid")" = content ]'; then
        fail "the detail of the first problem row (!${iid:-none}) did not come"
    elif ! probe button "Log běhu" >/dev/null; then
        fail "no \"Log běhu\" button in the detail window of !$iid"
    else
        if heard 20 '^Log běhu$' "Log běhu" "review start"; then
            pass "the run's log is read, plain: $(grep '^\[text\]' <<<"$HEARD" | cut -c1-160)"
        else
            fail "the run's log is not read plain: $(head -n3 <<<"$HEARD")"
        fi
        probe button "Zavřít" '^Log běhu$' >/dev/null || fail "the run's log has no \"Zavřít\""
    fi
}

# The choices of a new configuration in the onboarding window as a screen
# reader takes them: each option chosen by each of its actions reads chosen
# and the one chosen before not, and back. Left at "shadow" and "Vyvážený"
# (by the toggle action and the press action), as the configuration made
# next is to show.
ONBOARDING_TITLE='^Tessaline: kontrola prostředí$'
onboarding_toggles() {
    check_toggles "onboarding's choices" - --window "$ONBOARDING_TITLE" --options
    probe act "shadow: komentář se jen archivuje" toggle "$ONBOARDING_TITLE" >/dev/null &&
        probe act "Vyvážený" press "$ONBOARDING_TITLE" >/dev/null ||
        fail "onboarding's options \"shadow\" and \"Vyvážený\" could not be taken over AT-SPI"
}
# The configuration made from onboarding holds the choices taken over AT-SPI.
onboarding_made() {
    local config="$HOME/.config/tessaline/config.json" made
    wait_for 20 test -s "$config"
    made=$(node -e 'const c = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
        console.log((c.post || {}).mode, (c.daemon || {}).maxReviewsPerDay)' "$config" 2>&1)
    [ "$made" = "shadow 8" ] && pass "the configuration made holds the choices taken over AT-SPI (shadow, Vyvážený)" ||
        fail "the configuration made holds \"$made\" (mode, reviews a day), not the choices taken over AT-SPI (shadow 8)"
}

# The settings window's switches on its "Bot" tab as a screen reader works
# them: a switch of the bot's settings makes the edits differ from what is
# saved ("Uložit" can be pressed) and back; the login switch puts the
# autostart entry in the home and takes it away. That switch, taken once
# more and saved, is in the bot's configuration; taken again and saved, the
# configuration is as it was.
settings_toggles() {
    local config="$HOME/.config/tessaline/config.json" was now direction
    local saveable
    saveable=$(printf '%q ' "$PYTHON" "$PROBE" "$APP" enabled Uložit '^Bot$')
    click_tab "$SETTINGS" "$SETTINGS_TITLES" Bot || { fail "the settings tab \"Bot\" could not be clicked"; return; }
    check_toggles "the settings' switch \"Přeskakovat drafty\"" "$saveable" --window '^Bot$' --only "Přeskakovat drafty"
    check_toggles "the settings' switch \"Spustit po přihlášení\"" "ls -A '$HOME/.config/autostart' 2>/dev/null" \
        --window '^Bot$' --only "Spustit po přihlášení"
    skip_drafts() {
        node -e 'console.log(String((JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).filter || {}).skipDrafts))' \
            "$config" 2>&1
    }
    was=$(skip_drafts)
    for direction in changed back; do
        now=$(skip_drafts)
        if ! probe act "Přeskakovat drafty" toggle '^Bot$' >/dev/null; then
            fail "\"Přeskakovat drafty\" could not be toggled over AT-SPI ($direction)"
        elif ! wait_for 10 eval '[ "$(probe enabled Uložit "^Bot$")" = enabled ]'; then
            fail "\"Přeskakovat drafty\" toggled over AT-SPI leaves \"Uložit\" $(probe enabled Uložit '^Bot$') ($direction)"
        elif ! probe button Uložit '^Bot$' >/dev/null; then
            fail "\"Uložit\" could not be pressed over AT-SPI ($direction)"
        elif ! wait_for 20 eval '[ "$(skip_drafts)" != "$now" ]'; then
            fail "\"Přeskakovat drafty\" toggled over AT-SPI and saved: the configuration's filter.skipDrafts stays $(skip_drafts) ($direction)"
        else
            pass "\"Přeskakovat drafty\" toggled over AT-SPI and saved: the configuration's filter.skipDrafts is $(skip_drafts) ($direction)"
            continue
        fi
        screenshot "settings_not_saved.png"
        return
    done
    [ "$(skip_drafts)" = "$was" ] || fail "the configuration's filter.skipDrafts is $(skip_drafts), not $was as before"
}

# =====================================================================================
# 1. A first start in an empty home
# =====================================================================================
echo "== a first start in an empty home"
seed_home "$WORK/empty" "$LABEL" --first-start
use_home "$WORK/empty"
start_app first_start.log
onboarding_shown() { ONBOARDING=$(find_titled "Tessaline: kontrola prostředí"); }
if wait_for 60 onboarding_shown; then
    # Its checks over: the window as tall as it gets.
    wait_for 120 app_idle
    check_frame "$ONBOARDING" "the onboarding window"
    screenshot onboarding.png
    # The ordinary window has come up by now (no tray): behind onboarding.
    wait_for 20 popover_shown || fail "no ordinary window came up"
    if [ "$(active_window)" = "$ONBOARDING" ]; then pass "onboarding is the active window"; else
        fail "the active window is $(active_window) \"$(window_name "$(active_window)")\", not onboarding"; fi
    read -r _ focus_seen _ focus_y focus_name < <(probe focus)
    if [ "${focus_seen:-}" = 1 ] && [ "${focus_y:-720}" -lt 720 ] && [ "${focus_name:-}" != Hotovo ]; then
        pass "onboarding's focus is on \"$focus_name\", in sight"
    else
        fail "onboarding's focus is on \"${focus_name:-nothing}\" at y ${focus_y:-?}, in sight: ${focus_seen:-?}"
    fi
    onboarding_toggles
    content_change_after_drag
    onboarding_made
else
    fail "a first start showed no onboarding window"
    list_windows
fi
terminate_app 15 "the first start" || true

# =====================================================================================
# 2. The hostile home without a tray host
# =====================================================================================
echo "== the hostile home without a tray host"
# The agent does not tick at its load: the only review that runs is the
# program's own, which takes five minutes, so that it runs when the quit is asked.
seed_home "$WORK/home" "$LABEL" --demo --hostile --quiet-agent --notify-app "$(readlink -f "$TESSALINE")" || exit 1
use_home "$WORK/home"
node -e 'const fs = require("fs"); const file = process.argv[1];
const scenario = JSON.parse(fs.readFileSync(file, "utf8")); scenario.reviewSeconds = 300;
fs.writeFileSync(file, JSON.stringify(scenario, null, 2));' "$TESSA_STANDIN_SCENARIO"
start_app no_tray.log TESSA_APP_DEBUG_DETAIL=101 TESSA_APP_DEBUG_POSTPONED_UPDATE= TESSA_APP_DEBUG_REVIEW=101

windows_shown() {
    popover_shown && DETAIL=$(find_detail 101) && UPDATE=$(find_titled "Tessaline: aktualizace")
}
if wait_for 60 windows_shown; then
    settle "$APP"
    check_frame "$POPOVER" "the popover's ordinary window"
    check_frame "$DETAIL" "the detail window"
    check_frame "$UPDATE" "the update window"
    screenshot hostile_windows.png
    check_plain "the ordinary window, the detail and the update window" atspi_plain.txt
    heard_plain
else
    fail "not every window showed: the popover's ordinary window ${POPOVER:-missing}, the detail ${DETAIL:-missing}"
    list_windows
fi

# The stop question: SIGINT asks to quit while the review of !101 runs.
review_runs() {
    node -e 'const state = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
        process.exit(state.inProgress && state.inProgress["101"] ? 0 : 1)' "$HOME/.local/state/tessaline/state.json"
}
stop_asked() { STOP=$(find_titled "Ukončit Tessaline?"); }
if wait_for 60 review_runs; then
    kill -INT "$APP"
    if wait_for 30 stop_asked; then
        settle "$APP"
        check_frame "$STOP" "the stop question"
        screenshot stop_question.png
        check_plain "the stop question" atspi_stop.txt '^Ukončit Tessaline\?$'
        wait_for 10 has_focus "$STOP"
        xdotool key Escape
        if wait_for 10 is_unmapped "$STOP" && ! app_ended; then pass "Esc cancels the quit: the program runs on"; else
            fail "Esc did not cancel the stop question"; fi
    else
        fail "SIGINT while the review runs asked nothing"
        list_windows
    fi
else
    fail "no review of !101 runs (the program's log: $OUT/no_tray.log)"
fi

# The settings window, from the window's footer, on each of its tabs.
settings_shown() {
    local window
    for window in $(app_windows); do
        [[ $(window_name "$window") =~ $SETTINGS_TITLES ]] && { SETTINGS=$window; return 0; }
    done
    return 1
}
if probe button "Nastavení…" >/dev/null && wait_for 30 settings_shown; then
    settle "$APP"
    TABS=$(tab_names "$SETTINGS_TITLES")
    [ "$(grep -c . <<<"$TABS")" -eq 6 ] || fail "the settings window shows $(grep -c . <<<"$TABS") tabs, not 6"
    while read -r tab_name; do
        [ -n "$tab_name" ] || continue
        click_tab "$SETTINGS" "$SETTINGS_TITLES" "$tab_name" || { fail "the settings tab \"$tab_name\" could not be clicked"; continue; }
        check_frame "$SETTINGS" "the settings window on the tab \"$tab_name\""
        screenshot "settings_$tab_name.png"
        check_plain "the settings tab \"$tab_name\"" atspi_settings.txt "$SETTINGS_TITLES"
    done <<<"$TABS"
    settings_toggles
else
    fail "the footer's \"Nastavení…\" opened no settings window"
    list_windows
fi

# The detail and the settings window stay where the user puts them: dragged
# by the title bar, closed (Alt+F4) and opened again; maximized and restored.
if [ -n "${DETAIL:-}" ] && is_mapped "$DETAIL"; then
    drag_title "$DETAIL" -200 40
    read -r x1 y1 _ _ < <(frame_geometry "$DETAIL")
    rows=$(probe rows "Problémy u review")
    iid=${rows%% *}
    if ! close_window "$DETAIL"; then
        fail "Alt+F4 did not close the detail window"
    elif [ -z "${iid:-}" ] || ! probe press "Problémy u review" 0 >/dev/null ||
        ! wait_for 30 eval 'DETAIL=$(find_detail "$iid")'; then
        fail "the detail window did not open again from the first problem row (!${iid:-none})"
    else
        settle "$APP"
        check_kept "$DETAIL" "the detail window, dragged, closed and opened again" "$x1" "$y1"
        read -r x1 y1 w1 h1 < <(frame_geometry "$DETAIL")
        if toggle_maximized "$DETAIL" && toggle_maximized "$DETAIL"; then
            read -r x y w h < <(frame_geometry "$DETAIL")
            [ "$x $y $w $h" = "$x1 $y1 $w1 $h1" ] &&
                pass "the detail window, maximized and restored, is back at $x,$y (${w}×$h)" ||
                fail "the detail window, maximized and restored, is at $x,$y (${w}×$h), not $x1,$y1 (${w1}×$h1)"
        else
            fail "a double click on the detail window's title bar did not maximize and restore it"
        fi
        closed_maximized "the detail window" DETAIL \
            'probe press "Problémy u review" 0 >/dev/null && wait_for 30 eval "DETAIL=\$(find_detail $iid)"'
        if is_mapped "$DETAIL" && is_normal "$DETAIL"; then given_size "$DETAIL" "the detail window"; else
            note "the detail window is not shown restored: not sized from outside the program"; fi
    fi
fi
if [ -n "${SETTINGS:-}" ] && is_mapped "$SETTINGS"; then
    drag_title "$SETTINGS" 150 30
    read -r x1 y1 _ _ < <(frame_geometry "$SETTINGS")
    if close_window "$SETTINGS" && probe button "Nastavení…" >/dev/null && wait_for 30 settings_shown; then
        settle "$APP"
        check_kept "$SETTINGS" "the settings window, dragged, closed and opened again" "$x1" "$y1"
        closed_maximized "the settings window" SETTINGS 'probe button "Nastavení…" >/dev/null && wait_for 30 settings_shown'
    else
        fail "the settings window did not close with Alt+F4 and open again"
    fi
fi

terminate_app 15 "without a tray host" || true

# =====================================================================================
# 3. The hostile home with trayer
# =====================================================================================
echo "== the hostile home with an XEmbed tray (trayer)"
start_trayer
start_app tray.log
if wait_for 30 find_icon && { focus_other; open_popover; }; then
    wait_for 10 has_focus "$POPOVER"
    settle "$APP"
    check_frame "$POPOVER" "the popover"
    check_focus "$POPOVER" "the popover"
    screenshot popover.png
    TABS=$(tab_names '^Tessaline$')
    [ -n "$TABS" ] || fail "the popover shows no tabs over AT-SPI"
    while read -r tab_name; do
        [ -n "$tab_name" ] || continue
        click_tab "$POPOVER" '^Tessaline$' "$tab_name" || { fail "the popover's tab \"$tab_name\" could not be clicked"; continue; }
        check_plain "the popover's tab \"$tab_name\"" atspi_popover.txt '^Tessaline$'
    done <<<"$TABS"
    [ -n "$TABS" ] && click_tab "$POPOVER" '^Tessaline$' "$(head -n1 <<<"$TABS")"

    # Tab from the footer wraps to the header's switch, which comes into
    # sight: the focus goes to the footer (Shift+Tab from the first stop),
    # the body is scrolled down with the wheel, and Tab wraps.
    focus_where() { read -r FOCUS_INSIDE FOCUS_SEEN _ _ FOCUS_NAME < <(probe focus); [ -n "${FOCUS_INSIDE:-}" ]; }
    for _ in 1 2 3 4 5 6; do
        focus_where && [ "$FOCUS_INSIDE" = 0 ] && break
        xdotool key shift+Tab
        settle "$APP" 10
    done
    if [ "${FOCUS_INSIDE:-}" = 0 ]; then
        note "the focus is in the footer, on \"$FOCUS_NAME\""
        wheel "$POPOVER" 25 down
        read -r _ switch_seen _ < <(probe sight Zapnuto)
        [ "${switch_seen:-}" = 0 ] || note "the wheel left the header's switch in sight: the body does not scroll this far"
        for _ in 1 2 3 4 5 6; do
            xdotool key Tab
            settle "$APP" 10
            focus_where && [ "$FOCUS_INSIDE" = 1 ] && break
        done
        if [ "${FOCUS_INSIDE:-}" = 1 ] && [ "$FOCUS_SEEN" = 1 ]; then
            pass "Tab from the footer wraps to \"$FOCUS_NAME\" and brings it into sight"
        elif [ "${FOCUS_INSIDE:-}" = 1 ]; then
            fail "Tab from the footer wraps to \"$FOCUS_NAME\", which stays out of sight"
            screenshot tab_wrap.png
        else
            fail "Tab from the footer did not reach the popover's body"
        fi
    else
        fail "Shift+Tab did not bring the focus to the popover's footer (focus: ${FOCUS_NAME:-none})"
    fi

    # A search typed in the popover is gone once it closed and opened again.
    wheel "$POPOVER" 25 up
    read -r field_x field_y _ < <(probe field "$SEARCH_NAME")
    if [ -n "${field_x:-}" ]; then
        click_at "$field_x" "$field_y"
        xdotool type --delay 20 "nic takoveho"
        search_typed() { [ "$(probe field "$SEARCH_NAME" | cut -d' ' -f3-)" = "nic takoveho" ]; }
        wait_for 10 search_typed || fail "the search field does not take what is typed"
        focus_other
        wait_for 10 is_unmapped "$POPOVER" || fail "the popover stays open while another window has the focus"
        if open_popover; then
            settle "$APP"
            read -r _ _ field_text < <(probe field "$SEARCH_NAME")
            [ -z "${field_text:-}" ] && pass "the search is empty when the popover opens again" ||
                fail "the popover opens again with the search \"$field_text\""
        else
            fail "the popover did not open again"
        fi
    else
        fail "no search field \"$SEARCH_NAME\" in the popover"
    fi
else
    fail "the popover did not open from the tray icon"
    list_windows
fi
terminate_app 15 "with the tray" || true
stop_trayer

echo "logs and pictures: $OUT"
[ $failures -eq 0 ] && echo "small screen: all passed" || echo "small screen: $failures failed"
exit $(( failures > 0 ))
