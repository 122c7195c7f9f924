# Sourced by run.sh and scripts/screenshot.sh: start_demo_services starts the local
# demo services (build/bin/tallowfen-demo-services, extra arguments passed on), waits
# for their roots and exports them as the TALLOWFEN_*_URL variables the client reads.
# DEMO_PID is the services' process; stop_demo_services ends it.
start_demo_services() {
  DEMO_ROOTS=$(mktemp)
  build/bin/tallowfen-demo-services "$@" >"$DEMO_ROOTS" &
  DEMO_PID=$!
  for _ in $(seq 100); do [ -s "$DEMO_ROOTS" ] && break; sleep 0.1; done
  if [ ! -s "$DEMO_ROOTS" ]; then
    echo "the demo services did not start" >&2
    return 1
  fi
  TALLOWFEN_SITE_URL=$(demo_root_of site)
  TALLOWFEN_ACCOUNT_URL=$(demo_root_of account)
  TALLOWFEN_UPDATE_URL=$(demo_root_of update)
  TALLOWFEN_FORUM_URL=$(demo_root_of forum)
  export TALLOWFEN_SITE_URL TALLOWFEN_ACCOUNT_URL TALLOWFEN_UPDATE_URL TALLOWFEN_FORUM_URL
  echo "demo services: site $TALLOWFEN_SITE_URL, account $TALLOWFEN_ACCOUNT_URL," \
       "update $TALLOWFEN_UPDATE_URL, forum $TALLOWFEN_FORUM_URL"
}

demo_root_of() {
  grep -o "\"$1\": *\"[^\"]*\"" "$DEMO_ROOTS" | head -1 | sed 's/.*: *"\(.*\)"/\1/'
}

stop_demo_services() {
  if [ -n "${DEMO_PID:-}" ]; then kill "$DEMO_PID" 2>/dev/null || true; wait "$DEMO_PID" 2>/dev/null || true; fi
  rm -f "${DEMO_ROOTS:-}"
}
