#!/usr/bin/env bash
# `make run`: the application against a bot installed with it when there is
# one, else against the stand-in bot in a demo home under the build folder,
# which nothing of the user's own configuration reaches.
#   run.sh <build dir>
set -euo pipefail
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "$1" && pwd)
PROGRAM="$BUILD/app/shell/tessaline"
LAUNCHCTL="$BUILD/tools/launchctl/tessaline-launchctl"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display here: make run needs a desktop; the end-to-end test runs the program under Xvfb instead: cd $1 && ctest -R shell_end_to_end --output-on-failure"
    exit 0
fi

# A real bot: named by TESSA_BOT_DIR, else the one the build installs.
BOT_DIR=${TESSA_BOT_DIR:-$(sed -n 's/^TESSA_BOT_DIR:PATH=//p' "$BUILD/CMakeCache.txt")}
if [ -n "$BOT_DIR" ] && [ -f "$BOT_DIR/bin/tessaline" ] && [ "$(cd "$BOT_DIR" && pwd)" != "$SOURCE/testing/bot" ]; then
    echo "Running against the bot in $BOT_DIR"
    exec "$PROGRAM"
fi

DEMO="$BUILD/demo"
LABEL="cz.example.tessaline-demo"
source "$SOURCE/testing/session.sh"
ORIGINAL_RUNTIME=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}
# The desktop's own bus and display stay (the tray icon lives there).
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -S "$ORIGINAL_RUNTIME/bus" ]; then
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$ORIGINAL_RUNTIME/bus"
fi
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ]; then
    export WAYLAND_DISPLAY="$ORIGINAL_RUNTIME/$WAYLAND_DISPLAY"
fi

export HOME="$DEMO/home" XDG_RUNTIME_DIR="$DEMO/home/run"
unset XDG_CONFIG_HOME XDG_STATE_HOME XDG_DATA_HOME XDG_CACHE_HOME TESSA_STANDIN_CALLS
export PATH="$SOURCE/testing/bin:$PATH"
export TESSA_LAUNCHCTL="$LAUNCHCTL"
PLIST="$HOME/Library/LaunchAgents/$LABEL.plist"

# One demo at a time: while one runs, a second `make run` asks the running
# program to show itself instead of reseeding the home under it.
PIDFILE="$BUILD/demo.pid"
if [ -f "$PIDFILE" ]; then
    RUNNING=$(cat "$PIDFILE" 2>/dev/null || true)
    if [ -n "$RUNNING" ] && [ "$(readlink "/proc/$RUNNING/exe" 2>/dev/null || true)" = "$(readlink -f "$PROGRAM")" ]; then
        echo "The demo is already running: showing its window"
        exec "$PROGRAM"
    fi
fi

# A demo left running by an earlier run that did not end: its agent stops first.
[ -f "$PLIST" ] && "$LAUNCHCTL" unload -w "$PLIST" >/dev/null 2>&1 || true
rm -rf "$DEMO"
mkdir -p "$DEMO"

# The seed lays out the bot's files in the empty home first. The stand-in's
# agent ticks every 20 s, so reviews start and finish while the demo runs; it
# posts its notices through this program, as the program itself names it to
# the agent.
seed_home "$HOME" "$LABEL" --demo --tick-every 20 --notify-app "$(readlink -f "$PROGRAM")"
[ -f "$HOME/scenario.json" ] && export TESSA_STANDIN_SCENARIO="$HOME/scenario.json"

echo $$ > "$PIDFILE"
echo "Demo: the stand-in bot in $HOME (quit with Ctrl+Q or the tray menu)"
exec "$PROGRAM"
