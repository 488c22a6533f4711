#!/usr/bin/env bash
# The catalogue's edits from the real program under an X display: a portable copy whose default
# catalogue holds one artist, one album and three tracks (made by tools/sqlrun). The Database
# Viewer (Web menu) opens it; the third track is edited through Track > Edit and confirmed with
# Return. While the window is still open the file already holds the new title (tools/sqlrun), and
# after kill -9 it still does. Then two copies of the program: the first opens the catalogue, the
# second is refused with a message and does not open it, so neither writes over the other.
#   x11_catalogue_edit.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 catalogue_edit"
source "$(dirname "$(realpath "$0")")/x11_program.sh"
sqlrun=$(realpath "$(dirname "$binary")/../tools/sqlrun/sqlrun")
catalogue=$app/Database/Default.mbd
mkdir -p "$app/Database"
cat "$app/qor_database.sql" - >"$scratch/make.sql" <<'SQL'
;INSERT INTO ADMIN (vkDB,vkTB,vkDS) VALUES (1,1,'Norlith Tagvane Database');
INSERT INTO ARTISTS (ART_NAME) VALUES ('Dawn Band');
INSERT INTO ALBUMS (ID_ARTIST, ALB_NAME, ALB_YEAR) VALUES (1, 'Dawn Album', 2001);
INSERT INTO TRACKS (ID_ARTIST, ID_ALBUM, TR_TITLE, TR_NUMBER) VALUES (1, 1, 'Dawn Song One', 1);
INSERT INTO TRACKS (ID_ARTIST, ID_ALBUM, TR_TITLE, TR_NUMBER) VALUES (1, 1, 'Dawn Song Two', 2);
INSERT INTO TRACKS (ID_ARTIST, ID_ALBUM, TR_TITLE, TR_NUMBER) VALUES (1, 1, 'Dawn Song Three', 3);
SQL
"$sqlrun" "$catalogue" "$scratch/make.sql" >"$scratch/make.log" 2>&1 || {
  fail "no catalogue: $(tail -3 "$scratch/make.log")"
  exit 1
}
echo "SELECT TR_TITLE FROM TRACKS ORDER BY ID" >"$scratch/titles.sql"
# titles: the stored track titles, one line, as another program reads the file now.
titles() { sqlrun_copy "$catalogue" <"$scratch/titles.sql" 2>&1 | tr -d '\r' | tail -n +2 | paste -sd'|'; }
# window_of PID NAME: the visible windows of that process with exactly that name (xdotool's
# --pid and --name together match either, so the pid is checked here).
window_of() {
  local w
  for w in $(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null); do
    [[ $(xdotool getwindowpid "$w" 2>/dev/null) == "$1" ]] && echo "$w"
  done
}
# open_viewer PID MAINWINDOW: the Web menu's last entry, Database Viewer. Keys and clicks to
# one window are handled in the order they come; the menu is waited for.
open_viewer() {
  xdotool windowfocus --sync "$2" 2>/dev/null || xdotool windowfocus "$2"
  xdotool mousemove --window "$2" 300 300 click 1
  xdotool key --clearmodifiers alt
  xdotool key --clearmodifiers w
  wait_until 10 menus_are 1 "$1" || fail "Alt, W opened no menu"
  xdotool key --clearmodifiers Up
  xdotool key --clearmodifiers Return
}
# The viewer's caption is the catalogue's path once it opened it.
viewer_up() { viewer=$(window_of "$who" "$catalogue" | head -1); [[ -n "$viewer" ]]; }
# An edit: the third track of the album, Track > Edit, its title typed, Return.
edit_third() {
  wclick "$viewer" 14 56
  wclick "$viewer" 120 74
  wclick "$viewer" 270 177
  wclick "$viewer" 227 33
  wait_until 10 menus_are 1 "$who" || fail "no Track menu"
  wclick "$viewer" 241 75
  editor=""
  wait_until 30 editor_up || { fail "no track editor"; import -window root "$out/x11_catalogue_edit_no_editor.png"; return 1; }
  wclick "$editor" 279 191
  xdotool key --clearmodifiers ctrl+a
  xtype "$1"
  import -window root "$out/x11_catalogue_edit_editor.png"
  xdotool key --clearmodifiers Return
}
# editor_up: the track editor open with the keyboard; sets editor.
editor_up() { editor=$(window_of "$who" "Edit: Track" | head -1); [[ -n "$editor" ]] && focused "$editor"; }
edited() { [[ $(titles) == "$want" ]]; }

want="Dawn Song One|Dawn Song Two|Three by A"
if start; then
  who=$pid
  open_viewer "$pid" "$wid"
  if wait_until 30 viewer_up; then
    edit_third "Three by A"
    # Confirmed: on disk while the window stays open, within a hang guard (it is written before
    # the editor closes).
    wait_until 20 edited || fail "the confirmed edit is not in the file while the window is open: $(titles)"
    import -window root "$out/x11_catalogue_edit_viewer.png"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    pid=0
    edited || fail "after kill -9 the file holds: $(titles)"
  else
    fail "no database viewer"
    import -window root "$out/x11_catalogue_edit_no_viewer.png"
  fi
fi

# Two copies: A holds the catalogue open; B is told so and gets no viewer on it.
rm -f "$catalogue.lck"
if start; then
  who=$pid
  open_viewer "$pid" "$wid"
  if wait_until 30 viewer_up; then
    "$app/tagvane" >"$scratch/second.log" 2>&1 &
    second=$!
    # Its work counts as the program's for the guards (program_wait.sh).
    watch_pids+=("$second")
    second_wid=""
    second_up() { second_wid=$(window_of "$second" "Norlith Tagvane 2 " | head -1); [[ -n "$second_wid" ]]; }
    if wait_until 60 second_up; then
      # Its first show done, as start waits for it.
      rest "$second_wid"
      open_viewer "$second" "$second_wid"
      # The refusal's box and the empty viewer behind it both carry the editor's name.
      refused() { [[ $(window_of "$second" "Tagvane DB Editor" | wc -l) -ge 2 ]]; }
      wait_until 30 refused || fail "the second copy was not told the catalogue is open elsewhere"
      import -window root "$out/x11_catalogue_edit_second.png"
      [[ -z $(window_of "$second" "$catalogue") ]] || fail "the second copy opened the catalogue the first holds"
    else
      fail "no second main window"
    fi
    ((second > 0)) && kill -9 "$second" 2>/dev/null
    wait "$second" 2>/dev/null
  else
    fail "no database viewer in the first copy"
  fi
  kill -9 "$pid"
  wait "$pid" 2>/dev/null
  pid=0
  edited || fail "after the two copies the file holds: $(titles)"
fi
((failures == 0)) && echo "$X11_NAME: ok"
exit $((failures > 0))
