#!/bin/sh
# Exits with status 0 on SIGTERM; "ready" on standard error once it listens.
trap 'printf "caught\n" >&2; exit 0' TERM
printf 'ready\n' >&2
while :; do sleep 0.1; done
