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
SCREEN_W=1920 SCREEN_H=1080
RUN_ID="titles-$$-$RANDOM"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

rm -rf "$OUT" && mkdir -p "$OUT"
WORK=$(mktemp -d /tmp/tessaline-titles.XXXXXX)
export TESSA_E2E_RUN=$RUN_ID

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    # Whatever still carries this run's mark.
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}; pid=${pid%/environ}
        [ "$pid" = "$$" ] && continue
        grep -qsxz "TESSA_E2E_RUN=$RUN_ID" "$environ" && kill -KILL "$pid" 2>/dev/null
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

dbus-daemon --session --nofork --print-address=3 3>"$WORK/bus-address" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$WORK/bus-address" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/bus-address")
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "FAIL: no session bus"; exit 1; }

Xvfb -displayfd 4 -screen 0 ${SCREEN_W}x${SCREEN_H}x24 -nolisten tcp 4>"$WORK/display" 2>"$WORK/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
DISPLAY_NUMBER=$(head -n1 "$WORK/display")
[ -n "$DISPLAY_NUMBER" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$DISPLAY_NUMBER"

export TZ=UTC LANG=C.UTF-8 PATH="$SOURCE/testing/bin:/usr/bin:/bin" TESSA_LAUNCHCTL="$LAUNCHCTL"
unset XDG_CONFIG_HOME XDG_STATE_HOME XDG_DATA_HOME QT_QPA_PLATFORM

# The windows of the program (by its process id) that are shown, one id a line.
shown_windows() {
    local window
    for window in $(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        xprop -id "$window" _NET_WM_PID 2>/dev/null | grep -q "= $1\$" || continue
        xwininfo -id "$window" 2>/dev/null | grep -q "Map State: IsViewable" && echo "$window"
    done
}
# A text property of a window, as the window manager reads it.
title() { xprop -id "$1" "$2" 2>/dev/null | sed -n 's/^[^=]*= "\(.*\)"$/\1/p'; }
# The window's frame on the root: x y width height (its own area when nobody frames it).
frame() {
    local info x y w h left=0 right=0 top=0 bottom=0 extents
    info=$(xwininfo -id "$1")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/.*Width: *//p' <<<"$info")
    h=$(sed -n 's/.*Height: *//p' <<<"$info")
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$extents" ] && IFS=, read -r left right top bottom <<<"$extents"
    echo $((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))
}

check_run() { # <what> [window manager]
    local what=$1 manager=${2:-} home="$WORK/home-$1" wm_pid="" app expected
    mkdir -p "$home/run" "$home/.config/tessaline-app" && chmod 700 "$home/run"
    if [ -n "$manager" ]; then
        "$manager" >"$WORK/$what-wm.log" 2>&1 &
        wm_pid=$!
        pids+=($wm_pid)
        for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
    fi
    # A first start: no "onboardingDone"; the stand-in bot's checkout.
    cat > "$home/.config/tessaline-app/settings.ini" <<INI
[General]
repoPath=$SOURCE/testing/bot
nodePath=$SOURCE/testing/bin/node
agentLabel=cz.example.tessaline-titles
INI
    HOME="$home" XDG_RUNTIME_DIR="$home/run" TESSA_APP_DEBUG_POSTPONED_UPDATE= TESSA_APP_DEBUG_SETTINGS=models \
        TESSA_APP_DEBUG_DETAIL=101 "$TESSALINE" >"$OUT/$what.log" 2>&1 &
    app=$!
    pids+=($app)
    local titles=("Tessaline: kontrola prostředí" "Tessaline: aktualizace" "Tessaline: nastavení"
        "!101 Oprava přihlášení přes SSO" "Tessaline")
    local found window name deadline=$((SECONDS + 60))
    declare -A seen=()
    while [ $SECONDS -lt $deadline ] && [ ${#seen[@]} -lt ${#titles[@]} ]; do
        for window in $(shown_windows $app); do
            name=$(title "$window" _NET_WM_NAME)
            for expected in "${titles[@]}"; do [ "$name" = "$expected" ] && seen[$expected]=$window; done
        done
        sleep 0.3
    done
    sleep 2 # the content's last growth
    import -window root "$OUT/$what.png" 2>/dev/null
    for expected in "${titles[@]}"; do
        window=${seen[$expected]:-}
        if [ -z "$window" ]; then
            fail "$what: no window titled \"$expected\"; shown: $(for w in $(shown_windows $app); do printf '"%s" ' "$(title "$w" _NET_WM_NAME)"; done)"
            continue
        fi
        found=$(title "$window" WM_NAME)
        [ "$found" = "$expected" ] && pass "$what: the title bar reads \"$expected\"" \
            || fail "$what: WM_NAME reads \"$found\", not \"$expected\""
        read -r fx fy fw fh < <(frame "$window")
        if [ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + fw)) -le $SCREEN_W ] && [ $((fy + fh)) -le $SCREEN_H ]; then
            pass "$what: \"$expected\" lies wholly on the screen: frame $fx,$fy ${fw}×$fh"
        else
            fail "$what: \"$expected\" leaves the screen: frame $fx,$fy ${fw}×$fh"
        fi
    done
    kill -TERM $app
    for _ in $(seq 100); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
    kill -0 $app 2>/dev/null && fail "$what: the program did not end on SIGTERM"
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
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
