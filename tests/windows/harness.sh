# Sourced by the Wine tests (wine_test.sh): a private X server, a network namespace with no
# network at all, a throwaway Wine prefix and a Wine session to run programs in, and bounded
# waits that fail saying what they waited for and what the helper printed.
#
# The caller sets `build` (the build-windows folder) and `case_name` first, then calls
# enter_private_display, make_prefix, and runs its case with start, wait_exit, probe, x_window.

harness_tests=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

fail() {
  echo "FAIL ($case_name): $*" >&2
  exit 1
}
# The end of a helper's log, for a failure message.
output_of() {
  if [[ -s $1 ]]; then tail -n 20 "$1" | tr -d '\r'; else echo "(nothing)"; fi
}
# bounded <seconds> <what was awaited> <command...>: runs the command with a time limit.
bounded() {
  local seconds=$1 what=$2 rc=0
  shift 2
  timeout -k 5 "$seconds" "$@" || rc=$?
  [[ $rc -eq 124 || $rc -eq 137 ]] && fail "gave up after ${seconds}s waiting for $what"
  return "$rc"
}
# wait_until <seconds> <what> <test command...>: polls the test until it holds. With WAIT_LOG set
# to a helper's log, a failure quotes it.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || fail "gave up after ${seconds}s waiting for $what${WAIT_LOG:+; its output:
$(output_of "$WAIT_LOG")}"
    sleep 0.1
  done
}

# enter_private_display <screen> [--window-manager] -- <script> <arguments...>: re-runs the
# script on a private X server of that screen size (the end-to-end harness's, awaited through its
# readiness handshake; openbox on it, awaited until it manages the screen, with --window-manager)
# inside a network namespace with no network at all. Returns at once inside.
enter_private_display() {
  [[ -n ${TAVELO_WINE_TEST_INNER:-} ]] && return 0
  local screen=$1 display_options=()
  shift
  [[ $1 == --window-manager ]] && { display_options+=(--window-manager); shift; }
  shift  # --
  export TAVELO_WINE_TEST_INNER=1
  local unshare=(unshare -n)
  [[ $(id -u) -eq 0 ]] || unshare=(unshare -rn)
  PYTHONPATH="$harness_tests/e2e" exec /usr/bin/python3 -m harness --screen "$screen" "${display_options[@]}" \
    -- "${unshare[@]}" "$@"
}

# The window manager still manages the screen: checked before a case that needs it, restarted once
# if it died; otherwise the case fails with what the window manager printed.
require_window_manager() {
  PYTHONPATH="$harness_tests/e2e" /usr/bin/python3 -m harness --ensure-window-manager ||
    fail "the window manager is not managing the screen"
}

# A fresh prefix in $work: wineboot makes it; its services are done once the wine server has no
# clients.
make_prefix() {
  export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  bounded 180 "wineboot -i to make the Wine prefix" wineboot -i >"$work/wineboot.log" 2>&1 ||
    fail "wineboot -i failed: $(output_of "$work/wineboot.log")"
  bounded 90 "the Wine prefix's start-up services to end (wineserver -w)" wineserver -w
}

# Wine keeps the screen's layout in volatile registry keys that its desktop process fills in when
# a session starts; a program that starts before then is told of a 1024 x 768 screen and has its
# windows cut to it. So a program is started only in a session that already knows the X screen,
# and a keeper (a probe waiting for a window that never comes) holds that session open.
keeper_pid=
screen_seen() { [[ $(probe screen - - 2>/dev/null) == "${screen%x*}" ]]; }
hold_session() {
  [[ -n $keeper_pid ]] && kill -0 "$keeper_pid" 2>/dev/null && return 0
  wine "$build/tests/windows/dialog_probe.exe" wait "Wine session keeper" none.exe 3600000 >"$work/keeper.log" 2>&1 &
  keeper_pid=$!
  WAIT_LOG=$work/keeper.log wait_until 60 "Wine to report the X screen of ${screen%x*}" screen_seen
}
release_session() {
  if [[ -n $keeper_pid ]]; then
    kill "$keeper_pid" 2>/dev/null || true
    wait "$keeper_pid" 2>/dev/null || true
  fi
  keeper_pid=
}

# Ends the Wine session and removes $work; the X server ends with the script.
harness_cleanup() {
  timeout -k 5 30 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}

# Runs a program in the background; its exit code lands in $work/rc, its standard error in $work/err.
start() {
  hold_session
  rm -f "$work/rc" "$work/err"
  ( set +e; wine "$@" 2>"$work/err"; echo $? >"$work/rc" ) &
}
wait_exit() {
  local deadline=$((SECONDS + $1))
  until [[ -s $work/rc ]]; do
    ((SECONDS < deadline)) || fail "gave up after ${1}s waiting for the program to end; its standard error: $(cat "$work/err" 2>/dev/null)"
    sleep 0.1
  done
}
probe() {
  bounded 60 "dialog_probe $*" wine "$build/tests/windows/dialog_probe.exe" "$@" | tr -d '\r'
}
# The X window Wine made for the top-level window titled exactly $1.
x_window() {
  local id deadline=$((SECONDS + 30))
  until id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1) && [[ -n $id ]]; do
    ((SECONDS < deadline)) || fail "gave up after 30s waiting for an X window titled \"$1\""
    sleep 0.1
  done
  echo "$id"
}
