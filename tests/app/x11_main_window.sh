#!/usr/bin/env bash
# The real program under an X display (run it under xvfb-run): a portable copy of the
# executable with its two schema scripts in a scratch folder, started as tools/run.sh
# starts it, driven with xdotool, and checked from outside: the window appears, the
# data folders and mask lists exist, "qor.ini" holds the window's values; a second start
# shows the tree at the last folder; a start with "debug" shows its notice above the
# splash and writes the log; F5 scans a fixture folder (scan_fixture.py) into the track
# list, whose rows (read by tools/sqlrun beside the build's tools) equal the mutagen
# model, and a further start lists it without scanning. Then the edits: the quick editor
# on one file row (a title) and on every row (the Album box ticked, the question answered
# with Return), the Tag Editor (Alt+F1) on a file row (a year) and on a folder row (the
# multi-file editor: Genre ticked, Album unticked, the question answered); afterwards
# mutagen reads every file as the expected table and the rows (sqlrun) equal it.
# Screenshots go to OUT for a person to look at.
#   x11_main_window.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 main window"
source "$(dirname "$(realpath "$0")")/x11_program.sh"
mkdir -p "$scratch/home/Music/Rock"
# ini KEY: the value of a top-level "KEY=value" line of qor.ini, read by Python.
ini() {
  python3 - "$app/qor.ini" "$1" <<'EOF'
import sys
for line in open(sys.argv[1], encoding="utf-8").read().splitlines():
    if line.startswith("["):
        break
    key, _, value = line.partition("=")
    if key == sys.argv[2]:
        print(value)
EOF
}

# 1. First start in an empty program folder.
if start; then
  import -window root "$out/x11_main_first_start.png"
  stop
fi
for folder in Database Templates setup Temp Tracklist; do
  n=$(find "$app" -mindepth 1 -maxdepth 1 -type d -iname "$folder" | wc -l)
  [[ $n -eq 1 ]] || fail "$n folders named $folder (any case)"
done
setup=$(find "$app" -mindepth 1 -maxdepth 1 -type d -iname setup | head -1)
for list in struct_list.dat:15 rename_mask.dat:8 filename_to_tag.dat:8; do
  file=${list%%:*}
  want=${list##*:}
  got=$(python3 -c 'import sys; print(len(open(sys.argv[1], "rb").read().decode().splitlines()))' "$setup/$file" 2>/dev/null)
  [[ "$got" == "$want" ]] || fail "$file has ${got:-no} lines, not $want"
done
first=$(head -1 "$app/qor.ini" 2>/dev/null | tr -d '\r')
[[ "$first" == ";Automatically generated file. DO NOT MODIFY!!!" ]] || fail "qor.ini begins with '$first'"
[[ "$(ini Main_Width)" == "800" ]] || fail "Main_Width=$(ini Main_Width)"
[[ -f "$setup/column_default.hdr" ]] || fail "no column layout"

# 2. A start with the last folder set: the tree shows it.
sed -i "s|^LastFolder=.*|LastFolder=$HOME/Music/Rock\r|" "$app/qor.ini"
if start; then
  import -window root "$out/x11_main_last_folder.png"
  stop
fi
[[ "$(ini LastFolder)" == "$HOME/Music/Rock" ]] || fail "LastFolder=$(ini LastFolder)"

# 3. "debug": the notice over the splash, dismissed with Return; the log beside the program.
"$app/tagvane" debug >"$scratch/out.log" 2>&1 &
pid=$!
notice=$(window_named '^Warning$')
if [[ -n "$notice" ]]; then
  rest "$notice"
  import -window root "$out/x11_main_debug_notice.png"
  focus_on "$notice"
  xdotool key --clearmodifiers Return
  wid=$(window_named '^Norlith Tagvane 2 $')
  if [[ -n "$wid" ]]; then
    rest "$wid"
    stop
  else
    fail "no main window after the notice"
  fi
else
  fail "no debug notice"
  cat "$scratch/out.log"
fi
[[ -f "$app/tagvane_DEBUG.TXT" ]] || fail "no debug log"
grep -q "START DEBUG INFORMATION" "$app/tagvane_DEBUG.TXT" 2>/dev/null || fail "the log has no header"

# 4. The main road: F5 scans the last folder; the list is grouped by artist and album.
sqlrun=$(realpath "$(dirname "$binary")/../tools/sqlrun/sqlrun")
music=$HOME/Музыка
db=$app/Tracklist/Default.lst
if /usr/bin/python3 "$here/scan_fixture.py" make "$music" >"$scratch/fixture.log" 2>&1; then
  sed -i "s|^LastFolder=.*|LastFolder=$music\r|; s|^Mask_Structure=.*|Mask_Structure=<artist>\\\\<album>\r|" "$app/qor.ini"
  compare() { /usr/bin/python3 "$here/scan_fixture.py" compare "$music" 0 2 1 "$sqlrun" "$db" 2>&1; }
  if start; then
    focus_on "$wid"
    xdotool key --clearmodifiers F5
    scanned() { [[ "$(compare)" == "ok 28" ]]; }
    wait_until 60 scanned
    rest "$wid"  # the list drawn
    import -window root "$out/x11_main_scan_list.png"
    stop
    [[ "$(compare)" == "ok 28" ]] || fail "the track list is not the model: $(compare)"
    [[ "$(ini Mask_Structure)" == '<artist>\<album>' ]] || fail "Mask_Structure=$(ini Mask_Structure)"
  fi
  # A further start lists the same rows without scanning: it leaves the file as it was
  # (a scan would make it anew, an open that wrote would move its modification time).
  inode=$(stat -c %i "$db")
  mtime=$(stat -c %y "$db")
  sleep 2.1  # past the two-second step of the access stamps, so a stamping open would write
  rows=$(echo 'SELECT * FROM qorTRACK' | "$sqlrun" "$db" - | md5sum)
  if start; then
    import -window root "$out/x11_main_second_start_list.png"
    stop
  fi
  [[ "$(stat -c %i "$db")" == "$inode" ]] || fail "the second start made the track list anew"
  [[ "$(stat -c %y "$db")" == "$mtime" ]] || fail "the second start changed the track list's modification time"
  [[ "$(echo 'SELECT * FROM qorTRACK' | "$sqlrun" "$db" - | md5sum)" == "$rows" ]] || fail "the rows changed at the second start"

  # 5. Editing: the quick editor on one row and on every row, the Tag Editor (Alt+F1) on a
  # file row and on a folder row. The list by folders, the quick editor's page in front.
  sed -i "s|^Mask_Structure=.*|Mask_Structure=<Folders>\r|; s|^Viewer_Index_TAB=.*|Viewer_Index_TAB=1\r|" "$app/qor.ini"
  /usr/bin/python3 "$here/scan_fixture.py" model "$music" 0 2 1 >"$scratch/before.jsonl"
  # Window points: list rows (Other, Альбом, 01 Кино.mp3, 02 Аквариум.mp3, ...) 18 apart;
  # the quick editor's Title box, Album check box and box, its "Save Tag(s)".
  row() { echo "200 $((156 + 18 * $1))"; }
  # Past the double-click time after each click, so two clicks stay two (a lower bound, not a
  # wait: the keys and clicks that follow are taken in their order).
  click() { xdotool mousemove --window "$wid" $1 $2 click 1; sleep 0.5; }
  retype() { xdotool key --clearmodifiers ctrl+a; xtype --delay 30 "$1"; }
  # editor NAME: the Tag Editor's window (its caption has no trailing blank).
  editor() {
    ed=$(window_named '^Norlith Tagvane 2$' 20)
    [[ -n "$ed" ]] || { fail "no Tag Editor ($1)"; return 1; }
    focus_on "$ed"
    rest "$ed"
  }
  eclick() { xdotool mousemove --window "$ed" $1 $2 click 1; sleep 0.5; }
  # Without a window manager a click moves no keyboard focus: the keys' window is chosen.
  focus() { focus_on "$wid"; }
  # tag_is FILE KEY VALUE: mutagen reads VALUE as the file's KEY (its easy names: title, date).
  tag_is() {
    /usr/bin/python3 -c 'import sys, mutagen
f = mutagen.File(sys.argv[1], easy=True)
sys.exit(0 if f is not None and (f.get(sys.argv[2]) or [""])[0] == sys.argv[3] else 1)' "$music/$1" "$2" "$3" 2>/dev/null
  }
  # The question box: answered with Return.
  answer() {
    q=$(window_named '^Norlith Tagvane$' 20)
    [[ -n "$q" ]] || { fail "no question ($1)"; return 1; }
    rest "$q"
    import -window root "$out/x11_main_question_$1.png"
    focus_on "$q"
    xdotool key --clearmodifiers Return
    wait_until 20 gone "$q" || fail "Return did not answer the question ($1)"
  }
  if start; then
    focus_on "$wid"
    # One row: a new title, saved without a question.
    click $(row 2)
    click 319 511
    retype "X11 title"
    click 719 504
    wait_until 20 tag_is "01 Кино.mp3" title "X11 title"
    # Every row: the first clicked, the last Shift+clicked (the list scrolled to its end).
    click $(row 0)
    xdotool mousemove --window "$wid" 400 330
    for _ in $(seq 1 15); do xdotool click 5; done
    rest "$wid"  # scrolled to the end before the row there is clicked
    xdotool mousemove --window "$wid" 200 425 keydown shift click 1 keyup shift
    rest "$wid"
    click 424 511
    click 569 511
    retype "X11 album"
    click 719 504
    answer all_rows
    # "05 noaudio.mp3" holds no MPEG audio: the save refuses it whole and says so.
    answer refused
    import -window root "$out/x11_main_quick_saved.png"
    # Alt+F1 on one file row: a new year.
    for _ in $(seq 1 15); do xdotool mousemove --window "$wid" 400 330 click 4; done
    click $(row 3)
    focus
    xdotool key --clearmodifiers alt+F1
    if editor "one file"; then
      import -window root "$out/x11_main_tag_editor.png"
      eclick 255 187
      retype "2024"
      eclick 313 391
      wait_until 20 tag_is "02 Аквариум.mp3" date "2024"
      rest "$wid"
    fi
    # Alt+F1 on the folder row: the multi-file editor, Genre ticked, Album unticked.
    click $(row 1)
    focus
    xdotool key --clearmodifiers alt+F1
    if editor "folder"; then
      import -window root "$out/x11_main_multi_tag_editor.png"
      eclick 21 299
      eclick 21 243
      eclick 255 299
      retype "Jazz"
      eclick 313 391
      answer folder
    fi
    stop
  fi
  # Every file as mutagen reads it: the title on the first, the album on all, the year on
  # one, the genre in the folder, nothing else changed; the rows (sqlrun) the same.
  /usr/bin/python3 - "$scratch/before.jsonl" "$here" "$music" <<'PYEOF' || fail "the files are not the expected table"
import json, os, sys
sys.path.insert(0, sys.argv[2])
import scan_fixture
music = sys.argv[3]
before = {r["aFullFileName"]: r for r in map(json.loads, open(sys.argv[1], encoding="utf-8")) if r}
bad = 0
for row in scan_fixture.model_rows(music, 0, 2, True):
    name = os.path.relpath(row["aFullFileName"], music)
    old = before[row["aFullFileName"]]
    for key, value in row.items():
        if key in ("aFilesize", "aTime", "aBitrate", "aSamplerate"):
            continue
        want = old[key]
        if key == "aAlbum" and name != "05 noaudio.mp3":
            # The file that holds no MPEG audio was refused: it keeps what it had.
            want = "X11 album"
        elif key == "aTitle" and name == "01 Кино.mp3":
            want = "X11 title"
        elif key == "aYear" and name == "02 Аквариум.mp3":
            want = "2024"
        elif key == "aGenre" and name.startswith("Альбом/"):
            want = "Jazz"
        if value != want:
            print("x11 main window: %s %s is %r, not %r" % (name, key, value, want))
            bad += 1
sys.exit(1 if bad else 0)
PYEOF
  [[ "$(compare)" == "ok 28" ]] || fail "after the edits the track list is not the model: $(compare)"
else
  fail "no fixture: $(tail -3 "$scratch/fixture.log")"
fi

[[ $failures -eq 0 ]] && echo "x11 main window: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
