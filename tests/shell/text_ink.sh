#!/usr/bin/env bash
# What the kit's texts draw below their last line on the X platform, under
# openbox on a private X server, with the platform's own font (the program's)
# out of DejaVu's fonts alone (session_fonts), so that where each text wraps,
# and so what its last line holds, is the same whatever fonts the machine has
# and prefers:
#   1. the kit's painted texts, and a window of its wrapping texts read back
#      from the X server, keep every row of their ink (shell_screen_ink_tests);
#   2. the real program, in a home whose bot checkout is missing at a path
#      that puts "_" and "j" on the last line of the popover's red status
#      line, shows that line with all of its ink: a screenshot of its place
#      (read over AT-SPI) holds the rows of the same lines drawn unclipped.
# Without Xvfb the test says so and is skipped.
#   text_ink.sh <tessaline> <tessaline-launchctl> <shell_screen_ink_tests> <source dir> <output dir>
# The test program saves its pictures in <output dir>/pictures as the build
# sets it (tests/shell/CMakeLists.txt gives both the same folder).
set -uo pipefail

TESSALINE=$1 LAUNCHCTL=$2 INK_TESTS=$3 SOURCE=$4 OUT=$5
LABEL="cz.example.tessaline-ink"
source "$SOURCE/testing/session.sh"
source "$SOURCE/tests/shell/program_windows.sh"

if ! command -v Xvfb >/dev/null; then
    echo "skipped: no Xvfb here (make deps installs xvfb)"
    exit 77
fi
require "$(missing_packages)"

rm -rf "$OUT" && mkdir -p "$OUT"
session_begin ink
session_fonts
session_bus
session_display 1280x720
session_accessibility
session_openbox

# The checkout the settings name and nobody has: the red status line reads
# "CLI bota: Složka bota <path> neexistuje. (další pokus do 30 s)", its last
# line, in DejaVu Sans, from "home_2" on.
MISSING=/nonexistent/checkouts/home2/u_score/home_2/Work/tessaline
ERROR="Složka bota $MISSING neexistuje."
[ ! -e /nonexistent ] || { fail "/nonexistent exists here: the checkout would not be missing"; exit 1; }

# Each failure as Google Test reports it, whole: the values, the note and the
# trace that names the case; and the tests that failed or were skipped.
#   failures_in <log> <at most so many lines>
failures_in() {
    awk '/: (Failure|Skipped)$/ { block = 1 } /^\[/ { block = 0 } block || /^\[  (FAILED|SKIPPED) / { print }' "$1" |
        head -n "$2"
}

# ---- 1. The kit's texts ------------------------------------------------------------------
echo "== the kit's texts on the X platform"
if QT_QPA_PLATFORM=xcb "$INK_TESTS" --gtest_filter='PaintedTextInk.*:ScreenInk.KitTexts*' > "$OUT/kit_texts.log" 2>&1; then
    pass "the kit's texts keep their ink on the X platform ($(grep -m1 '^platform' "$OUT/kit_texts.log"))"
else
    fail "the kit's texts lose ink on the X platform:"
    failures_in "$OUT/kit_texts.log" 80
fi

# ---- 2. The program's red status line ------------------------------------------------------
echo "== the red status line of a missing checkout"
home="$WORK/home"
seed_home "$home" "$LABEL" --bot-off
sed -i "s|^repoPath=.*|repoPath=$MISSING|" "$home/.config/tessaline-app/settings.ini"
use_home "$home"
NAME="CLI bota: $ERROR (další pokus do 30 s)"
start_app program.log
line_shown() { PLACE=$(probe extents "$NAME") && [ -n "$PLACE" ]; }
if wait_for 60 popover_shown && wait_for 60 line_shown; then
    settle "$APP"
    line_shown
    import -window root "$OUT/screen.png" 2>/dev/null
    note "the red status line at $PLACE (x y width height)"
    if QT_QPA_PLATFORM=xcb TESSA_INK_SCREENSHOT="$OUT/screen.png" \
            TESSA_INK_PLACE="$PLACE" TESSA_INK_ERROR="$ERROR" "$INK_TESTS" \
            --gtest_filter='ScreenInk.TheProgramsRedStatusLine*' > "$OUT/status_line.log" 2>&1; then
        pass "the red status line keeps the ink of its last line (\"_\" and \"j\")"
    else
        fail "the red status line loses ink:"
        failures_in "$OUT/status_line.log" 40
    fi
else
    fail "the popover shows no red status line named \"$NAME\""
    list_windows
    screenshot no_status_line.png
fi
terminate_app 15 "the missing checkout" || true

echo "pictures: $OUT/pictures"
[ $failures -eq 0 ] && echo "text ink: all passed" || echo "text ink: $failures failed"
exit $(( failures > 0 ))
