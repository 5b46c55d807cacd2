# Sourced by scripts and tests that need a private X server:
#   start_xvfb [screen]   starts Xvfb, exports DISPLAY, sets XVFB_PID; stop_xvfb ends it.
# The display number is random and high, and held by Xvfb's own lock file, so runs in parallel
# (even in other network namespaces, where the abstract socket would be free) never share or
# replace one another's server. (-displayfd takes no lock file, hence not used.)

start_xvfb() {
  local screen=${1:-1920x1080x24} number attempt
  for attempt in $(seq 50); do
    number=$((1000 + RANDOM % 29000))
    [[ -e /tmp/.X$number-lock || -e /tmp/.X11-unix/X$number ]] && continue
    Xvfb ":$number" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    local _
    for _ in $(seq 200); do
      if ! kill -0 "$XVFB_PID" 2>/dev/null; then break; fi
      if [[ -S /tmp/.X11-unix/X$number && $(tr -d '[:space:]' </tmp/.X$number-lock 2>/dev/null) == "$XVFB_PID" ]]; then
        export DISPLAY=":$number"
        return 0
      fi
      sleep 0.025
    done
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  done
  echo "Xvfb did not start" >&2
  return 1
}

stop_xvfb() {
  [[ -n ${XVFB_PID:-} ]] && kill "$XVFB_PID" 2>/dev/null || true
}
