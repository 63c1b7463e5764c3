#!/usr/bin/env bash
# What the title bars of the real program read and where its windows lie, on
# a private 1920×1080 X server with no window manager and then with openbox:
# the onboarding window of a first start, the update-pending, debug settings
# and detail windows the debug variables open, and the popover's ordinary
# window. Each title is exactly the window's own (the platform appends
# nothing), and each window, frame included, lies wholly on the screen.
#   window_titles.sh <tessaline> <tessaline-launchctl> <source dir> <output dir>
set -uo pipefail

TESSALINE=$1 LAUNCHCTL=$2 SOURCE=$3 OUT=$4
source "$SOURCE/testing/session.sh"

rm -rf "$OUT" && mkdir -p "$OUT"
session_begin titles
session_bus
session_display 1920x1080

TITLES=("Tessaline: kontrola prostředí" "Tessaline: aktualizace" "Tessaline: nastavení"
    "!101 Oprava přihlášení přes SSO" "Tessaline")
declare -A SEEN=()
# Notes the program's shown windows by their titles; true once every title shows.
all_titles_shown() {
    local window name expected
    for window in $(shown_windows "$APP"); do
        name=$(window_name "$window")
        for expected in "${TITLES[@]}"; do [ "$name" = "$expected" ] && SEEN[$expected]=$window; done
    done
    [ ${#SEEN[@]} -eq ${#TITLES[@]} ]
}

check_run() { # <what> [window manager]
    local what=$1 manager=${2:-} home="$WORK/home-$1" expected window found
    [ -n "$manager" ] && session_openbox
    # A first start: no "onboardingDone"; the stand-in bot's checkout.
    seed_home "$home" cz.example.tessaline-titles --first-start
    use_home "$home"
    TESSA_APP_DEBUG_POSTPONED_UPDATE= TESSA_APP_DEBUG_SETTINGS=models TESSA_APP_DEBUG_DETAIL=101 \
        setsid "$TESSALINE" >"$OUT/$what.log" 2>&1 &
    APP=$!
    started $APP
    SEEN=()
    wait_for 60 all_titles_shown
    # Placed once their content has its size.
    settle "$APP"
    import -window root "$OUT/$what.png" 2>/dev/null
    for expected in "${TITLES[@]}"; do
        window=${SEEN[$expected]:-}
        if [ -z "$window" ]; then
            fail "$what: no window titled \"$expected\"; shown: $(for w in $(shown_windows "$APP"); do printf '"%s" ' "$(window_name "$w")"; done)"
            continue
        fi
        found=$(window_name "$window" WM_NAME)
        [ "$found" = "$expected" ] && pass "$what: the title bar reads \"$expected\"" \
            || fail "$what: WM_NAME reads \"$found\", not \"$expected\""
        read -r fx fy fw fh < <(frame_geometry "$window")
        if on_screen "$fx" "$fy" "$fw" "$fh"; then
            pass "$what: \"$expected\" lies wholly on the screen: frame $fx,$fy ${fw}×$fh"
        else
            fail "$what: \"$expected\" leaves the screen: frame $fx,$fy ${fw}×$fh"
        fi
    done
    kill -TERM "$APP"
    app_ended() { ! kill -0 "$APP" 2>/dev/null; }
    wait_for 10 app_ended || fail "$what: the program did not end on SIGTERM"
    if [ -n "$manager" ]; then
        kill "$OPENBOX" 2>/dev/null
        wait_for 10 eval '! kill -0 "$OPENBOX"'
    fi
}

check_run bare
if command -v openbox >/dev/null; then
    check_run openbox openbox
else
    echo "note: no openbox here (make deps installs it); only the bare server was tried"
fi

echo "screenshots: $OUT"
[ $failures -eq 0 ] && echo "window titles: all passed" || echo "window titles: $failures failed"
exit $(( failures > 0 ))
