#!/bin/sh
# Appends its arguments to $TESSA_LAUNCHCTL_LOG (one call a line), then runs
# the real launchctl tool, $TESSA_LAUNCHCTL_REAL.
printf '%s\n' "$*" >> "$TESSA_LAUNCHCTL_LOG"
exec "$TESSA_LAUNCHCTL_REAL" "$@"
