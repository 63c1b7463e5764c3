# What the end-to-end tests of the real program read of its windows and how
# they work them, as a user does: X for where windows lie and which has the
# focus, xdotool for the pointer and the keys, AT-SPI (atspi_probe.py) for
# what a screen reader reads. Sourced after testing/session.sh; the test sets
# $OUT (pictures and trees), $APP (the program's pid, set by start_app) and
# counts with fail and pass.

PROBE="$SOURCE/tests/shell/atspi_probe.py"
# Debian's pyatspi is built for the system's Python, whatever python3 is first on PATH.
PYTHON=/usr/bin/python3

note() { echo "   $*"; }

# The Debian packages the tests under X need that are missing.
missing_packages() {
    missing_tools Xvfb:xvfb openbox:openbox trayer:trayer xdotool:xdotool xwininfo:x11-utils xprop:x11-utils \
        xmessage:x11-utils import:imagemagick dbus-daemon:dbus-daemon dbus-send:dbus-bin node:nodejs
    [ -x /usr/libexec/at-spi-bus-launcher ] || printf ' %s' at-spi2-core
    "$PYTHON" -c 'import pyatspi' 2>/dev/null || printf ' %s' python3-pyatspi
}

# ---- The program -----------------------------------------------------------------------

# start_app <log file> [VARIABLE=value...]: the program in a process group of
# its own, with the accessibility bridge on; its pid in $APP.
start_app() {
    local log=$1; shift
    env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@" setsid "$TESSALINE" > "$OUT/$log" 2>&1 &
    APP=$!
    started "$APP"
}
app_ended() { ! kill -0 "$APP" 2>/dev/null; }
# The program runs no child and is at rest (its checks and loads are over).
app_idle() { [ -z "$(ps -o pid= --ppid "$APP" 2>/dev/null)" ] && process_quiet "$APP"; }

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

# ---- Its windows -------------------------------------------------------------------------

focused_window() { xdotool getwindowfocus 2>/dev/null; }
active_window() { xdotool getactivewindow 2>/dev/null; }
has_focus() { [ "$(focused_window)" = "$1" ]; }

# The program's shown windows bigger than a tray icon (its popover, its windows).
app_windows() {
    local window w h
    for window in $(shown_windows "$APP"); do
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
# The shown window of that title.
find_titled() { # title
    local window
    for window in $(app_windows); do
        [ "$(window_name "$window")" = "$1" ] && { echo "$window"; return 0; }
    done
    return 1
}
list_windows() {
    local window
    for window in $(shown_windows "$APP"); do
        note "window $window \"$(window_name "$window")\" at $(geometry "$window")"
    done
}
screenshot() { import -window root "$OUT/$1" 2>/dev/null && note "screenshot: $OUT/$1"; }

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

# check_frame <window> <what>: the window and its frame lie wholly on the screen.
check_frame() {
    local x y w h
    read -r x y w h < <(frame_geometry "$1")
    if [ -n "${x:-}" ] && on_screen "$x" "$y" "$w" "$h"; then
        pass "$2 lies wholly on the ${SCREEN_W}×$SCREEN_H screen: frame $x,$y (${w}×$h)"
    else
        fail "$2 leaves the ${SCREEN_W}×$SCREEN_H screen: frame ${x:-?},${y:-?} (${w:-?}×${h:-?}), inside $(geometry "$1")"
    fi
}

# ---- Another application, so that the focus has somewhere else to be ---------------------

start_other() {
    setsid xmessage -geometry 360x90+80+120 -name other -buttons "" "Other application" > /dev/null 2>&1 &
    started $!
    wait_for 20 bash -c 'xdotool search --onlyvisible --classname other | grep -q .'
    OTHER=$(xdotool search --onlyvisible --classname other | head -n1)
}
other_active() { [ "$(active_window)" = "$OTHER" ]; }
# Moves the pointer to x y. xdotool's --sync waits until the pointer has
# moved, which is forever when it stands there already: it is moved only from
# elsewhere, and waited for 10 s at the most.
pointer_to() {
    local X= Y= SCREEN= WINDOW=
    eval "$(xdotool getmouselocation --shell)"
    [ "$X" = "$1" ] && [ "$Y" = "$2" ] && return 0
    timeout 10 xdotool mousemove --sync "$1" "$2"
}
# A click (button $3, else 1) at x y.
click_at() {
    pointer_to "$1" "$2"
    xdotool click "${3:-1}"
}

focus_other() {
    local x y w h
    read -r x y w h < <(geometry "$OTHER")
    click_at $((x + w / 2)) $((y + h / 2))
    wait_for 5 other_active
}

# ---- trayer, an XEmbed tray --------------------------------------------------------------

start_trayer() {
    setsid trayer --edge top --align right --widthtype request --height 26 --SetDockType true --SetPartialStrut true \
        --transparent false > "$WORK/trayer.log" 2>&1 &
    TRAYER=$!
    started $TRAYER
    wait_for 20 bash -c 'xdotool search --onlyvisible --class trayer | grep -q .' || fail "trayer did not start"
}
stop_trayer() {
    kill "$TRAYER" 2>/dev/null
    wait_for 10 eval '! kill -0 "$TRAYER"'
}

# The icon: the program's window inside trayer's panel (which grows with its
# icons); its place in ICON_X, ICON_Y, ICON_W, ICON_H.
ICON=""
find_icon() {
    local window x y w h panel
    panel=$(xdotool search --onlyvisible --classname '^panel$' 2>/dev/null | head -n1)
    read -r PANEL_X PANEL_Y PANEL_W PANEL_H < <(geometry "${panel:-0}")
    for window in $(shown_windows "$APP"); do
        read -r x y w h < <(geometry "$window")
        if [ -n "$x" ] && [ "$x" -ge "${PANEL_X:-0}" ] && [ "$y" -ge "${PANEL_Y:-0}" ] &&
           [ $((x + w)) -le $((${PANEL_X:-0} + ${PANEL_W:-0})) ] && [ $((y + h)) -le $((${PANEL_Y:-0} + ${PANEL_H:-0})) ]; then
            ICON=$window
            read -r ICON_X ICON_Y ICON_W ICON_H < <(geometry "$ICON")
            return 0
        fi
    done
    return 1
}
click_icon() { click_at $((ICON_X + ICON_W / 2)) $((ICON_Y + ICON_H / 2)); }
# Opens the popover with clicks on the icon: a click that comes just after
# the popover closed by itself belongs to that closing and is let go, so it
# clicks again while the popover does not show.
open_popover() {
    local tries
    for tries in 1 2 3; do
        popover_shown && return 0
        click_icon
        wait_for 10 popover_shown && return 0
    done
    return 1
}

# wheel <window> <clicks> <up|down>: turns the wheel over the middle of the window.
wheel() {
    local x y w h
    read -r x y w h < <(geometry "$1")
    pointer_to $((x + w / 2)) $((y + h / 2))
    xdotool click --repeat "$2" --delay 20 "$([ "$3" = up ] && echo 4 || echo 5)"
    settle "$APP" 10
}

# The page tabs of the windows named by the pattern, by the names before
# their counts ("Běhy" of "Běhy, 8, něco selhalo"), one a line.
tab_names() { probe tabs "$1" | cut -d' ' -f3- | sed 's/,.*//'; }

# click_tab <window> <window name pattern> <tab name>: clicks the page tab,
# the window's content turned with the wheel until the tab is in sight.
click_tab() {
    local x y w h tab_x tab_y tries
    read -r x y w h < <(geometry "$1")
    for tries in 1 2 3 4 5 6 7 8 9 10; do
        read -r tab_x tab_y < <(probe tabs "$2" | awk -v name="$3" '
            { rest = $0; sub(/^[^ ]+ [^ ]+ /, "", rest); sub(/,.*/, "", rest) } rest == name { print $1, $2; exit }')
        [ -n "${tab_x:-}" ] || return 1
        if [ "$tab_y" -ge $((y + 4)) ] && [ "$tab_y" -le $((y + h - 4)) ]; then
            click_at "$tab_x" "$tab_y"
            settle "$APP"
            return 0
        fi
        wheel "$1" 3 "$([ "$tab_y" -gt $((y + h)) ] && echo down || echo up)"
    done
    return 1
}

# ---- What a screen reader reads ----------------------------------------------------------

probe() { "$PYTHON" "$PROBE" "$APP" "$@"; }

# read_tree <probe command> <what it passes> <what> <tree file> [window name
# pattern]: reads the program's shown windows (those whose name matches) with
# the probe's check or plain and says what it finds.
read_tree() {
    local report
    if ! wait_for 20 probe ready; then
        fail "$3: the program is not on the accessibility bus"
        return
    fi
    report=$(probe "$1" "$OUT/$4" ${5:+"$5"} 2>&1)
    case $? in
        0) pass "$3: $2" ;;
        1) report_problems "$3" "$4" "$report" ;;
        *) fail "$3: the accessibility tree could not be read: $report" ;;
    esac
}
# check_accessibility <what> <tree file> [window name pattern]
check_accessibility() {
    read_tree check "every focusable control has a name, no name or description holds markup or isolation marks" "$@"
}
# check_plain <what> <tree file> [window name pattern]
check_plain() {
    read_tree plain "titles, names and descriptions are plain text, and every shown text has a name" "$@"
}

# check_toggles <what> <state command> [probe toggles options...]: every
# checkable control shown (the options narrow them) worked by each of its
# actions as a screen reader works it, there and back: it reads the other
# state and what the state command prints (the program's kept choices, the
# agent's state) changes with it, and both come back.
check_toggles() {
    local what=$1 report status; shift
    report=$(probe toggles "$@" 2>&1); status=$?
    case $status in
        0) pass "$what: every checkable control acts on its actions as a click does"
           sed 's/^/     /; s/\t/  /g' <<<"$report" ;;
        2) note "$what: no checkable control" ;;
        *) fail "$what: a checkable control does not act on its actions as a click does:"
           sed 's/^/     /; s/\t/  /g' <<<"$report" | head -n 12 ;;
    esac
    TOGGLES=$report
}

report_problems() { # what, tree file, report
    fail "$1: $(grep -c . <<<"$3") read wrongly ($(sed 's/ — .*//' <<<"$3" | sort | uniq -c |
        sed 's/^ *\([0-9]*\) /\1× /' | paste -sd ';' | sed 's/;/, /g'); all in $OUT/$2.problems):"
    printf '%s\n' "$3" >> "$OUT/$2.problems"
    sed 's/^/     /' <<<"$3" | head -n 8
}

# ---- Moving, closing and maximizing windows, as a user does with openbox --------------

# Raises the window and gives it the focus through the window manager
# (_NET_ACTIVE_WINDOW), as a click on a task bar does.
raise_window() {
    timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1
    settle "$APP" 10
}
# A spot on the window's title bar, "x y": clear of the icon at its left
# end (a press there opens openbox's window menu).
title_spot() {
    local x y w h
    read -r x y w h < <(frame_geometry "$1")
    echo "$((x + 40)) $((y + 8))"
}
# drag_title <window> <dx> <dy>: drags the window by its title bar: the button
# pressed there, the pointer moved in steps, released. The program sees none
# of it; the window manager moves the frame.
drag_title() {
    local sx sy step
    raise_window "$1"
    read -r sx sy < <(title_spot "$1")
    pointer_to "$sx" "$sy"
    xdotool mousedown 1
    for step in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove $((sx + $2 * step / 10)) $((sy + $3 * step / 10))
        sleep 0.03
    done
    xdotool mouseup 1
    settle "$APP" 10
}
is_maximized() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }
is_normal() { ! is_maximized "$1"; }
# focus_window <window> <what is not done without the focus>: the window
# raised through the window manager, twice at the most; true once it has the
# focus (and so lies on top), otherwise says where the focus is.
focus_window() {
    for _ in 1 2; do
        raise_window "$1"
        wait_for 5 has_focus "$1" && return 0
    done
    note "$2: the focus is on $(focused_window) \"$(window_name "$(focused_window)")\", not on $1"
    return 1
}
# toggle_maximized <window>: a double click on the title bar (openbox's
# ToggleMaximize) once the window has the focus (without it another window
# may lie over the spot); true once the window is maximized or restored.
toggle_maximized() {
    local sx sy was
    is_maximized "$1" && was=is_normal || was=is_maximized
    focus_window "$1" "no double click on the title bar" || return 1
    read -r sx sy < <(title_spot "$1")
    pointer_to "$sx" "$sy"
    xdotool click --repeat 2 --delay 80 1
    wait_for 10 "$was" "$1" && settle "$APP" 10
}
# close_window <window>: Alt+F4 to the window once it has the focus; true once
# it is unmapped. Without the focus nothing is pressed: Alt+F4 closes
# whichever window has it, and on the popover's ordinary window that asks the
# program to quit.
close_window() {
    focus_window "$1" "Alt+F4 not pressed" || return 1
    xdotool key alt+F4
    wait_for 10 is_unmapped "$1"
}
# kept_frame <x> <y> <width> <height>: "x y" of a frame of that size put at
# x y, moved in as far as the screen needs.
kept_frame() {
    local x=$1 y=$2
    [ $((x + $3)) -gt "$SCREEN_W" ] && x=$((SCREEN_W - $3))
    [ $((y + $4)) -gt "$SCREEN_H" ] && y=$((SCREEN_H - $4))
    [ "$x" -lt 0 ] && x=0
    [ "$y" -lt 0 ] && y=0
    echo "$x $y"
}
