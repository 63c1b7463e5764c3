#!/bin/sh
# A job for the launchctl tool: appends "run <pid> <$AGENT_VALUE> <$AGENT_CALLER>"
# to standard output, then with "stay" ignores SIGTERM, says "ready" on
# standard error and keeps running.
echo "run $$ ${AGENT_VALUE:-} ${AGENT_CALLER:-}"
if [ "${1:-}" = "stay" ]; then
  trap '' TERM
  echo ready >&2
  while :; do sleep 1; done
fi
