#!/bin/sh
# die.sh <signal name>: writes a line, then ends itself with the signal.
printf 'about to die\n' >&2
kill -s "$1" $$
sleep 5
