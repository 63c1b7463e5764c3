#!/bin/sh
# write.sh <stdout format> <stderr format> [exit status]: printf formats, so
# tests can write any bytes (\r, \377 …) to either stream.
printf "$1"
printf "$2" >&2
exit "${3:-0}"
