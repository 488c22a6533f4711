#!/usr/bin/env bash
# Dialogs of the real program under a real window manager (openbox, started here on the
# check's own display): About and Options are transient for the main window
# (WM_TRANSIENT_FOR names it), and a click on the main window, which the manager answers by
# raising the window clicked, leaves the dialog above it (the manager's stacking order,
# _NET_CLIENT_LIST_STACKING) and the main window's input still blocked. Screenshots go to OUT.
#   x11_wm.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 wm"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

command -v openbox >/dev/null || { fail "openbox is not installed (tools/deps.sh)"; exit 1; }
trap 'stop_wm; cleanup' EXIT
start_wm || { fail "openbox did not start: $(cat "$scratch/openbox.log")"; exit 1; }

# The stacking order of the managed windows, bottom first, as decimal window ids.
stacking() {
  xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr ',' '\n' | while read -r id; do
    [[ -n "$id" ]] && printf '%d\n' "$id"
  done
}
# above A B: window A comes after window B in the stacking order.
above() {
  local order a b
  order=$(stacking)
  a=$(grep -n -x "$1" <<<"$order" | cut -d: -f1)
  b=$(grep -n -x "$2" <<<"$order" | cut -d: -f1)
  [[ -n "$a" && -n "$b" && $a -gt $b ]]
}
transient_for() { xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | awk '/window id/ { print $NF }'; }

# The two ways in: Help in the menu bar, then its last entry; F12.
open_about() {
  mark_windows
  xdotool mousemove --window "$wid" 290 34 click 1
  # The keys once the menu is down (a window that was not there before the click).
  wait_until 10 dropped || return 1
  xdotool key --clearmodifiers Up Return  # About, the menu's last entry
}
open_options() { xdotool key --clearmodifiers F12; }
# visible_named TITLE: the first shown window titled TITLE. A window that goes while xdotool
# walks the tree ends its search with an X error, so each look is a search of its own.
visible_named() { find_named "^$1\$" && echo "${found%%$'\n'*}"; }
# check_dialog NAME TITLE: open_NAME opens the dialog titled TITLE over the main window.
check_dialog() {
  local name=$1 title=$2 dialog owner
  # On a loaded machine the menu may open after the keys meant for it: a try that shows no
  # dialog closes what it opened and goes again; three without one fail.
  dialog=""
  for _ in 1 2 3; do
    xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
    wait_until 20 focused "$wid"
    "open_$name"
    dialog=$(window_named "^$title\$" 20) && break
    xdotool key --clearmodifiers Escape
    sleep 0.5
    xdotool key --clearmodifiers Escape
  done
  if [[ -z "$dialog" ]]; then
    fail "$name: no dialog titled '$title'"
    import -window root "$out/wm_${name}_missing.png"
    return
  fi
  owner=$(transient_for "$dialog")
  [[ -n "$owner" && $((owner)) -eq $wid ]] ||
    fail "$name: WM_TRANSIENT_FOR is '${owner:-none}', not the main window $(printf '0x%x' "$wid")"
  wait_until 10 above "$dialog" "$wid" || fail "$name: the dialog opened below the main window: $(stacking | tr '\n' ' ')"
  # A click on the main window away from the dialog: the manager raises what is clicked,
  # and a dialog that is not transient would go behind it.
  local X Y WIDTH HEIGHT SCREEN WINDOW dx dy dw dh
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  dx=$X dy=$Y dw=$WIDTH dh=$HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  local cx=$((X + 40)) cy=$((Y + HEIGHT - 40))
  ((cx >= dx && cx < dx + dw && cy >= dy && cy < dy + dh)) && cx=$((X + WIDTH - 40))
  xdotool mousemove "$cx" "$cy" click 1
  # What must not happen (the main window over the dialog) is looked for after a pause of the
  # program's and the manager's idle time, the manager's restack being a fraction of it idle.
  pause_idle 1
  rest "$dialog"
  import -window root "$out/wm_${name}.png"
  above "$dialog" "$wid" ||
    fail "$name: a click on the main window put it over the dialog: $(stacking | tr '\n' ' ')"
  [[ "$(xwininfo -id "$dialog" | awk '/Map State:/ { print $3 }')" == IsViewable ]] ||
    fail "$name: the dialog is no longer shown after the click"
  # The main window's input stays blocked: the dialog is still there to close, by Escape.
  xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
  wait_until 20 focused "$dialog"
  xdotool key --clearmodifiers Escape
  wait_until 10 gone "$dialog" || fail "$name: Escape did not close the dialog"
}

if start; then
  [[ -z "$(transient_for "$wid")" ]] || fail "the main window is transient for $(transient_for "$wid")"
  check_dialog about About
  check_dialog options Options
  stop
fi

[[ $failures -eq 0 ]] && echo "x11 wm: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
