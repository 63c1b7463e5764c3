#!/bin/sh
# Ignores SIGTERM; "ready" on standard error once it does.
trap '' TERM
printf 'ready\n' >&2
while :; do sleep 1; done
