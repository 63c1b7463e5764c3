#!/usr/bin/env bash
# The real program end to end: a private X server (no tray host), a private
# session bus with a fake notification service, the stand-in bot with 10^5
# runs in its history, and tessaline-launchctl driving the bot's agent.
#   end_to_end.sh <tessaline> <tessaline-launchctl> <fake-notifications> <source dir> <output dir>
# IDLE_SECONDS (default 60) is how long the idle CPU is sampled.
set -uo pipefail

TESSALINE=$1 LAUNCHCTL=$2 FAKE_NOTIFICATIONS=$3 SOURCE=$4 OUT=$5
IDLE_SECONDS=${IDLE_SECONDS:-60}
RUN_ID="e2e-$$-$RANDOM"
LABEL="cz.example.tessaline-e2e"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

rm -rf "$OUT" && mkdir -p "$OUT"
WORK=$(mktemp -d /tmp/tessaline-e2e.XXXXXX)
HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR" "$WORK/run" && chmod 700 "$WORK/run"

pids=()
cleanup() {
    # The processes this script started, by their ids.
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    # Whatever still carries this run's mark (a failed run's leftovers).
    for pid in $(marked_processes); do kill -KILL "$pid" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT

# Processes carrying this run's mark in their environment.
marked_processes() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}; pid=${pid%/environ}
        [ "$pid" = "$$" ] && continue
        if grep -qsxz "TESSA_E2E_RUN=$RUN_ID" "$environ"; then echo "$pid"; fi
    done
}

# ---- A private session bus and X server --------------------------------------
dbus-daemon --session --nofork --print-address=3 3>"$WORK/bus-address" &
pids+=($!)
for _ in $(seq 100); do [ -s "$WORK/bus-address" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/bus-address")
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "FAIL: no session bus"; exit 1; }

Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4>"$WORK/display" 2>"$WORK/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
DISPLAY_NUMBER=$(head -n1 "$WORK/display")
[ -n "$DISPLAY_NUMBER" ] || { echo "FAIL: Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }

# ---- The bot's home --------------------------------------------------------------
export HOME="$HOME_DIR" XDG_RUNTIME_DIR="$WORK/run" TZ=UTC LANG=C.UTF-8
unset XDG_CONFIG_HOME XDG_STATE_HOME XDG_DATA_HOME
export PATH="$SOURCE/testing/bin:/usr/bin:/bin"
export TESSA_LAUNCHCTL="$LAUNCHCTL"
export TESSA_STANDIN_SCENARIO="$WORK/scenario.json"
echo '{"reviewSeconds": 1}' > "$TESSA_STANDIN_SCENARIO"
STATE="$HOME/.local/state/tessaline"
mkdir -p "$HOME/.config/tessaline-app" "$HOME/.config/tessaline" "$STATE" "$HOME/Library/LaunchAgents"
cat > "$HOME/.config/tessaline-app/settings.ini" <<INI
[General]
repoPath=$SOURCE/testing/bot
nodePath=$SOURCE/testing/bin/node
agentLabel=$LABEL
onboardingDone=true
botWanted=true
INI
# The agent of this checkout, as the set-up writes it.
sed -e "s|__LABEL__|$LABEL|g" -e "s|__NODE__|$SOURCE/testing/bin/node|g" -e "s|__REPO__|$SOURCE/testing/bot|g" \
    -e "s|__HOME__|$HOME|g" "$SOURCE/testing/bot/contrib/launchd/tessaline.plist.example" \
    > "$HOME/Library/LaunchAgents/$LABEL.plist"
# A long history: 10^5 runs.
node -e '
const fs = require("fs");
const out = fs.openSync(process.argv[1], "w");
const start = Date.parse("2026-01-01T00:00:00Z");
let chunk = [];
for (let i = 0; i < 100000; i++) {
  const at = new Date(start + i * 60000).toISOString();
  chunk.push(JSON.stringify({project: null, iid: 1000 + (i % 400), headSha: (i * 2654435761 >>> 0).toString(16).padStart(8, "0"),
    author: "jana.novakova", title: "Generated merge request " + (i % 400), kind: "review", outcome: "shadow",
    recommendation: i % 3 ? "APPROVE" : "HOLD", costUsd: 0.42, startedAt: at, finishedAt: at, trigger: "tick",
    mode: "shadow", provider: "claude"}));
  if (chunk.length === 1000) { fs.writeSync(out, chunk.join("\n") + "\n"); chunk = []; }
}
fs.closeSync(out);' "$STATE/runs.jsonl"

# ---- --notify: no display needed ------------------------------------------------
"$FAKE_NOTIFICATIONS" --log "$WORK/notifications.log" > "$WORK/notifications.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$WORK/notifications.out" 2>/dev/null && break; sleep 0.1; done
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$TESSALINE" --notify "Review hotové" "app!42: Approve" 2>"$WORK/notify.err"
status=$?
if [ $status -eq 0 ] && grep -q '^Notify ' "$WORK/notifications.log"; then
    pass "--notify posted one notification and exited 0"
else
    fail "--notify exited $status: $(cat "$WORK/notify.err")"
fi
env -u DISPLAY "$TESSALINE" --notify "only a title" 2>/dev/null
status=$?
[ $status -eq 2 ] && pass "--notify with one argument exits 2" || fail "--notify with one argument exited $status"

# ---- The application starts and its window appears --------------------------------
export DISPLAY=":$DISPLAY_NUMBER"
TESSA_E2E_RUN=$RUN_ID "$TESSALINE" > "$OUT/tessaline.log" 2>&1 &
APP=$!
pids+=($APP)
window=""
for _ in $(seq 300); do
    window=$(xwininfo -root -tree 2>/dev/null | grep -E '"Tessaline"' | head -n1)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -n "$window" ]; then pass "the window \"Tessaline\" appeared (no tray host)"; else fail "no window appeared"; fi
# The agent comes up with the application.
for _ in $(seq 300); do "$LAUNCHCTL" list "$LABEL" >/dev/null 2>&1 && break; sleep 0.1; done
if "$LAUNCHCTL" list "$LABEL" >/dev/null 2>&1; then pass "the application loaded the bot's agent"; else fail "the agent was not loaded"; fi
sleep 3 # let the first reading and drawing settle
import -window root "$OUT/screenshot.png" && pass "screenshot: $OUT/screenshot.png" || fail "no screenshot"

# ---- A second start hands over and exits 0 ----------------------------------------
TESSA_E2E_RUN=$RUN_ID timeout 30 "$TESSALINE" > "$WORK/second.log" 2>&1
status=$?
[ $status -eq 0 ] && pass "a second start exits 0" || fail "a second start exited $status"
count=0
for pid in $(marked_processes); do [ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$TESSALINE")" ] && count=$((count + 1)); done
[ $count -eq 1 ] && pass "one instance runs" || fail "$count instances run"

# ---- Figures: idle CPU and peak memory ---------------------------------------------
# Wait until the agent's first tick is over, so that the sample sees the idle app.
for _ in $(seq 600); do [ -d "$STATE/tick.lock" ] || break; sleep 0.1; done
ticks() { awk '{ print $14 + $15 }' "/proc/$APP/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$IDLE_SECONDS"
after=$(ticks)
cpu_ms=$(( (after - before) * 1000 / hz ))
echo "FIGURE idle CPU over ${IDLE_SECONDS} s: ${cpu_ms} ms of CPU time ($(awk -v c=$cpu_ms -v s=$IDLE_SECONDS 'BEGIN { printf "%.3f", c / (s * 10) }') %)"
echo "FIGURE peak RSS with 10^5 runs in the history: $(awk '/VmHWM/ { printf "%.1f MB", $2 / 1024 }' /proc/$APP/status)"

# ---- SIGINT quits through the handshake, as the quit button does ----------------------
# (SIGTERM and SIGHUP end the session instead: at once, leaving the agent alone.)
kill -INT "$APP"
for _ in $(seq 600); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$APP" 2>/dev/null; then
    fail "the application did not end within 60 s of SIGINT"
else
    wait "$APP"; status=$?
    [ $status -eq 0 ] && pass "SIGINT: the application ended with status 0" || fail "SIGINT: status $status"
fi
if "$LAUNCHCTL" list "$LABEL" >/dev/null 2>&1; then fail "the agent is still loaded after quitting"; else pass "quitting unloaded the bot's agent"; fi
sleep 1
left=$(marked_processes)
if [ -z "$left" ]; then pass "no process of the application is left"; else
    fail "left running: $(for p in $left; do tr '\0' ' ' < /proc/$p/cmdline; echo; done)"
fi

echo "log of the application: $OUT/tessaline.log"
[ $failures -eq 0 ] && echo "end to end: all passed" || echo "end to end: $failures failed"
exit $(( failures > 0 ))
