#!/bin/sh
# Leaves a helper behind that keeps both output pipes open, prints its pid
# and exits.
sleep 60 &
printf '%s\n' "$!"
printf 'left a helper running\n' >&2
exit 3
