#!/usr/bin/env bash
# "Minimize to tray" in the real program under an X display, on a session bus of its own
# (run it under xvfb-run and dbus-run-session), with the stand-in tray watcher
# tests/fx/sni_oracle.py logging every item that registers. Checks:
# 1. with the watcher there, the caption's minimise box hides the window (unmapped, as the X
#    server has it) and the tray icon registers; the icon's Activate (gdbus, as a panel
#    calls it) brings the window back where it was, its pixels as before (no band above the
#    list); the icon leaves the bus;
# 2. with no watcher, minimising is the plain minimise (no manager: the window stays mapped,
#    nothing hidden with no way back); a watcher that starts later gets the icon and takes the
#    window (unmapped), and the icon's Activate restores it where it was;
# 3. under a window manager (openbox) with no tray, the minimise is the manager's own
#    (WM_STATE Iconic) and the window comes back from it; then, with a watcher, a maximised
#    window minimised by the manager
#    (xdotool windowminimize, as a taskbar or a shortcut does) goes to the tray too, not to an
#    icon of the manager's, and Activate brings it back maximised, its pixels as before (the
#    rows of bars above the list where they were);
# 4. no watcher, a system tray of the X11 kind instead (trayer, alone on the display): the
#    minimised window is hidden and its icon docks there (a window of class tagvane-tray
#    whose parent is the tray's, not the root); a click on the icon brings the window back
#    where it was, and the icon goes;
# 5. the X11 tray starts after the minimise, ends and starts anew: minimised with no tray the
#    window stays mapped; the tray takes it (icon docked, window unmapped); the tray killed,
#    the window comes back mapped; the tray again, the icon docks into the new one and the
#    window goes; a click on the icon restores it where it was;
# 6. the options dialog with no tray shows a note beside "Minimize to tray", which goes when
#    a tray starts while the dialog is open (its pixels change; both shots in OUT).
# Screenshots go to OUT.
#   x11_tray.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 tray"
source "$(dirname "$(realpath "$0")")/x11_program.sh"
[[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || { fail "no session bus (run under dbus-run-session)"; exit 1; }

oracle=$here/../fx/sni_oracle.py
watcher=0
log=$scratch/watcher.log
watching() { grep -q '^watching$' "$log" 2>/dev/null; }
start_watcher() {
  rm -f "$log"
  /usr/bin/python3 "$oracle" watch "$log" &
  watcher=$!
  # The watcher's and the tray's work count for the guards (program_wait.sh).
  watch_pids+=("$watcher")
  wait_until 60 watching && return 0
  fail "the stand-in watcher did not start"
}
stop_watcher() {
  if [[ $watcher -gt 0 ]]; then kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null; fi
  watcher=0
}
trayer_pid=0
stop_trayer() {
  if [[ $trayer_pid -gt 0 ]]; then kill "$trayer_pid" 2>/dev/null; wait "$trayer_pid" 2>/dev/null; fi
  trayer_pid=0
}
trap 'stop_watcher; stop_trayer; stop_wm; cleanup' EXIT
registered() { grep -m1 '^registered ' "$log" 2>/dev/null | cut -d' ' -f2; }
registered_now() { [[ -n "$(registered)" ]]; }
off_bus() { ! gdbus introspect --session --dest "$1" --object-path /StatusNotifierItem >/dev/null 2>&1; }
wait_registered() {
  wait_until 60 registered_now
}
test_geom_not() { [[ "$(geom)" != "$1" ]]; }
map_state() { xwininfo -id "$wid" | awk '/Map State:/ { print $3 }'; }
geom() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  echo "$X $Y $WIDTH $HEIGHT"
}
# minimise: a click on the caption's minimise box (the first of the three at the right).
minimise() {
  local x y w h
  read -r x y w h <<<"$(geom)"
  xdotool mousemove --window "$wid" $((w - 50)) 10 click 1
}
mapped_as() { [[ "$(map_state)" == "$1" ]]; }
# Activate, then the window back and repainted.
activate() {
  gdbus call --session --dest "$1" --object-path /StatusNotifierItem \
    --method org.kde.StatusNotifierItem.Activate 20 20 >/dev/null || fail "Activate on $1 failed"
  wait_until 60 mapped_as IsViewable && wait_until 60 settled "$wid"
}
# looks_as BEFORE AFTER: a shot of the window as AFTER differs from BEFORE in under 200 pixels
# (sets differing); a band above the list would change tens of thousands.
looks_as() {
  import -window "$wid" "$out/$2"
  differing=$(compare -metric AE "$out/$1" "$out/$2" null: 2>&1)
  [[ "$differing" =~ ^[0-9]+$ && $differing -lt 200 ]]
}
# repainted BEFORE AFTER: a shot of the window as AFTER differs from BEFORE in a thousand
# pixels or more (sets differing): the minimised caption drawn over the window.
repainted() {
  import -window "$wid" "$out/$2"
  differing=$(compare -metric AE "$out/$1" "$out/$2" null: 2>&1)
  [[ "$differing" =~ ^[0-9]+$ && $differing -ge 1000 ]]
}

# The first start writes the settings; then "Minimize to tray" is on.
start && stop
sed -i "s|^MinimazeToTray=.*|MinimazeToTray=1\r|" "$app/qor.ini"

# 1. A watcher is there.
start_watcher
if start; then
  before=$(geom)
  import -window "$wid" "$out/tray_before.png"
  minimise
  wait_until 30 mapped_as IsUnMapped || fail "minimised to the tray, the window is still $(map_state)"
  import -window root "$out/tray_hidden.png"
  wait_registered || fail "the tray icon did not register: $(cat "$log")"
  service=$(registered)
  [[ "$service" == org.kde.StatusNotifierItem-* ]] || fail "registered '$service'"
  if [[ -n "$service" ]]; then
    activate "$service"
    [[ "$(map_state)" == IsViewable ]] || fail "Activate did not bring the window back"
    [[ "$(geom)" == "$before" ]] || fail "restored at $(geom), not $before"
    wait_until 30 looks_as tray_before.png tray_restored.png ||
      fail "the restored window differs from the one minimised in $differing pixels"
    # The icon leaves the bus after the window is back: it may not have yet.
    wait_until 30 off_bus "$service" || fail "the tray icon stayed on the bus after the restore"
  fi
  stop
fi
stop_watcher

# plain_minimise SHOT WHICH: with no tray (WHICH names it) the minimise is the plain one, with no
# manager to take the window: it stays mapped, drawn as the small minimised caption (SHOT the
# screenshots' name). Hidden it would have no way back.
plain_minimise() {
  import -window "$wid" "$out/$1_before.png"
  minimise
  wait_until 60 repainted "$1_before.png" "$1_minimised.png" ||
    fail "with no $2 the minimise did not show (differing $differing)"
  [[ "$(map_state)" == IsViewable ]] || fail "with no $2 the minimised window was hidden"
}

# 2. No watcher until after the minimise.
if start; then
  before=$(geom)
  plain_minimise tray_plain tray
  start_watcher
  wait_registered || fail "the icon did not come to a watcher that started later: $(cat "$log")"
  wait_until 60 mapped_as IsUnMapped || fail "a watcher that started later left the window $(map_state)"
  service=$(registered)
  if [[ -n "$service" ]]; then
    activate "$service"
    [[ "$(geom)" == "$before" ]] || fail "restored at $(geom), not $before"
    import -window root "$out/tray_late_restored.png"
  fi
  stop
fi
stop_watcher

# 3. A window manager; the window maximised, then minimised by the manager.
command -v openbox >/dev/null || fail "openbox is not installed (tools/deps.sh)"
start_wm
iconic() { xprop -id "$wid" WM_STATE 2>/dev/null | grep -q 'Iconic'; }
not_iconic() { ! iconic; }
# No tray: the manager's own minimise, and back from it.
if start; then
  xdotool windowminimize "$wid"
  wait_until 30 iconic || fail "minimised with no tray under a manager, WM_STATE is $(xprop -id "$wid" WM_STATE 2>&1)"
  xdotool windowactivate "$wid" 2>/dev/null
  wait_until 30 mapped_as IsViewable || fail "the manager did not bring the minimised window back"
  stop
fi
start_watcher
if start; then
  normal=$(geom)
  # The caption's maximise box, the second of the three.
  read -r x y w h <<<"$normal"
  xdotool mousemove --window "$wid" $((w - 32)) 10 click 1
  wait_until 30 test_geom_not "$normal" && wait_until 60 settled "$wid"
  before=$(geom)
  [[ "$before" != "$normal" ]] || fail "the maximise box left the window at $normal"
  import -window "$wid" "$out/tray_max_before.png"
  xdotool windowminimize "$wid"
  wait_until 30 mapped_as IsUnMapped || fail "minimised by the manager, the window is still $(map_state)"
  # The manager iconifies (unmaps) the window first; the program then takes it from the
  # manager to the tray, which a loaded machine may not have done yet.
  wait_until 30 not_iconic || fail "the manager keeps the window as its icon"
  wait_registered || fail "minimised by the manager, no tray icon registered: $(cat "$log")"
  service=$(registered)
  if [[ -n "$service" ]]; then
    activate "$service"
    [[ "$(map_state)" == IsViewable ]] || fail "Activate did not bring the maximised window back"
    [[ "$(geom)" == "$before" ]] || fail "the maximised window came back at $(geom), not $before"
    wait_until 30 looks_as tray_max_before.png tray_max_restored.png ||
      fail "the maximised window came back different in $differing pixels"
  fi
  stop
fi
stop_watcher
stop_wm

# 4. An X11 system tray and no watcher.
# The owner of the screen's tray selection, as the X server has it ("0" for none).
tray_owner() {
  /usr/bin/python3 -c '
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
d = x.XOpenDisplay(None)
print(x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)) if d else 0)'
}
tray_icon() { xdotool search --classname '^tagvane-tray$' 2>/dev/null | head -1; }
# The icon's parent: a window of the tray's, not the root.
docked() {
  local icon
  icon=$(tray_icon)
  [[ -n "$icon" ]] && ! xwininfo -id "$icon" -tree | grep -q 'Parent window id: .*(the root window)'
}
tray_up() { [[ "$(tray_owner)" != 0 ]]; }
no_icon() { [[ -z "$(tray_icon)" ]]; }
command -v trayer >/dev/null || fail "trayer is not installed (tools/deps.sh)"
start_trayer() {
  trayer --edge bottom --align right --widthtype request --height 24 >"$scratch/trayer.log" 2>&1 &
  trayer_pid=$!
  watch_pids+=("$trayer_pid")
  wait_until 60 tray_up || fail "trayer took no tray selection: $(cat "$scratch/trayer.log")"
}
# restore_from_icon WHICH: a click on the docked icon brings the window back where it was
# ($before), and the icon leaves the tray.
restore_from_icon() {
  local icon
  icon=$(tray_icon)
  [[ -n "$icon" ]] || return
  xdotool mousemove --window "$icon" 5 5 click 1
  wait_until 60 mapped_as IsViewable || fail "a click on $1's icon did not bring the window back"
  [[ "$(geom)" == "$before" ]] || fail "restored from $1 at $(geom), not $before"
  wait_until 60 no_icon || fail "the icon stayed in $1 after the restore"
}
start_trayer
if start; then
  before=$(geom)
  minimise
  wait_until 60 mapped_as IsUnMapped || fail "minimised to the X11 tray, the window is still $(map_state)"
  wait_until 60 docked || fail "no icon docked in the X11 tray (icon '$(tray_icon)')"
  import -window root "$out/tray_xembed.png"
  restore_from_icon "the X11 tray"
  stop
fi
stop_trayer

# 5. The X11 tray after the minimise, then ended and started anew.
tray_down() { [[ "$(tray_owner)" == 0 ]]; }
if start; then
  before=$(geom)
  plain_minimise tray_xplain "X11 tray"
  start_trayer
  wait_until 60 docked || fail "the icon did not dock in an X11 tray that started later (icon '$(tray_icon)')"
  wait_until 60 mapped_as IsUnMapped || fail "an X11 tray that started later left the window $(map_state)"
  import -window root "$out/tray_xembed_late.png"
  stop_trayer
  wait_until 60 tray_down || fail "the killed tray still owns the selection"
  wait_until 60 mapped_as IsViewable || fail "the X11 tray went and the window stayed $(map_state), with no icon"
  docked && fail "an icon stayed docked with the tray gone"
  start_trayer
  wait_until 60 docked || fail "the icon did not dock in the restarted X11 tray (icon '$(tray_icon)')"
  wait_until 60 mapped_as IsUnMapped || fail "the restarted X11 tray left the window $(map_state)"
  restore_from_icon "the restarted X11 tray"
  stop
fi
stop_trayer

# 6. The options dialog's note, with no tray and then with one.
options_window() { find_named '^Options$' && echo "${found%%$'\n'*}"; }
options_shown() { find_named '^Options$'; }
shots_differ() {
  import -window "$dialog" "$out/tray_options_with_tray.png"
  differing=$(compare -metric AE "$out/tray_options_no_tray.png" "$out/tray_options_with_tray.png" null: 2>&1)
  [[ "$differing" =~ ^[0-9]+$ && $differing -ge 50 ]]
}
if start; then
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  xdotool key --clearmodifiers F12
  if wait_until 60 options_shown; then
    dialog=$(options_window)
    wait_until 60 settled "$dialog" || true
    import -window "$dialog" "$out/tray_options_no_tray.png"
    start_trayer
    wait_until 60 shots_differ || fail "a tray that started left the options dialog as it was (differing '$differing')"
    wait_until 60 settled "$dialog" || true
    import -window "$dialog" "$out/tray_options_with_tray.png"
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    xdotool key --clearmodifiers Escape
    wait_until 60 eval '! options_shown' || fail "Escape left the options dialog open"
  else
    fail "F12 showed no options dialog"
  fi
  stop
fi
stop_trayer

[[ $failures -eq 0 ]] && echo "x11 tray: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
