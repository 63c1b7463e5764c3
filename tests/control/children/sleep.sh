#!/bin/sh
# sleep.sh <seconds>: says so on both streams, then sleeps (SIGTERM ends it).
printf 'started\n'
printf 'going to sleep\n' >&2
exec sleep "$1"
