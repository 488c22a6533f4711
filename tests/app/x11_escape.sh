#!/usr/bin/env bash
# Escape closes the real program's windows that have a Close or Cancel, under an X display (run
# it under xvfb-run), each reached from the program's own menus as a user reaches it: the
# lyrics grabber (Shift+F6 on a row of a listed folder), the web grabber (Shift+F5 opens the
# album builder, whose first activation runs it), and the catalogue's Compact Database and
# Repair Database dialogs (Database Viewer, then its Database Tools menu) and the viewer itself. After each Escape
# the window goes and the main window stays, the program running. Screenshots go to OUT.
#   x11_escape.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 escape"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

# escapes WHAT WID: Escape to the window WID closes it, the main window and program still there.
escapes() {
  focus_on "$2" || fail "$1: the window never took the focus"
  rest "$2"
  import -window root "$out/x11_escape_$(tr ' ' _ <<<"$1").png"
  xdotool key --clearmodifiers Escape
  wait_until 60 gone "$2" || fail "Escape did not close the $1"
  ended "$pid" && fail "the program ended with the $1"
  viewable "$wid" || fail "the main window went with the $1"
}

# A catalogue of one artist, made by tools/sqlrun, for the viewer to open.
catalogue=$app/Database/Default.mbd
mkdir -p "$app/Database"
cat "$app/qor_database.sql" - >"$scratch/make.sql" <<'SQL'
;INSERT INTO ADMIN (vkDB,vkTB,vkDS) VALUES (1,1,'Norlith Tagvane Database');
INSERT INTO ARTISTS (ART_NAME) VALUES ('Dawn Band');
SQL
"$sqlrun_tool" "$catalogue" "$scratch/make.sql" >"$scratch/make.log" 2>&1 || {
  fail "no catalogue: $(tail -3 "$scratch/make.log")"
  exit 1
}

music=$HOME/Album
album_folder "$music" 2
# No web at all: the grabbers' sites are a port nobody listens on.
export TAGVANE_SITES="http://127.0.0.1:9/;http://127.0.0.1:9/"

if start_on "$music"; then
  # The lyrics grabber of the first row.
  select_rows 153 1/2
  xdotool key --clearmodifiers shift+F6
  # Its caption is the page's title once the unreachable page is shown.
  if grabber=$(window_named '^(Lyrics Grabber|Cannot open the page)$'); then
    escapes "lyrics grabber" "$grabber"
  else
    fail "no lyrics grabber"
    import -window root "$out/x11_escape_no_lyrics_grabber.png"
  fi

  # The web grabber, over the album builder.
  focus_on "$wid"
  select_rows 171 2/2
  xdotool key --clearmodifiers shift+F5
  # Its caption is the page's title once the refused page is shown.
  if grabber=$(window_named '^(WebGrabber|Cannot open the page)$'); then
    builder=$(window_named '^Set filenames$' 10)
    escapes "web grabber" "$grabber"
    # The builder has a Close too.
    if [[ -n "$builder" ]]; then
      escapes "album builder" "$builder"
    else
      fail "no album builder under the web grabber"
    fi
  else
    fail "no web grabber"
    import -window root "$out/x11_escape_no_web_grabber.png"
  fi

  # The Database Viewer (the Web menu's last entry) on the catalogue, its caption the path.
  focus_on "$wid"
  xdotool mousemove --window "$wid" 300 300 click 1
  xdotool key --clearmodifiers alt
  xdotool key --clearmodifiers w Up Return
  if viewer=$(window_named "^$catalogue\$"); then
    rest "$viewer"
    import -window root "$out/x11_escape_viewer.png"
    # Database Tools, then the entry N places down (Repair 4, Compact 5, past the separator).
    # The menu's keys only once its list is up: a window that was not there before the click.
    tool() {
      focus_on "$viewer"
      mark_windows
      wclick "$viewer" 50 35
      wait_until 20 dropped || { fail "Database Tools did not drop its menu"; return 1; }
      xdotool key --clearmodifiers $(printf 'Down %.0s' $(seq "$1")) Return
    }
    for entry in "Repair Database:4" "Compact Database:5"; do
      name=${entry%%:*}
      tool "${entry##*:}" || continue
      if dialog=$(window_named "^$name\$"); then
        escapes "$name dialog" "$dialog"
        viewable "$viewer" || fail "the viewer went with the $name dialog"
      else
        fail "no $name dialog"
        import -window root "$out/x11_escape_no_$(tr ' ' _ <<<"$name").png"
      fi
    done
    # The viewer has a Close as well.
    escapes "database viewer" "$viewer"
  else
    fail "no database viewer"
    import -window root "$out/x11_escape_no_viewer.png"
  fi
  stop
fi

[[ $failures -eq 0 ]] && echo "$X11_NAME: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
