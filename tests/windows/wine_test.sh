#!/usr/bin/env bash
# Runs the cross-built tavelo.exe under Wine: the context-failure exit, the missing-run-time
# dialog and its link, and the WebView2 conversation against a fake WebView2Loader.dll.
#
#   wine_test.sh <build-windows folder> <case>      case: bad-address | missing-runtime | fake-loader
#
# Everything runs in a private network namespace (no network at all), with a throwaway Wine
# prefix and an X server of its own.
set -euo pipefail

build=$(cd "$1" && pwd)
case_name=$2

if [[ -z "${TAVELO_WINE_TEST_INNER:-}" ]]; then
  export TAVELO_WINE_TEST_INNER=1
  if [[ $(id -u) -eq 0 ]]; then exec unshare -n "$0" "$@"; else exec unshare -rn "$0" "$@"; fi
fi

work=$(mktemp -d /tmp/tavelo-wine.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../../scripts/xvfb.sh"
start_xvfb 1280x1024x24 || { echo "FAIL: the X server did not start" >&2; exit 1; }
wineboot -i >/dev/null 2>&1 || true
wineserver -w

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs a program in the background; its exit code lands in $work/rc, its standard error in $work/err.
start() {
  ( set +e; wine "$@" 2>"$work/err"; echo $? >"$work/rc" ) &
}
wait_exit() {
  for _ in $(seq 600); do [[ -s $work/rc ]] && return 0; sleep 0.1; done
  fail "program did not end"
}
# Waits for a top-level window whose title is exactly $1; prints its X window id.
wait_window() {
  for _ in $(seq 300); do
    local id
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

case $case_name in
  bad-address)
    # The context builder fails on its own thread: its report names that thread, then the main
    # thread writes the context-failure line, and the process ends with 101.
    start "$build/src/tavelo-bad-address.exe"
    wait_exit
    rc=$(cat "$work/rc")
    [[ $rc == 101 ]] || fail "exit code $rc, not 101"
    err=$(tr -d '\r' <"$work/err")
    grep -q "^thread 'generated-context-creator' ([0-9]*) failed at src\\\\context\\\\[a-z_]*\\.cpp:[0-9]*:[0-9]*:\$" <<<"$err" ||
      fail "no failure report of the context thread with a backslash source path in: $err"
    [[ $(tail -n 1 <<<"$err") == "error: the generated application context failed during creation" ]] ||
      fail "last line is not the context-failure line: $err"
    [[ $(head -c 1 "$work/err") == "" || $(head -n 1 <<<"$err") == "" ]] || fail "report does not start with an empty line"
    ;;

  missing-runtime)
    # No run time and no loader: the "Error" dialog, a link that the test seam records instead of
    # opening, no main window, nothing on standard error, exit code 101 once dismissed.
    export TRANSOM_TEST_LINK_LOG='Z:'"${work//\//\\}"'\links.txt'
    start "$build/src/tavelo.exe"
    dialog=$(wait_window Error) || fail "no window titled Error"
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    import -window root "$work/dialog.png" 2>/dev/null || true
    if xdotool search --name '^Tavelo$' >/dev/null 2>&1; then fail "a main window was created"; fi
    # The link sits at the start of the content's second paragraph.
    xdotool mousemove $((X + 100)) $((Y + 52)) click 1
    for _ in $(seq 50); do [[ -s $work/links.txt ]] && break; sleep 0.1; done
    [[ $(tr -d '\r' <"$work/links.txt" 2>/dev/null) == "https://developer.microsoft.com/microsoft-edge/webview2/" ]] ||
      fail "the link did not lead to the download page: $(cat "$work/links.txt" 2>/dev/null)"
    # Dismissed with its one button, OK, at the bottom right.
    xdotool mousemove $((X + WIDTH - 47)) $((Y + HEIGHT - 18)) click 1
    wait_exit
    rc=$(cat "$work/rc")
    [[ $rc == 101 ]] || fail "exit code $rc, not 101"
    [[ ! -s $work/err ]] || fail "standard error is not empty: $(cat "$work/err")"
    ;;

  fake-loader)
    # A fake WebView2Loader.dll beside the executable plays the engine: it records the calls,
    # delivers one bridge call from the page (with the key it found in the bridge script), and
    # then asks the window to close. The answer goes back through the page-side reply function.
    mkdir -p "$work/app"
    cp "$build/src/tavelo.exe" "$build/tests/windows/WebView2Loader.dll" "$work/app/"
    export FAKE_WEBVIEW2_LOG='Z:'"${work//\//\\}"'\calls.txt'
    start "$work/app/tavelo.exe"
    wait_exit
    rc=$(cat "$work/rc")
    [[ $rc == 0 ]] || fail "exit code $rc, not 0; stderr: $(cat "$work/err")"
    [[ ! -s $work/err ]] || fail "standard error is not empty: $(cat "$work/err")"
    calls=$(tr -d '\r' <"$work/calls.txt")
    expected="GetAvailableCoreWebView2BrowserVersionString folder=<null>
CreateCoreWebView2EnvironmentWithOptions browser=<null> user-data=C:\\users\\$(whoami)\\AppData\\Local\\app.tavelo.planner.desktop
options.AdditionalBrowserArguments --disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required
options.TargetCompatibleBrowserVersion 86.0.616.0
environment.CreateCoreWebView2Controller parent=Tavelo
controller.get_CoreWebView2
webview.get_Settings
settings.put_IsScriptEnabled 1
settings.put_IsStatusBarEnabled 0
settings.put_IsZoomControlEnabled 0
settings.put_AreDevToolsEnabled 0"
    [[ $(head -n 11 <<<"$calls") == "$expected" ]] || fail "first calls differ:
--- expected
$expected
--- got
$calls"
    script=$(sed -n 12p <<<"$calls")
    [[ $script == "webview.AddScriptToExecuteOnDocumentCreated if (window.self === window.top) {\\n"*"\\n}" ]] ||
      fail "bridge script not registered at document creation, guarded for top-level documents: $script"
    rest="webview.add_WebMessageReceived
controller.put_Bounds 1180x860
controller.put_IsVisible 1
webview.Navigate https://planner.tavelo.cloud/app
engine: page posts a message
args.get_Source
args.TryGetWebMessageAsString
webview.ExecuteScript window.__transom__.reply(\"0123456789abcdef0123456789abcdef\",\"{\\\"ok\\\":false,\\\"value\\\":\\\"Command foo not found\\\"}\");
engine: window asked to close
webview.remove_WebMessageReceived 7
controller.Close
refs environment=1 controller=1 webview=1 settings=1 args=1 message-handler-held=0"
    [[ $(tail -n +13 <<<"$calls") == "$rest" ]] || fail "later calls differ:
--- expected
$rest
--- got
$(tail -n +13 <<<"$calls")"
    ! grep -q AreDefaultContextMenusEnabled <<<"$calls" || fail "default context menus were changed"
    ;;

  *) fail "unknown case $case_name" ;;
esac
echo "wine $case_name: ok"
