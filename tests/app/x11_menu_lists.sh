#!/usr/bin/env bash
# The real program under an X display (run it under xvfb-run), driven with xdotool and read
# back from screenshots: Alt pressed and released alone shows the menu bar's underlined
# letters with its first menu selected, Esc or Alt again hides them, and a letter typed then
# opens its menu (Alt, H, A opens About; after Esc the same letters open nothing). The
# filter's drop-down list, longer than it shows, scrolls by the wheel, by its scroll bar's
# arrows and by its track, and stays open throughout. Screenshots go to OUT.
#   x11_menu_lists.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 menu and lists"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

# shot NAME X Y W H: that rectangle of the screen as OUT/NAME.png.
shot() {
  import -window root "$scratch/screen.png"
  convert "$scratch/screen.png" -crop "${4}x${5}+${2}+${3}" +repage "$out/$1.png"
}
# same A B: whether two shots are equal pixel for pixel.
same() { [[ "$(compare -metric AE "$out/$1.png" "$out/$2.png" null: 2>&1)" == "0" ]]; }
visible() { find_named '' && [[ $'\n'$found$'\n' == *$'\n'$1$'\n'* ]]; }
about() { find_named '^About$' && echo "${found%%$'\n'*}"; }

if start; then
  focus_on "$wid"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The focus in the file list; the menu bar is the row below the caption. The bar as it is
  # once the click's repaint is over is the plain one the keys are measured against.
  xdotool mousemove --window "$wid" 500 400 click 1
  rest "$wid"
  bar() { shot "$1" "$X" $((Y + 20)) 460 28; }
  # The plain bar is taken once two shots in a row agree: on a loaded machine the click's
  # repaint can come after the window first looked at rest.
  bar_steady() {
    cp -f "$out/$1.png" "$out/$1_prev.png" 2>/dev/null
    bar "$1" && same "$1" "$1_prev"
  }
  wait_until 10 bar_steady x11_menu_bar_plain || fail "the menu bar did not come to rest after the click"
  # Each key's repaint is waited for: the bar as NAME shows REF's pixels (bar_as), or other
  # pixels than REF's that hold from one shot to the next (bar_unlike).
  bar_as() { bar "$1" && same "$1" "$2"; }
  bar_unlike() {
    cp -f "$out/$1.png" "$out/$1_prev.png" 2>/dev/null
    bar "$1" && ! same "$1" "$2" && same "$1" "$1_prev"
  }
  xdotool key --clearmodifiers alt
  wait_until 10 bar_unlike x11_menu_bar_alt x11_menu_bar_plain || fail "Alt alone changed nothing on the menu bar"
  xdotool key Escape
  wait_until 10 bar_as x11_menu_bar_esc x11_menu_bar_plain || fail "Esc left the menu bar's underlines or selection"
  xdotool key alt
  wait_until 10 bar_as x11_menu_bar_alt_again x11_menu_bar_alt ||
    fail "a second Alt alone did not show the bar as the first"
  xdotool key alt
  wait_until 10 bar_as x11_menu_bar_alt_twice x11_menu_bar_plain ||
    fail "Alt again left the menu bar's underlines or selection"
  # Alt, then the menu's letter once the bar shows its letters, then the entry's once the
  # menu is down: About opens.
  xdotool key --clearmodifiers alt
  wait_until 10 bar_as x11_menu_bar_alt_h x11_menu_bar_alt || fail "Alt before H did not show the bar's letters"
  mark_windows
  xdotool key h
  wait_until 10 dropped || fail "Alt, H dropped no menu"
  rest "$wid"
  import -window root "$out/x11_menu_help_open.png"
  xdotool key a
  box=$(window_named '^About$')
  if [[ -n "$box" ]]; then
    focus_on "$box"
    xdotool key --clearmodifiers Return
    no_about() { [[ -z "$(about)" ]]; }
    wait_until 60 no_about || fail "About stayed open"
  else
    fail "Alt, H, A did not open About"
  fi
  # After Esc the letters are the list's again: once the bar is plain, H and A open nothing
  # within a pause (of the program's idle time) that Alt, H, A takes to open About idle many
  # times over.
  focus_on "$wid"
  xdotool mousemove --window "$wid" 500 400 click 1
  xdotool key --clearmodifiers alt
  wait_until 10 bar_as x11_menu_bar_alt_esc x11_menu_bar_alt || fail "Alt before Esc did not show the bar's letters"
  xdotool key Escape
  wait_until 10 bar_as x11_menu_bar_esc_again x11_menu_bar_plain || fail "Esc did not hide the bar's letters again"
  xdotool key h a
  pause_idle 2
  [[ -z "$(about)" ]] || fail "after Esc, H and A still opened About"

  # The filter's drop-down list: dropped by a click, found as the window that appeared.
  mark_windows
  xdotool mousemove --window "$wid" 450 83 click 1  # the filter box, on the second bar row
  wait_until 20 dropped
  list=$(new_windows | head -1)
  if [[ -n "$list" ]]; then
    eval "$(xdotool getwindowgeometry --shell "$list")"
    rows() { shot "$1" "$X" "$Y" "$WIDTH" "$HEIGHT"; }
    # Each step's repaint is waited for as the bar's is: the rows as NAME show REF's pixels
    # (rows_as) or other pixels than REF's that hold from one shot to the next (rows_unlike).
    # A wait that runs out leaves the shot as it is for the comparisons below to judge.
    rows_as() { rows "$1" && same "$1" "$2"; }
    rows_unlike() {
      cp -f "$out/$1.png" "$out/$1_prev.png" 2>/dev/null
      rows "$1" && ! same "$1" "$2" && same "$1" "$1_prev"
    }
    arrow=$((X + WIDTH - 9))
    xdotool mousemove $((X + 20)) $((Y + 30))
    rest "$list"
    rows x11_list_dropped
    xdotool click 5
    wait_until 10 rows_unlike x11_list_wheel x11_list_dropped
    xdotool mousemove "$arrow" $((Y + 9)) click 1
    wait_until 10 rows_unlike x11_list_arrow_up x11_list_wheel
    visible "$list" || fail "a click on the list's up arrow closed it"
    xdotool mousemove "$arrow" $((Y + HEIGHT - 9)) click 1
    wait_until 10 rows_as x11_list_arrow_down x11_list_wheel
    visible "$list" || fail "a click on the list's down arrow closed it"
    # Back to the top, the pointer on the bar (off the rows, which it would select).
    xdotool mousemove "$arrow" $((Y + HEIGHT / 2)) click 4 click 4
    wait_until 10 rows_as x11_list_top x11_list_dropped
    xdotool mousemove "$arrow" $((Y + HEIGHT - 22)) click 1
    wait_until 10 rows_unlike x11_list_track x11_list_top
    visible "$list" || fail "a click on the list's track closed it"
    same x11_list_dropped x11_list_wheel && fail "the wheel did not scroll the dropped list"
    same x11_list_wheel x11_list_arrow_up && fail "the up arrow did not scroll the list"
    same x11_list_wheel x11_list_arrow_down || fail "the down arrow did not scroll back a row"
    same x11_list_dropped x11_list_top || fail "the wheel did not scroll the list back to its top"
    same x11_list_top x11_list_track && fail "a click on the track did not scroll the list"
    xdotool key Escape
    hidden() { ! visible "$list"; }
    wait_until 60 hidden || fail "Esc did not close the list"
  else
    fail "no drop-down list"
  fi
  stop
fi

[[ $failures -eq 0 ]] && echo "x11 menu and lists: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
