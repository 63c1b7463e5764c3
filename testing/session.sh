# What the end-to-end tests (tests/shell/*.sh) and the demo (testing/demo/run.sh)
# share to run the real program: a home seeded for the stand-in bot, and for
# the tests a private X server, session bus, accessibility bus and window
# manager, every one of them ended on every way out of the test. Sourced:
#
#   SOURCE=<checkout> LAUNCHCTL=<tessaline-launchctl>; source "$SOURCE/testing/session.sh"
#   session_begin <name>                 # $WORK, the run's mark, the ending
#   session_bus; session_display 1280x720; session_accessibility; session_openbox
#   session_fonts                        # DejaVu's fonts alone, whatever is installed
#   seed_home <home> <agent label> [--demo [seed.js options]] [--first-start | --bot-off] [--quiet-agent]
#             [--tick-every <s>] [--notify-app <program>]
#   started <pid>                        # a process (its process group) ended at the end
#   wait_for <seconds> <command...>      # polls the command until it succeeds
#   pass <text>; fail <text>             # a check's outcome; $failures counts the failed
#
# The ending (on exit, INT and TERM, failures included) unloads the agent of
# every home seeded here with the real `tessaline-launchctl unload -w`, ends
# the process group of every process started here (the program, the window
# manager, the X server, the buses), then anything else that still carries
# the run's mark in its environment, and removes $WORK. A guard outside the
# test's process tree does the same once the test is gone, should it be
# killed outright (a time-out's SIGKILL leaves no trap to run).

# ---- Checks --------------------------------------------------------------------------

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# ---- Waiting -----------------------------------------------------------------------

# Polls the command every 0.1 s until it succeeds, for at most $1 seconds of
# real time, however long each try takes on a loaded machine; its output is
# dropped. The status of the last try.
wait_for() {
    local seconds=$1; shift
    local deadline=$(( ${EPOCHREALTIME/./} + seconds * 1000000 ))
    while true; do
        "$@" >/dev/null 2>&1 && return 0
        [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# missing_tools <command:package>...: the packages of the commands not found.
missing_tools() {
    local tool
    for tool in "$@"; do command -v "${tool%%:*}" >/dev/null || printf ' %s' "${tool##*:}"; done
}
# require <missing packages>: a test that lacks Debian packages fails at once
# and names them.
require() {
    [ -z "$1" ] && return 0
    echo "FAIL: missing Debian packages:$1 (make deps installs them)"
    exit 1
}

# ---- The run and its ending ----------------------------------------------------------

SESSION_PIDS=()
SESSION_ENDED=""

# session_begin <name>: a work folder of the run, $WORK; the run's mark,
# $TESSA_E2E_RUN, in the environment of everything started from here on.
session_begin() {
    WORK=$(mktemp -d "/tmp/tessaline-$1.XXXXXX")
    export TESSA_E2E_RUN="$1-$$-$RANDOM"
    : > "$WORK/agents"
    trap session_end EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    session_guard
}

# Whether a process is running (a zombie is not).
running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null)
    [ -n "$state" ] && [[ $state != Z* ]]
}
# Whether the process is running and this shell's child: a number that
# ended long ago may be another's by now.
ours() { running "$1" && [ "$(ps -o ppid= -p "$1" 2>/dev/null | tr -d ' ')" = "$$" ]; }
# Whether any process of the process group is running.
group_running() { ps -eo pgid=,stat= 2>/dev/null | awk -v group="$1" '$1 == group && $2 !~ /^Z/ { found = 1 } END { exit !found }'; }

# started <pid>: the process, and the process group it leads when it leads
# one, end with the run. Start each in a group of its own: `setsid <command> &`.
started() { SESSION_PIDS+=("$1"); }

# processes_with <NAME=value>: the processes with that in their environment,
# this shell and its guard aside.
processes_with() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}; pid=${pid%/environ}
        [ "$pid" = "$$" ] || [ "$pid" = "$BASHPID" ] || [ "$pid" = "${SESSION_GUARD:-}" ] && continue
        grep -qsxz "$1" "$environ" && echo "$pid"
    done
}
# The processes carrying the run's mark.
marked_processes() { processes_with "TESSA_E2E_RUN=$TESSA_E2E_RUN"; }

# The CPU time a process has used, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
# Whether the process is idle for a moment: at most a tick of CPU in 0.3 s,
# and asleep at the end of it (a process that a loaded machine keeps waiting
# for a processor is runnable, not asleep).
process_quiet() {
    local before after
    before=$(cpu_ticks "$1") && [ -n "$before" ] || return 1
    sleep 0.3
    after=$(cpu_ticks "$1") && [ -n "$after" ] || return 1
    [ $((after - before)) -le 1 ] && [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = S ]
}
# settle <pid> [seconds]: waits until the program has done what it had to
# (read, drawn, laid out), at most 60 s by default.
settle() { wait_for "${2:-60}" process_quiet "$1"; }

# Unloads the agent of every seeded home: its supervisor is a session of its
# own, out of reach of the process groups.
unload_agents() {
    local home runtime plist
    while IFS=$'\t' read -r home runtime plist; do
        [ -f "$plist" ] || continue
        HOME="$home" XDG_RUNTIME_DIR="$runtime" timeout 20 "$LAUNCHCTL" unload -w "$plist" >/dev/null 2>&1
    done < "$WORK/agents"
}

session_end() {
    [ -n "$SESSION_ENDED" ] && return
    SESSION_ENDED=1
    trap - INT TERM
    [ -n "${WORK:-}" ] && [ -d "$WORK" ] || return 0
    unload_agents
    local index pid
    # The last started first: the program before its window manager, X and buses.
    for ((index = ${#SESSION_PIDS[@]} - 1; index >= 0; index--)); do
        pid=${SESSION_PIDS[index]}
        # One that ended already leaves what it started to the sweep below.
        ours "$pid" || continue
        kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null
        wait_for 10 eval "! running $pid && ! group_running $pid" ||
            { kill -KILL -- "-$pid" 2>/dev/null; kill -KILL "$pid" 2>/dev/null; }
        wait "$pid" 2>/dev/null
    done
    for pid in $(marked_processes); do kill -KILL "$pid" 2>/dev/null; done
    rm -rf "$WORK"
}

# The guard: in a session of its own, away from the test's process tree, with
# its output away from the test's (which the test's runner waits to close).
# It waits for the test to end, then ends what the test left. After a whole
# ending the test kills it (it carries the mark).
session_guard() {
    local test=$$
    (
        setsid bash -c '
            source "$1/testing/session.sh"
            WORK=$2 LAUNCHCTL=$3 test=$4
            SESSION_GUARD=$BASHPID
            tail --pid="$test" -f /dev/null
            [ -d "$WORK" ] || exit 0
            unload_agents
            for pid in $(marked_processes); do kill -KILL "$pid" 2>/dev/null; done
            rm -rf "$WORK"' guard "$SOURCE" "$WORK" "$LAUNCHCTL" "$test" </dev/null >/dev/null 2>&1 &
    )
}

# ---- X, buses, a window manager --------------------------------------------------------

# A private session bus: $DBUS_SESSION_BUS_ADDRESS.
session_bus() {
    setsid dbus-daemon --session --nofork --print-address=3 3>"$WORK/bus-address" >"$WORK/dbus.log" 2>&1 &
    started $!
    wait_for 20 test -s "$WORK/bus-address"
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/bus-address")
    [ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "FAIL: no session bus: $(cat "$WORK/dbus.log")"; exit 1; }
}

# session_display <width>x<height>: a private X server, $DISPLAY; the size in
# $SCREEN_W and $SCREEN_H.
session_display() {
    SCREEN_W=${1%x*} SCREEN_H=${1#*x}
    # -noreset: a server that resets whenever its last client leaves refuses
    # the clients that come meanwhile (a window manager started just then).
    setsid Xvfb -displayfd 4 -screen 0 "${1}x24" -nolisten tcp -noreset 4>"$WORK/display" 2>"$WORK/xvfb.log" &
    started $!
    wait_for 30 test -s "$WORK/display"
    local number
    number=$(head -n1 "$WORK/display")
    [ -n "$number" ] || { echo "FAIL: Xvfb did not start: $(cat "$WORK/xvfb.log")"; exit 1; }
    export DISPLAY=":$number"
    wait_for 20 xdpyinfo || { echo "FAIL: the X server on $DISPLAY takes no client: $(cat "$WORK/xvfb.log")"; exit 1; }
}

# The accessibility bus, as a desktop session starts it (its settings in
# memory), its socket in a runtime folder of the run's own: the launcher
# names it after the display alone, which another run may be using too.
session_accessibility() {
    mkdir -p "$WORK/a11y" && chmod 700 "$WORK/a11y"
    XDG_RUNTIME_DIR="$WORK/a11y" GSETTINGS_BACKEND=memory setsid /usr/libexec/at-spi-bus-launcher --launch-immediately \
        > "$WORK/atspi.log" 2>&1 &
    started $!
    wait_for 30 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress ||
        { echo "FAIL: the accessibility bus did not start: $(cat "$WORK/atspi.log")"; exit 1; }
}

window_manager_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

# openbox, its pid in $OPENBOX.
session_openbox() {
    setsid openbox --sm-disable > "$WORK/openbox.log" 2>&1 &
    OPENBOX=$!
    started $OPENBOX
    wait_for 30 window_manager_up ||
        { echo "FAIL: openbox did not start on $DISPLAY: $(cat "$WORK/openbox.log"); X: $(xdpyinfo 2>&1 | head -n 2) $(cat "$WORK/xvfb.log")"; exit 1; }
}

# ---- Fonts -----------------------------------------------------------------------------

# session_fonts: everything started from here on draws with DejaVu's fonts
# alone, as Debian's defaults draw them (grey antialiasing, slight hinting),
# whatever fonts this machine has and whichever the user's or the system's
# fontconfig prefers: a fontconfig file of the run's own, $FONTCONFIG_FILE,
# that reads DejaVu's folders only and takes DejaVu Sans (its normal width)
# for sans-serif and for any family it lacks, DejaVu Sans Mono for monospace
# and DejaVu Serif for serif. For tests where a text's widths decide what
# they check (the words a wrapped text's last line holds).
session_fonts() {
    require "$(missing_tools fc-list:fontconfig fc-match:fontconfig)"
    local family folder folders
    mapfile -t folders < <(for family in "DejaVu Sans" "DejaVu Sans Mono" "DejaVu Serif"; do
        fc-list -f '%{file}\n' ":family=$family" 2>/dev/null
    done | sed -n 's|^\(/.*\)/[^/]*$|\1|p' | sort -u)
    [ ${#folders[@]} -gt 0 ] || require " fonts-dejavu-core"
    mkdir -p "$WORK/fonts/cache"
    {
        echo '<?xml version="1.0"?>'
        echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
        echo '<fontconfig>'
        for folder in "${folders[@]}"; do echo "  <dir>$folder</dir>"; done
        cat <<EOF
  <cachedir>$WORK/fonts/cache</cachedir>
  <selectfont>
    <rejectfont><pattern></pattern></rejectfont>
    <acceptfont>
      <pattern><patelt name="family"><string>DejaVu Sans</string></patelt><patelt name="width"><const>normal</const></patelt></pattern>
      <pattern><patelt name="family"><string>DejaVu Sans Mono</string></patelt></pattern>
      <pattern><patelt name="family"><string>DejaVu Serif</string></patelt><patelt name="width"><const>normal</const></patelt></pattern>
    </acceptfont>
  </selectfont>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Sans Serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>sans</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="same"><family>mono</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <match target="pattern">
    <edit name="family" mode="append_last"><string>DejaVu Sans</string></edit>
  </match>
  <match target="pattern">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcddefault</const></edit>
  </match>
</fontconfig>
EOF
    } > "$WORK/fonts/fonts.conf"
    export FONTCONFIG_FILE="$WORK/fonts/fonts.conf"
    local asked name chosen
    for asked in "sans-serif:DejaVu Sans" "Sans Serif:DejaVu Sans" "monospace:DejaVu Sans Mono"; do
        name=${asked%%:*}
        chosen=$(fc-match -f '%{family[0]}:%{width}' "$name" 2>&1)
        [ "$chosen" = "${asked#*:}:100" ] ||
            { echo "FAIL: the run's fonts ($FONTCONFIG_FILE, from ${folders[*]}) give \"$chosen\" for $name"; exit 1; }
    done
}

# ---- X windows -------------------------------------------------------------------------

# "x y width height" of a window's inside, in screen coordinates.
geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 }
        END { if (w != "") print x, y, w, h }'
}
# The same with the window manager's frame around it (its title bar included).
frame_geometry() {
    local x y w h left right top bottom
    read -r x y w h < <(geometry "$1")
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null |
        sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p')
    echo "$((x - ${left:-0})) $((y - ${top:-0})) $((w + ${left:-0} + ${right:-0})) $((h + ${top:-0} + ${bottom:-0}))"
}
# on_screen x y width height: wholly on the screen of $SCREEN_W×$SCREEN_H.
on_screen() {
    [ "$1" -ge 0 ] && [ "$2" -ge 0 ] && [ $(($1 + $3)) -le "$SCREEN_W" ] && [ $(($2 + $4)) -le "$SCREEN_H" ]
}
is_mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
is_unmapped() { ! is_mapped "$1"; }
# A text property of a window, as the window manager reads it (_NET_WM_NAME by default).
window_name() { xprop -id "$1" "${2:-_NET_WM_NAME}" 2>/dev/null | sed -n 's/^[^=]*= "\(.*\)"$/\1/p'; }
# The shown windows of a process, one id a line.
shown_windows() { xdotool search --onlyvisible --pid "$1" 2>/dev/null; }

# ---- A home for the program and the stand-in bot -------------------------------------------

# seed_home <home> <agent label> [options]: the application's settings for the
# stand-in bot of this checkout and the bot's agent as the set-up writes it,
# ticking every ten minutes from its load; the home and its runtime folder
# ($home/run, for XDG_RUNTIME_DIR) are made. Options:
#   --demo [seed.js options]  the demo's files first (testing/demo/seed.js), its
#                             scenario as $home/scenario.json
#   --first-start             no settings beyond the bot's checkout: onboarding
#                             shows, and there is no agent
#   --bot-off                 onboarding done, the bot not switched on: no agent
#   --quiet-agent             the agent does not tick at its load
#   --tick-every <seconds>    the agent's interval
#   --notify-app <program>    the program the agent's bot posts its notices
#                             through (TESSA_NOTIFY_APP), as the program names
#                             itself: without it the program renders the agent
#                             anew (ticking at its load) when it starts
seed_home() {
    local home=$1 label=$2; shift 2
    local first="" off="" quiet="" interval="" notify="" seed=() plist
    while [ $# -gt 0 ]; do
        case $1 in
            --demo) seed=(node "$SOURCE/testing/demo/seed.js" --home "$home") ;;
            --first-start) first=1 ;;
            --bot-off) off=1 ;;
            --quiet-agent) quiet=1 ;;
            --tick-every) interval=$2; shift ;;
            --notify-app) notify=$2; shift ;;
            --*) [ ${#seed[@]} -gt 0 ] && seed+=("$1") || { echo "seed_home: unknown option $1" >&2; return 2; } ;;
        esac
        shift
    done
    if [ ${#seed[@]} -gt 0 ]; then
        "${seed[@]}" > "$home.seed.log" 2>&1 || { echo "FAIL: the home was not seeded: $(cat "$home.seed.log")" >&2; return 1; }
        rm -f "$home.seed.log"
    fi
    mkdir -p "$home/.config/tessaline-app" "$home/run" && chmod 700 "$home/run"
    if [ -n "$first" ]; then
        printf '[General]\nrepoPath=%s\nnodePath=%s\nagentLabel=%s\n' \
            "$SOURCE/testing/bot" "$SOURCE/testing/bin/node" "$label" > "$home/.config/tessaline-app/settings.ini"
        return 0
    fi
    printf '[General]\nrepoPath=%s\nnodePath=%s\nagentLabel=%s\nonboardingDone=true\nlaunchAtLoginOffered=true\n' \
        "$SOURCE/testing/bot" "$SOURCE/testing/bin/node" "$label" > "$home/.config/tessaline-app/settings.ini"
    [ -n "$off" ] && return 0
    echo "botWanted=true" >> "$home/.config/tessaline-app/settings.ini"
    plist="$home/Library/LaunchAgents/$label.plist"
    mkdir -p "$home/Library/LaunchAgents"
    # The stand-in's tools (node, git, claude, codex) first on the agent's PATH.
    local edits=(-e "s|__LABEL__|$label|g" -e "s|__NODE__|$SOURCE/testing/bin/node|g" -e "s|__REPO__|$SOURCE/testing/bot|g"
        -e "s|__HOME__|$home|g" -e "s|<string>$home/.local/bin:|<string>$SOURCE/testing/bin:$home/.local/bin:|")
    [ -n "$quiet" ] && edits+=(-e "s|<true/>|<false/>|")
    [ -n "$interval" ] && edits+=(-e "s|<integer>600</integer>|<integer>$interval</integer>|")
    [ -n "$notify" ] &&
        edits+=(-e "s|^\( *\)<key>TESSA_LOG_LEVEL</key>|\1<key>TESSA_NOTIFY_APP</key>\n\1<string>$notify</string>\n&|")
    sed "${edits[@]}" "$SOURCE/testing/bot/contrib/launchd/tessaline.plist.example" > "$plist"
    [ -n "${WORK:-}" ] && [ -f "$WORK/agents" ] && printf '%s\t%s\t%s\n' "$home" "$home/run" "$plist" >> "$WORK/agents"
    return 0
}

# use_home <home>: the program and the bot run in it from here on.
use_home() {
    export HOME=$1 XDG_RUNTIME_DIR=$1/run TZ=UTC LANG=C.UTF-8
    unset XDG_CONFIG_HOME XDG_STATE_HOME XDG_DATA_HOME XDG_CACHE_HOME TESSA_STANDIN_CALLS QT_QPA_PLATFORM
    export PATH="$SOURCE/testing/bin:/usr/bin:/bin" TESSA_LAUNCHCTL="$LAUNCHCTL"
    if [ -f "$1/scenario.json" ]; then export TESSA_STANDIN_SCENARIO="$1/scenario.json"; else unset TESSA_STANDIN_SCENARIO; fi
}
