#!/usr/bin/env bash
# The real program end to end: a private X server (no tray host), a private
# session bus with a fake notification service, the stand-in bot with 10^5
# runs in its history, and tessaline-launchctl driving the bot's agent.
#   end_to_end.sh <tessaline> <tessaline-launchctl> <fake-notifications> <source dir> <output dir>
# The idle program is sampled for IDLE_SECONDS (default 10) and may use at
# most IDLE_PERCENT (default 2) of a processor in that time.
set -uo pipefail

TESSALINE=$1 LAUNCHCTL=$2 FAKE_NOTIFICATIONS=$3 SOURCE=$4 OUT=$5
IDLE_SECONDS=${IDLE_SECONDS:-10} IDLE_PERCENT=${IDLE_PERCENT:-2}
LABEL="cz.example.tessaline-e2e"
source "$SOURCE/testing/session.sh"

rm -rf "$OUT" && mkdir -p "$OUT"
session_begin e2e
session_bus
session_display 1280x800

# ---- The bot's home --------------------------------------------------------------
seed_home "$WORK/home" "$LABEL" --notify-app "$(readlink -f "$TESSALINE")" || exit 1
use_home "$WORK/home"
export TESSA_STANDIN_SCENARIO="$WORK/scenario.json"
echo '{"reviewSeconds": 1}' > "$TESSA_STANDIN_SCENARIO"
STATE="$HOME/.local/state/tessaline"
mkdir -p "$HOME/.config/tessaline" "$STATE"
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
setsid "$FAKE_NOTIFICATIONS" --log "$WORK/notifications.log" > "$WORK/notifications.out" 2>&1 &
started $!
wait_for 20 grep -q ready "$WORK/notifications.out"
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
# The program and whatever it starts carry a mark of their own.
APP_MARK="TESSA_E2E_APP=$TESSA_E2E_RUN"
env "$APP_MARK" setsid "$TESSALINE" > "$OUT/tessaline.log" 2>&1 &
APP=$!
started $APP
window_shown() { xwininfo -root -tree 2>/dev/null | grep -qE '"Tessaline"'; }
if wait_for 30 window_shown; then pass "the window \"Tessaline\" appeared (no tray host)"; else fail "no window appeared"; fi
# The agent comes up with the application.
agent_loaded() { "$LAUNCHCTL" list "$LABEL"; }
if wait_for 30 agent_loaded; then pass "the application loaded the bot's agent"; else fail "the agent was not loaded"; fi
# The agent's first tick is over and the program has read and drawn what it wrote.
tick_over() { [ ! -d "$STATE/tick.lock" ]; }
wait_for 60 tick_over || fail "the agent's first tick did not end within 60 s"
settle "$APP" || fail "the program did not come to rest within 60 s of its start"
import -window root "$OUT/screenshot.png" && pass "screenshot: $OUT/screenshot.png" || fail "no screenshot"

# ---- A second start hands over and exits 0 ----------------------------------------
env "$APP_MARK" timeout 30 "$TESSALINE" > "$WORK/second.log" 2>&1
status=$?
[ $status -eq 0 ] && pass "a second start exits 0" || fail "a second start exited $status"
count=0
for pid in $(processes_with "$APP_MARK"); do [ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$TESSALINE")" ] && count=$((count + 1)); done
[ $count -eq 1 ] && pass "one instance runs" || fail "$count instances run"

# ---- Figures: idle CPU and peak memory ---------------------------------------------
# The idle program costs no measurable CPU: its periodic pass and its timers
# stay far below the bound even on a loaded machine (CPU time is the
# program's own, however long it waits for a processor).
settle "$APP"
hz=$(getconf CLK_TCK)
before=$(cpu_ticks "$APP")
started_at=${EPOCHREALTIME/./}
sleep "$IDLE_SECONDS"
elapsed_ms=$(( (${EPOCHREALTIME/./} - started_at) / 1000 ))
cpu_ms=$(( ($(cpu_ticks "$APP") - before) * 1000 / hz ))
figure="${cpu_ms} ms of CPU time in ${elapsed_ms} ms ($(awk -v c=$cpu_ms -v e=$elapsed_ms 'BEGIN { printf "%.2f", c * 100 / e }') %)"
echo "FIGURE idle CPU: $figure"
if [ $((cpu_ms * 100)) -le $((IDLE_PERCENT * elapsed_ms)) ]; then
    pass "the idle program uses at most $IDLE_PERCENT % of a processor"
else
    fail "the idle program uses more than $IDLE_PERCENT % of a processor: $figure"
fi
echo "FIGURE peak RSS with 10^5 runs in the history: $(awk '/VmHWM/ { printf "%.1f MB", $2 / 1024 }' /proc/$APP/status)"

# ---- SIGINT quits through the handshake, as the quit button does ----------------------
# (SIGTERM and SIGHUP end the session instead: at once, leaving the agent alone.)
kill -INT "$APP"
app_ended() { ! kill -0 "$APP" 2>/dev/null; }
if ! wait_for 60 app_ended; then
    fail "the application did not end within 60 s of SIGINT"
else
    wait "$APP"; status=$?
    [ $status -eq 0 ] && pass "SIGINT: the application ended with status 0" || fail "SIGINT: status $status"
fi
if agent_loaded >/dev/null 2>&1; then fail "the agent is still loaded after quitting"; else pass "quitting unloaded the bot's agent"; fi
nothing_left() { [ -z "$(processes_with "$APP_MARK")" ]; }
if wait_for 10 nothing_left; then pass "no process of the application is left"; else
    fail "left running: $(for p in $(processes_with "$APP_MARK"); do tr '\0' ' ' < /proc/$p/cmdline; echo; done)"
fi

echo "log of the application: $OUT/tessaline.log"
[ $failures -eq 0 ] && echo "end to end: all passed" || echo "end to end: $failures failed"
exit $(( failures > 0 ))
