#!/usr/bin/env bash
# Runs the cross-built tavelo.exe under Wine: the context-failure exit, the missing-run-time
# dialog and its link, the WebView2 conversation against a fake WebView2Loader.dll, the main
# window's size and minimum size as the system and the X server report them, and what window
# settings records that set other options give (through transom-test-window.exe).
#
#   wine_test.sh <build-windows folder> <case>
#     case: bad-address | missing-runtime | fake-loader | window-facts | window-options
#
# Everything runs in a private network namespace (no network at all), with a throwaway Wine
# prefix and an X server of its own (harness.sh). Windows are read back through Win32 itself by
# dialog_probe.exe (cross-built beside the fake loader), run in the same prefix. Every wait is
# bounded and says what it waited for when it gives up, so a run on a loaded machine fails with a
# reason instead of hanging until CTest's timeout.
set -euo pipefail

build=$(cd "$1" && pwd)
case_name=$2
source "$(dirname "$0")/harness.sh"

screen=1280x1024x24
[[ $case_name == window-facts ]] && screen=2560x1600x24  # room for 1180 x 860 at 1.5 times
window_manager=()
[[ $case_name == window-facts ]] && window_manager=(--window-manager)
enter_private_display "$screen" "${window_manager[@]}" -- "$0" "$@"

work=$(mktemp -d /tmp/tavelo-wine.XXXXXX)
trap harness_cleanup EXIT
make_prefix

log_has() { grep -q "$1" "$work/calls.txt" 2>/dev/null; }

case $case_name in
  bad-address)
    # The context builder fails on its own thread: its report names that thread, then the main
    # thread writes the context-failure line, and the process ends with 101.
    start "$build/src/tavelo-bad-address.exe"
    wait_exit 90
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
    # No run time and no loader: the "Error" task dialog, read back through Win32; its link
    # followed and its OK pressed from the keyboard; no main window, nothing on standard error,
    # exit code 101 once dismissed. The test seam records the link instead of opening it.
    export TRANSOM_TEST_LINK_LOG='Z:'"${work//\//\\}"'\links.txt'
    start "$build/src/tavelo.exe"
    probe wait Error tavelo.exe 90000 >/dev/null || fail "no top-level window titled Error of tavelo.exe"
    controls=$(probe controls Error tavelo.exe)
    [[ $(probe owner Error tavelo.exe) == "<none>" ]] || fail "the dialog has an owner window"
    [[ $(probe gone Tavelo tavelo.exe 0) == gone ]] || fail "a main window was created"

    # Wine's task dialog is made of child windows: the icon, the text (a SysLink control, whose
    # text holds the link's markup) and the buttons.
    texts=$(awk -F'\t' '$2 ~ /^Could not find/ { print $2 }' <<<"$controls")
    [[ $(grep -c . <<<"$texts") == 1 ]] || fail "not exactly one control with the dialog's text: $controls"
    [[ $texts == "Could not find the WebView2 Runtime."* ]] || fail "the text does not begin as it should: $texts"
    [[ $texts == *"You may have it installed on another user account, but it is not available for this one." ]] ||
      fail "the text does not end as it should: $texts"
    [[ $texts == *'<a href="https://developer.microsoft.com/microsoft-edge/webview2/">'* ]] ||
      fail "the text has no link to the download page: $texts"
    [[ $(awk -F'\t' '$1 == "Button"' <<<"$controls") == $'Button\tOK' ]] || fail "not exactly one button, OK: $controls"
    # The error icon: a red glyph in the icon control, as the screen shows it.
    read -r ix iy iw ih < <(probe rect Error tavelo.exe Static) || fail "no icon control: $controls"
    import -window root -crop "${iw}x${ih}+${ix}+${iy}" +repage "$work/icon.png"
    red=$(convert "$work/icon.png" -fx '(r > 0.6 && g < 0.4 && b < 0.4)' -format '%[fx:mean]' info:)
    awk -v red="$red" 'BEGIN { exit !(red > 0.25) }' || fail "the dialog's icon is not the red error icon ($red red)"

    # The keyboard reaches the link: Tab until the text control has the focus, then Return.
    xdotool windowfocus --sync "$(x_window Error)"
    focus_on() {
      local tabs
      for tabs in 1 2 3 4 5 6; do
        [[ $(probe focus Error tavelo.exe) == "$1"* ]] && return 0
        xdotool key Tab
      done
      fail "Tab never gave the focus to $1 (last: $(probe focus Error tavelo.exe))"
    }
    focus_on $'SysLink\t'
    xdotool key Return
    wait_until 30 "the link to be followed" test -s "$work/links.txt"
    [[ $(tr -d '\r' <"$work/links.txt") == "https://developer.microsoft.com/microsoft-edge/webview2/" ]] ||
      fail "the link did not lead to the download page: $(cat "$work/links.txt")"
    # The one button, OK, dismisses it.
    focus_on $'Button\tOK'
    xdotool key Return
    wait_exit 60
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
    wait_exit 90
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
    [[ $(tail -n +13 <<<"$calls") == "$rest" ]] || fail "later calls differ (Wine's screen now: $(probe screen - - 2>&1)):
--- expected
$rest
--- got
$(tail -n +13 <<<"$calls")"
    # What the main window leaves at its defaults reaches nothing in the engine: the later
    # interfaces are not even asked for, so no user agent and no background colour are set.
    ! grep -q AreDefaultContextMenusEnabled <<<"$calls" || fail "default context menus were changed"
    ! grep -q QueryInterface <<<"$calls" || fail "a later interface was asked for: $(grep QueryInterface <<<"$calls")"
    ! grep -q -e put_UserAgent -e put_DefaultBackgroundColor <<<"$calls" || fail "a user agent or background was set"
    ;;

  window-facts)
    # The main window as the system and the X server see it, with openbox managing it and the
    # fake loader keeping it open: its inner size at 96 and at 144 dpi, and its minimum size
    # when the window manager or the system tries to make it smaller. Closed through the window
    # manager, the program ends with 0.
    require_window_manager
    mkdir -p "$work/app"
    cp "$build/src/tavelo.exe" "$build/tests/windows/WebView2Loader.dll" "$work/app/"
    export FAKE_WEBVIEW2_LOG='Z:'"${work//\//\\}"'\calls.txt' FAKE_WEBVIEW2_KEEP_OPEN=1
    # dpi, inner size, minimum inner size (physical pixels)
    for facts in "96 1180x860 380x600" "144 1770x1290 570x900"; do
      read -r dpi inner minimum <<<"$facts"
      bounded 60 "the dpi setting" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
        >/dev/null 2>&1 || fail "cannot set the dpi to $dpi"
      # Wine's processes read the dpi when they start: let the session end first.
      release_session
      bounded 60 "the Wine server to end after setting the dpi (wineserver -w)" wineserver -w
      rm -f "$work/calls.txt"
      start "$work/app/tavelo.exe"
      probe wait Tavelo tavelo.exe 90000 >/dev/null || fail "no main window titled Tavelo"
      wait_until 60 "the web view to navigate" log_has '^webview.Navigate'
      got=$(probe client Tavelo tavelo.exe)
      [[ $got == "client $inner dpi $dpi" ]] || fail "at $dpi dpi: $got, not client $inner"
      xid=$(x_window Tavelo)
      eval "$(xdotool getwindowgeometry --shell "$xid")"
      [[ ${WIDTH}x${HEIGHT} == "$inner" ]] || fail "at $dpi dpi the X window is ${WIDTH}x${HEIGHT}, not $inner"
      # _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom: a title bar above the content.
      xprop -id "$xid" _NET_FRAME_EXTENTS | awk -F' = ' '{ split($2, e, ", ") } END { exit !(e[3] > 0) }' ||
        fail "openbox does not give the main window a title bar: $(xprop -id "$xid" _NET_FRAME_EXTENTS)"

      # Made smaller through the window manager: Win32 holds the minimum, and the web view
      # follows the window's client area. (Wine gives the window manager no minimum size, so
      # the X window itself takes the smaller size.)
      xdotool windowsize "$xid" 100 100
      wait_until 30 "the web view to be fitted to the minimum size $minimum" log_has "^controller.put_Bounds $minimum\$"
      got=$(probe client Tavelo tavelo.exe)
      [[ $got == "client $minimum dpi $dpi" ]] || fail "at $dpi dpi, resized to 100x100 by the window manager: $got"
      # Made smaller by the system (SetWindowPos): the same minimum.
      probe resize Tavelo tavelo.exe 900 900 >/dev/null
      got=$(probe resize Tavelo tavelo.exe 100 100)
      [[ $got == "client $minimum dpi $dpi" ]] || fail "at $dpi dpi, SetWindowPos to 100x100: $got"
      smaller=$(awk -F'[ x]' -v min="$minimum" 'BEGIN { split(min, m, "x") }
        $1 == "controller.put_Bounds" && ($2 < m[1] || $3 < m[2])' "$work/calls.txt")
      [[ -z $smaller ]] || fail "at $dpi dpi the web view was made smaller than $minimum: $smaller"

      wmctrl -i -c "$xid"
      wait_exit 60
      rc=$(cat "$work/rc")
      [[ $rc == 0 ]] || fail "closed through the window manager, exit code $rc, not 0"
      [[ $(tail -n 2 "$work/calls.txt" | head -n 1 | tr -d '\r') == controller.Close ]] ||
        fail "the web view was not closed: $(tail -n 3 "$work/calls.txt")"
    done
    ;;

  window-options)
    # Records that set what the main window leaves at its defaults, in transom-test-window.exe
    # with the fake loader keeping every window open; each window read back through Win32, the
    # web view's settings from the fake's record. No window manager: Wine itself keeps the
    # stacking order and the positions.
    mkdir -p "$work/app"
    cp "$build/tests/windows/transom-test-window.exe" "$build/tests/windows/WebView2Loader.dll" "$work/app/"
    export FAKE_WEBVIEW2_LOG='Z:'"${work//\//\\}"'\calls.txt' FAKE_WEBVIEW2_KEEP_OPEN=1
    image=transom-test-window.exe
    page='"url": "https://app.example.test/"'
    navigations() { grep -c '^webview.Navigate' "$work/calls.txt" 2>/dev/null || true; }
    # run <name> <titles...>: starts the program on $work/<name>.json and waits until the web
    # view of every titled window has navigated.
    run() {
      local name=$1 title
      shift
      rm -f "$work/calls.txt"
      start "$work/app/$image" --records 'Z:'"${work//\//\\}"'\'"$name.json"
      for title in "$@"; do
        probe wait "$title" "$image" 90000 >/dev/null || fail "$name: no window titled $title"
      done
      local deadline=$((SECONDS + 60))
      until [[ $(navigations) == "$#" ]]; do
        ((SECONDS < deadline)) || fail "$name: gave up after 60s waiting for the web views of $* to navigate"
        sleep 0.1
      done
    }
    expect_styles() {  # expect_styles <title> <style or !style>...
      local title=$1 got want
      shift
      got=" $(probe styles "$title" "$image" | tr '\n' ' ')"
      for want in "$@"; do
        if [[ $want == !* ]]; then
          [[ $got != *" ${want#!} "* ]] || fail "$title has style ${want#!}:$got"
        else
          [[ $got == *" $want "* ]] || fail "$title lacks style $want:$got"
        fi
      done
    }
    close_all() {  # each titled window's close button, in turn; the program then ends with 0
      local title
      for title in "$@"; do
        [[ $(probe close "$title" "$image") == closed ]] || fail "$title did not close"
      done
      wait_exit 60
      [[ $(cat "$work/rc") == 0 ]] || fail "exit code $(cat "$work/rc") after the last window closed, not 0"
    }

    # 1. Web view options, and a window fixed in size, kept on top, out of the taskbar, never
    # activated, protected from capture, dark, and not closable.
    cat >"$work/a.json" <<EOF
{$page, "title": "Options A", "width": 500, "height": 300, "x": 100, "y": 80,
 "userAgent": "transom-test/1.0", "backgroundColor": [10, 20, 30, 128], "dataDirectory": "C:\\\\transom-data",
 "javascriptDisabled": true, "zoomHotkeysEnabled": true, "proxyUrl": "http://127.0.0.1:8080", "devtools": true,
 "incognito": true, "resizable": false, "minimizable": false, "closable": false, "alwaysOnTop": true,
 "skipTaskbar": true, "focusable": false, "contentProtected": true, "theme": "dark"}
EOF
    run a "Options A"
    calls=$(tr -d '\r' <"$work/calls.txt")
    grep -qxF 'CreateCoreWebView2EnvironmentWithOptions browser=<null> user-data=C:\transom-data' <<<"$calls" ||
      fail "the data directory is not the user-data folder: $calls"
    grep -qx 'options.AdditionalBrowserArguments .* --proxy-server=http://127.0.0.1:8080' <<<"$calls" ||
      fail "no proxy argument for the engine: $calls"
    expected="controller.get_CoreWebView2
webview.get_Settings
settings.put_IsScriptEnabled 0
settings.put_IsStatusBarEnabled 0
settings.put_IsZoomControlEnabled 1
settings.put_AreDevToolsEnabled 0
settings.QueryInterface ICoreWebView2Settings2
settings2.put_UserAgent transom-test/1.0
controller.QueryInterface ICoreWebView2Controller2
controller2.put_DefaultBackgroundColor a=255 r=10 g=20 b=30"
    got=$(sed -n '/^controller.get_CoreWebView2$/,/^webview.AddScriptToExecuteOnDocumentCreated/p' <<<"$calls" | sed '$d')
    [[ $got == "$expected" ]] || fail "web view settings differ:
--- expected
$expected
--- got
$got"
    got=$(probe client "Options A" "$image")
    [[ $got == "client 500x300 dpi 96" ]] || fail "Options A: $got, not client 500x300"
    got=$(probe window "Options A" "$image")
    [[ $got == "100 80 "* ]] || fail "Options A is not at 100, 80: $got"
    expect_styles "Options A" caption '!thickframe' '!maximizebox' '!minimizebox' topmost toolwindow '!appwindow' \
      noactivate '!foreground'
    [[ $(probe close "Options A" "$image") == open ]] || fail "Options A closed although it is not closable"
    ! grep -q '^controller.Close' "$work/calls.txt" || fail "the web view of Options A was closed"
    bounded 30 "the program to be ended (wineserver -k)" wineserver -k
    wait_exit 30

    # 2. An owned, undecorated, centred window of its own class with one minimum and one
    # maximum, and a transparent background.
    cat >"$work/b.json" <<EOF
[{$page, "title": "Owner", "label": "owner", "width": 400, "height": 300},
 {$page, "title": "Owned", "label": "owned", "parent": "owner", "decorations": false, "center": true,
  "width": 500, "height": 400, "maxWidth": 600, "minHeight": 250, "windowClassname": "transom_test_class",
  "transparent": true}]
EOF
    run b Owner Owned
    got=$(probe owner Owned "$image")
    [[ $got == Owner ]] || fail "Owned is owned by $got, not Owner"
    got="$(probe class Owned "$image") $(probe class Owner "$image")"
    [[ $got == "transom_test_class transom_window" ]] || fail "window classes: $got"
    expect_styles Owned popup '!caption' thickframe
    read -r ox oy ow oh < <(probe window Owned "$image")
    [[ $ox == $(((1280 - ow) / 2)) && $oy == $(((1024 - oh) / 2)) ]] || fail "Owned is not centred: $ox $oy $ow $oh"
    grep -qx 'controller2.put_DefaultBackgroundColor a=0 r=0 g=0 b=0' "$work/calls.txt" ||
      fail "the transparent window's web view background is not transparent"
    [[ $(grep -c QueryInterface "$work/calls.txt") == 1 ]] || fail "Owner's web view asked for a later interface"
    # The maximum width holds without a maximum height, the minimum height without a minimum width.
    read -r _ w h _ < <(probe resize Owned "$image" 2000 900 | tr 'x' ' ')
    ((w == 600 && h > 600)) || fail "Owned resized to 2000x900: client ${w}x$h, not 600 wide and free in height"
    read -r _ w h _ < <(probe resize Owned "$image" 100 100 | tr 'x' ' ')
    ((h == 250 && w < 250)) || fail "Owned resized to 100x100: client ${w}x$h, not 250 high and free in width"
    close_all Owned Owner

    # 3. Kept below: raised by the system, it goes to the bottom instead. (Where it lands when
    # it is made is not checked: Wine's X11 driver restacks new windows behind the program's
    # back, with no message that the program could act on.)
    cat >"$work/c.json" <<EOF
[{$page, "title": "Top", "label": "top", "width": 400, "height": 300},
 {$page, "title": "Bottom", "label": "bottom", "alwaysOnBottom": true, "width": 300, "height": 200}]
EOF
    run c Top Bottom
    for raised in Bottom Top; do
      probe raise "$raised" "$image"
      got=$(probe stack - "$image" | tr '\n' ' ')
      [[ $got == "Top Bottom " ]] || fail "after raising $raised, the stacking order (top first) is $got"
    done
    close_all Bottom Top

    # 4. Full screen, maximised, hidden, and kept inside the screen less a margin.
    cat >"$work/d.json" <<EOF
[{$page, "title": "Full", "label": "full", "fullscreen": true},
 {$page, "title": "Max", "label": "max", "maximized": true},
 {$page, "title": "Hidden", "label": "hidden", "visible": false},
 {$page, "title": "Fit", "label": "fit", "width": 5000, "height": 300, "x": -100, "y": 50,
  "preventOverflow": {"width": 100, "height": 0}}]
EOF
    run d Full Max Hidden Fit
    got=$(probe window Full "$image")
    [[ $got == "0 0 1280 1024" ]] || fail "Full does not cover the screen: $got"
    expect_styles Full popup '!caption'
    expect_styles Max maximize visible
    expect_styles Hidden '!visible'
    got=$(probe window Fit "$image")
    [[ $got == "0 50 1180 "* ]] || fail "Fit is not cut to the screen less its margin: $got"
    close_all Fit Hidden Max Full
    ;;

  *) fail "unknown case $case_name" ;;
esac
echo "wine $case_name: ok"
