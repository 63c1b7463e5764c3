#!/bin/sh
# Stands in for the desktop's programs (gio, xdg-open, x-terminal-emulator and
# the other terminals) when linked under their names. Uses shell built-ins
# only, since the tests give it a search path without the system's folders.
# Each call appends its name and arguments, one per line, then "--end--", to
# $FAKE_DESKTOP_LOG. A call that opens something ends with $FAKE_DESKTOP_STATUS
# (default 0).
# gio mime <type>: prints $FAKE_GIO_TEXT for text/plain, else $FAKE_GIO_OTHER,
#   as "Default application for “<type>”: <id>" (nothing set: no default), and
#   ends with $FAKE_GIO_MIME_STATUS (default 0).
# A terminal runs its last argument with no input, output to $FAKE_TERMINAL_OUT.
name=${0##*/}
{
    printf '%s\n' "$name"
    for argument in "$@"; do printf '%s\n' "$argument"; done
    printf '%s\n' "--end--"
} >>"$FAKE_DESKTOP_LOG"
case "$name" in
gio)
    if [ "$1" = mime ]; then
        if [ "$2" = text/plain ]; then id=$FAKE_GIO_TEXT; else id=$FAKE_GIO_OTHER; fi
        if [ -n "$id" ]; then
            printf 'Default application for “%s”: %s\n' "$2" "$id"
        else
            printf 'No default applications for “%s”\n' "$2"
        fi
        exit "${FAKE_GIO_MIME_STATUS:-0}"
    fi
    ;;
x-terminal-emulator | gnome-terminal | konsole | xfce4-terminal | xterm)
    for last in "$@"; do :; done
    "$last" </dev/null >"$FAKE_TERMINAL_OUT" 2>&1
    ;;
esac
exit "${FAKE_DESKTOP_STATUS:-0}"
