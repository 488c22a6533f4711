#!/usr/bin/env bash
# The genres editor of the real program under an X display (run it under xvfb-run): Tools ▸
# "Genres List Editor" opens it whole on the screen; "Add New Genre" asks through its input
# box, and OK (Return) stores the typed genre in "genres_custom.dat", read back here. A
# screenshot of the editor goes to OUT for a person to look at.
#   x11_genres.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 genres"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

if start; then
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  xdotool key --clearmodifiers alt+t
  wait_until 10 menus_are 1 || fail "Alt+T opened no menu"
  # "Genres List Editor" in the Tools menu.
  xdotool mousemove --window "$wid" 186 234 click 1
  if ! wait_until 20 shown_focused '^Genres List Editor$'; then
    fail "the Tools menu showed no genres editor"
    import -window root "$out/genres_no_editor.png"
  else
    editor=$shown
    rest root
    import -window root "$out/genres_editor.png"
    eval "$(xdotool getwindowgeometry --shell "$editor")"
    read -r screen_w screen_h < <(xdotool getdisplaygeometry)
    ((X >= 0 && Y >= 0 && X + WIDTH <= screen_w && Y + HEIGHT <= screen_h)) ||
      fail "the editor at ${X},${Y} ${WIDTH}x${HEIGHT} leaves the ${screen_w}x${screen_h} screen"
    # "Add New Genre", a name typed into the input box, then the editor's OK.
    xdotool mousemove --window "$editor" 904 341 click 1
    if ! wait_until 10 shown_focused '^New genre$'; then
      fail "Add New Genre asked nothing"
    else
      xdotool key --clearmodifiers ctrl+a
      xtype --delay 30 "Chiptune"
      xdotool key --clearmodifiers Return
      wait_until 10 gone_named '^New genre$' || fail "Return left the input box open"
    fi
    wait_until 10 focused "$editor" || fail "the editor did not get the keyboard back"
    rest root
    import -window root "$out/genres_added.png"
    xdotool mousemove --window "$editor" 857 528 click 1
    # stored: whether the list file ends with the new genre yet.
    stored() {
      file=$(find "$scratch" -name genres_custom.dat | head -1)
      [[ -n "$file" ]] && tail -n 1 "$file" | tr -d '\r' | grep -qx 'Chiptune'
    }
    wait_until 60 stored || fail "the added genre is not stored: $(cat "$file" 2>/dev/null | tail -n 2)"
  fi
  stop
fi

[[ $failures -eq 0 ]] && echo "x11 genres: ok (screenshot in $out)"
[[ $failures -eq 0 ]]
