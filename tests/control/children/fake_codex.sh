#!/bin/sh
# A stand-in for `codex login`: records what it was given in
# $CODEX_HOME/seen.txt, then exits with $FAKE_CODEX_STATUS (or sleeps when
# that is "hang").
{
    printf 'args=%s\n' "$*"
    printf 'pwd=%s\n' "$(pwd -P)"
    printf 'CODEX_HOME=%s\n' "$CODEX_HOME"
    printf 'BASE=%s\n' "$BASE_ONLY"
    printf 'stdin=%s\n' "$(cat)"
} > "$CODEX_HOME/seen.txt"
if [ "$FAKE_CODEX_STATUS" = hang ]; then exec sleep 60; fi
exit "${FAKE_CODEX_STATUS:-0}"
