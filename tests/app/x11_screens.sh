#!/usr/bin/env bash
# The real program on whatever monitors the X display has (run it under Xvfb at several
# sizes): the monitors are read with xrandr, every window's place asked of the X server
# (xdotool getwindowgeometry).
# Checks: the first start opens wholly on a monitor; the options dialog (F12), the HTML export
# wizard (Ctrl+Alt+H on every row) and a message box (Tools > Delete Tag(s), answered No)
# open wholly inside the main window's monitor; a double click on the caption maximises the
# main window to its monitor's work area (the whole monitor: Xvfb has no panels); with two
# monitors the same again with the window stored on the second one; a main window stored at
# x = 3000 comes back wholly onto the nearest monitor. The main window and the options dialog
# carry the program's icon (_NET_WM_ICON, read with xprop). F1 hands the shipped help page to
# the desktop's opener (a stand-in xdg-open on PATH records what it is given). Screenshots go
# to OUT.
#   x11_screens.sh TAGVANE_BINARY OUT [two]
# With "two" the checks run on a nested X server (Xephyr, shown on the display the script is
# given) of 2304 x 1024 that xrandr splits into two monitors side by side, 1024 x 768 and
# 1280 x 1024: Xvfb keeps its one monitor whatever xrandr asks, Xephyr takes the split.
set -uo pipefail
X11_NAME="x11 screens${3:+ ($3)}"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

nested=0
if [[ "${3:-}" == two ]]; then
  command -v Xephyr >/dev/null || { fail "no Xephyr for two monitors"; exit 1; }
  # The server picks a free number itself (-displayfd), as tools/xvfb.sh's does: two checks
  # that took the first number without a socket or lock file took the same one.
  Xephyr -displayfd 3 -screen 2304x1024 -ac -noreset -nolisten tcp 3>"$scratch/nested.display" \
    >"$scratch/xephyr.log" 2>&1 &
  nested=$!
  # The nested server's work counts for the guards (program_wait.sh).
  watch_pids+=("$nested")
  n=""
  nested_up() {
    read -r n 2>/dev/null <"$scratch/nested.display"
    [[ $n =~ ^[0-9]+$ ]] && xdpyinfo -display ":$n" >/dev/null 2>&1 || ended "$nested"
  }
  wait_until 60 nested_up
  if [[ $n =~ ^[0-9]+$ ]] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
    export DISPLAY=":$n"
  else
    if kill -0 "$nested" 2>/dev/null; then kill "$nested"; fi
    wait "$nested" 2>/dev/null
    nested=0
  fi
  [[ $nested -gt 0 ]] || { fail "Xephyr did not start"; exit 1; }
  # The server's own output goes to the left monitor, so that it makes no third one.
  xrandr --setmonitor LEFT 1024/270x768/200+0+0 default >/dev/null 2>&1
  xrandr --setmonitor RIGHT 1280/340x1024/270+1024+0 none >/dev/null 2>&1
fi
# The nested server (only the one started here) goes after the program.
trap 'cleanup; if [[ $nested -gt 0 ]] && kill -0 "$nested" 2>/dev/null; then kill "$nested"; wait "$nested" 2>/dev/null; fi' EXIT

# The monitors as "x y w h" lines.
monitors=$(xrandr --listmonitors | awk 'NR > 1 { split($3, a, "[/x+]"); print a[5], a[6], a[1], a[3] }')
[[ -n "$monitors" ]] || { fail "xrandr lists no monitor"; exit 1; }
echo "$X11_NAME: monitors: $(echo "$monitors" | tr '\n' ';')"
if [[ "${3:-}" == two ]] && (($(wc -l <<<"$monitors") != 2)); then
  fail "xrandr lists $(wc -l <<<"$monitors") monitors, not two"
  exit 1
fi
# geom WID: "x y w h" of the window, as the X server has it.
geom() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}
# on_monitor WHAT X Y W H: fails unless the rectangle lies wholly on one monitor.
on_monitor() {
  local what=$1 x=$2 y=$3 w=$4 h=$5 mx my mw mh
  while read -r mx my mw mh; do
    if ((x >= mx && y >= my && x + w <= mx + mw && y + h <= my + mh)); then return 0; fi
  done <<<"$monitors"
  fail "$what at $x,$y size ${w}x$h is not wholly on a monitor"
}
# on_this_monitor WHAT "MX MY MW MH" X Y W H: fails unless the rectangle lies wholly on that
# monitor.
on_this_monitor() {
  local mx my mw mh
  read -r mx my mw mh <<<"$2"
  (($3 >= mx && $4 >= my && $3 + $5 <= mx + mw && $4 + $6 <= my + mh)) ||
    fail "$1 at $3,$4 size ${5}x$6 is not wholly on the main window's monitor $2"
}
# monitor_of X Y: the monitor ("x y w h") holding the point, else the first.
monitor_of() {
  local mx my mw mh
  while read -r mx my mw mh; do
    if (($1 >= mx && $2 >= my && $1 < mx + mw && $2 < my + mh)); then
      echo "$mx $my $mw $mh"
      return
    fi
  done <<<"$monitors"
  head -1 <<<"$monitors"
}
# dialog WHAT CAPTION KEYS...: waits for the shown window of that caption (a regular
# expression), checks its place and closes it with the keys.
dialog() {
  local d=""
  shown() {
    local w
    d=""
    find_named "$1" || return 1
    for w in $found; do [[ $w == "$wid" ]] || d=$w; done
    [[ -n "$d" ]]
  }
  wait_until 60 shown "$2"
  [[ -n "$d" ]] || { fail "no $1 window"; return 1; }
  # Placed and drawn before its place is read.
  rest "$d"
  read -r dx dy dw dh <<<"$(geom "$d")"
  echo "$X11_NAME: $1 at $dx,$dy ${dw}x$dh"
  on_monitor "$1" "$dx" "$dy" "$dw" "$dh"
  [[ -n "$main_monitor" ]] && on_this_monitor "$1" "$main_monitor" "$dx" "$dy" "$dw" "$dh"
  import -window root "$out/x11_screens_$1$suffix.png"
  [[ "$1" == options ]] && has_icon "the options dialog" "$d"
  focus_on "$d"
  shift 2
  xdotool key --clearmodifiers "$@"
  wait_until 60 gone "$d" || fail "$* did not close the $1 window"
}
# has_icon WHAT WID: fails unless the window carries an icon for the desktop.
has_icon() {
  local icon
  icon=$(xprop -id "$2" _NET_WM_ICON 2>/dev/null | head -2 | tr '\n\t' '  ' | cut -c1-120)
  echo "$X11_NAME: $1: $icon"
  [[ "$icon" == *"_NET_WM_ICON(CARDINAL) = "* ]] || fail "$1 has no icon"
}
focus_main() { focus_on "$wid"; }
# The monitor of the main window while it is not maximised, and the screenshots' suffix.
main_monitor=""
suffix=""
# dialogs_and_maximise: the dialogs over the listed folder, each inside the main window's
# monitor, then the maximised window on that monitor.
dialogs_and_maximise() {
  read -r x y w h <<<"$(geom "$wid")"
  main_monitor=$(monitor_of $((x + w / 2)) $((y + h / 2)))
  focus_main
  xdotool key --clearmodifiers F12
  dialog options '^Options$' Escape
  focus_main
  xdotool mousemove --window "$wid" $((w * 2 / 3)) $((h / 2)) click 1
  # The keys follow the click in the program's queue.
  xdotool key --clearmodifiers ctrl+a
  xdotool key --clearmodifiers ctrl+alt+h
  dialog html_wizard '^Wizard: Export to HTML$' alt+F4
  # "Do you really want to DELETE tags …?": No (Escape) leaves the files alone.
  focus_main
  mark_windows
  xdotool key --clearmodifiers alt+t
  wait_until 10 dropped || fail "Alt+T dropped no menu"
  xdotool key --clearmodifiers d
  dialog message_box '^Norlith Tagvane$' Escape
  main_monitor=""
  # Maximised by a double click on the caption: the monitor's work area.
  focus_main
  xdotool mousemove --window "$wid" $((w / 2)) 8 click --repeat 2 --delay 80 1
  want=$(monitor_of $((x + w / 2)) $((y + h / 2)))
  maximised() { read -r mx my mw mh <<<"$(geom "$wid")"; [[ "$mx $my $mw $mh" == "$want" ]]; }
  wait_until 20 maximised
  rest "$wid"
  [[ "$mx $my $mw $mh" == "$want" ]] || fail "maximised to $mx $my $mw $mh, not the monitor's $want"
  import -window root "$out/x11_screens_maximised$suffix.png"
}

# The desktop's opener, standing in: it writes down what it is asked to open.
mkdir -p "$scratch/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$scratch/opened.txt" >"$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"
export PATH="$scratch/bin:$PATH"
unset TAGVANE_OPENER

music=$HOME/Music
/usr/bin/python3 "$here/scan_fixture.py" make "$music" >"$scratch/fixture.log" 2>&1 || fail "no fixture"

# 1. The first start and the dialogs over a listed folder.
if start_on "$music"; then
  read -r x y w h <<<"$(geom "$wid")"
  on_monitor "the first main window" "$x" "$y" "$w" "$h"
  has_icon "the main window" "$wid"
  import -window root "$out/x11_screens_first_start.png"
  focus_main
  xdotool key --clearmodifiers F1
  asked_to_open() { [[ -s "$scratch/opened.txt" ]]; }
  wait_until 60 asked_to_open
  opened=$(head -1 "$scratch/opened.txt" 2>/dev/null)
  [[ "$opened" == "$app/tagvane-help.html" ]] || fail "F1 opened '$opened', not the help page"
  grep -q '<h2 id="masks">' "$opened" 2>/dev/null || fail "the help page has no section on masks"
  dialogs_and_maximise
  stop
fi

# 2. With more than one monitor: the window stored on the last one (farthest right), its
# dialogs and its maximised form there.
if (($(wc -l <<<"$monitors") > 1)); then
  read -r rx ry _ _ <<<"$(sort -n -k1 <<<"$monitors" | tail -1)"
  sed -i "s|^Main_Left=.*|Main_Left=$((rx + 100))\r|; s|^Main_Top=.*|Main_Top=$((ry + 100))\r|; s|^Maximize=.*|Maximize=0\r|" "$app/qor.ini"
  if start; then
    read -r x y w h <<<"$(geom "$wid")"
    echo "$X11_NAME: stored on the right monitor, opened at $x,$y ${w}x$h"
    on_this_monitor "the main window stored on the right monitor" "$(monitor_of $((rx + 1)) $((ry + 1)))" "$x" "$y" "$w" "$h"
    suffix=_right
    import -window root "$out/x11_screens_right_start.png"
    dialogs_and_maximise
    suffix=""
    stop
  fi
fi

# 3. Stored far to the right of every monitor: it comes back whole onto the nearest one.
sed -i "s|^Main_Left=.*|Main_Left=3000\r|; s|^Maximize=.*|Maximize=0\r|" "$app/qor.ini"
if start; then
  read -r x y w h <<<"$(geom "$wid")"
  echo "$X11_NAME: stored at x = 3000, opened at $x,$y ${w}x$h"
  on_monitor "the main window stored at x = 3000" "$x" "$y" "$w" "$h"
  # The nearest monitor is the one farthest right.
  right=$(sort -n -k1 <<<"$monitors" | tail -1)
  read -r rx _ rw _ <<<"$right"
  ((x + w == rx + rw)) || fail "the window ends at $((x + w)), not at the right monitor's edge $((rx + rw))"
  import -window root "$out/x11_screens_stored_far_right.png"
  stop
fi

[[ $failures -eq 0 ]] && echo "$X11_NAME: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
