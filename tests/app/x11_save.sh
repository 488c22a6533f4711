#!/usr/bin/env bash
# Saving tags through the real program under an X display (run it under xvfb-run), on
# twelve MP3s tagged by mutagen (Latin and Cyrillic texts, tracks 1/12 to 12/12):
#   - the quick editor's own button on one file, then F5;
#   - Tools > Save Tag(s) on four rows with only Album ticked: the four files keep every
#     other field (the engine's tag then holds the last file the scan read);
#   - the toolbar's button with a typed album; the menu on one row with a typed title;
#   - the question answers N, Escape (No) and Y (Yes);
#   - while the save question is open, a click on the list, keys and a second command
#     change nothing: one question, and the next save still goes to the same four files.
# Every result is read back with mutagen, and each save is waited for to its end: the
# refresh after it has written the track list (tools/sqlrun), as a user waits for the list to
# show the new tags before the next click. Screenshots go to OUT for a person to look at.
#   x11_save.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 save"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

music=$HOME/Music12
mkdir -p "$music"
if ! ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=1 -ac 1 -c:a libmp3lame -b:a 32k -id3v2_version 0 \
  -write_xing 0 "$scratch/tone.mp3" >"$scratch/ffmpeg.log" 2>&1; then
  fail "no fixture: $(tail -3 "$scratch/ffmpeg.log")"
  exit 1
fi
/usr/bin/python3 - "$scratch/tone.mp3" "$music" <<'EOF'
import os, shutil, sys
from mutagen.id3 import ID3, TALB, TIT2, TPE1, TRCK
for n in range(12):
    path = os.path.join(sys.argv[2], "%02d.mp3" % n)
    shutil.copy(sys.argv[1], path)
    tag = ID3()
    tag.add(TIT2(encoding=1, text="Título %02d" % n))
    tag.add(TPE1(encoding=1, text="Abba" if n % 2 == 0 else "Аквариум"))
    tag.add(TALB(encoding=1, text="Arrival"))
    tag.add(TRCK(encoding=1, text="%d/12" % (n + 1)))
    tag.save(path, v2_version=3)
EOF

# expect "NN:FRAME=value ..." ...: every file's title, artist, album and track as mutagen
# reads them must be the fixture's, but for the changes given (and no other frame may
# have come or gone). Called by expect_saved, whose saved_since (the track list's stamp from
# before a save) it sees, the save must also have run to its end (save_unfinished). Waited
# for, a minute on an idle machine at most: the save runs at the machine's pace.
saved_since=""
expect() {
  local got clock=()
  idle_start clock
  while true; do
  got=$(/usr/bin/python3 - "$music" "$@" <<'EOF'
import os, sys
from mutagen.id3 import ID3
folder, changes = sys.argv[1], {}
for change in sys.argv[2:]:
    number, rest = change.split(":", 1)
    frame, value = rest.split("=", 1)
    changes.setdefault(int(number), {})[frame] = value
for n in range(12):
    want = {"TIT2": "Título %02d" % n, "TPE1": "Abba" if n % 2 == 0 else "Аквариум", "TALB": "Arrival",
            "TRCK": "%d/12" % (n + 1)}
    want.update(changes.get(n, {}))
    tag = ID3(os.path.join(folder, "%02d.mp3" % n))
    have = {key: str(tag[key]) for key in tag.keys()}
    if have != want:
        print("%02d.mp3: %s" % (n, have))
EOF
)
  [[ -z "$got" && -n "$saved_since" ]] && got=$(save_unfinished)
  [[ -n "$got" ]] && ! idle_over clock 60 || break
  sleep 0.5
  done
  [[ -z "$got" ]] || fail "$step: $got"
}
# expect_saved STAMP CHANGE...: expect CHANGE... after a save begun when the track list's
# stamp was STAMP.
expect_saved() {
  local saved_since=$1
  shift
  expect "$@"
}
# save_unfinished: what still shows that the save after saved_since has not ended, nothing
# once it has: the track list not written since, a progress window open, or a row whose
# title or album is not its file's (mutagen's). The refresh after a save writes the list last
# of what it does between its pumps of the message loop; until then the program refuses
# clicks and keys, and at its end it gives the list the keyboard: a step sent before would
# be lost, or its keys would land on the list (Ctrl+A there selects every row).
save_unfinished() {
  relisted "$saved_since" 12 || { echo "the track list not written after the save, or a progress window open"; return; }
  printf 'SELECT aFullFileName, aTitle, aAlbum FROM qorTRACK;' | sqlrun_copy "$app/Tracklist/Default.lst" 2>&1 |
    /usr/bin/python3 -c '
import csv, sys
from mutagen.id3 import ID3
rows = [r for r in csv.reader(sys.stdin)][1:]
for path, title, album in (r[:3] for r in rows if len(r) >= 3):
    tag = ID3(path)
    if [title, album] != [str(tag["TIT2"]), str(tag["TALB"])]:
        print("the list shows %s as %r, %r" % (path.rsplit("/", 1)[-1], title, album))
'
}
# The program handles keys and clicks in the order they come and fills the editor from the
# selection as it handles them: no pause between them; the waits are for the windows that
# come and go (menus, questions), the scan, the files and each save's end.
key() { xdotool key --clearmodifiers "$@"; }
# Places of the 1280x1024 display, the window at its remembered 50,50 and 800x600 (the
# folder tree fitted to its names at the first start, the toolbars on three rows).
row() { echo $((203 + 18 * $1)); }
click() { xdotool mousemove "$1" "$2" click 1; }
rows() { # rows FIRST LAST: a click on FIRST, Shift+click on LAST
  click 240 "$(row "$1")"
  xdotool keydown shift mousemove 240 "$(row "$2")" click 1 keyup shift
}
type_into() { # type_into X Y TEXT: the box's text replaced by TEXT
  click "$1" "$2"
  key ctrl+a
  xtype --delay 40 "$3"
}
title_box=(365 560)
album_box=(615 560)
album_check=(471 560)
quick_save=(769 554)
toolbar_save=(142 162)
toolbar_delete=(196 162)
menu_save() {
  xdotool mousemove 300 420
  key alt+t
  wait_until 10 menus_are 1 || fail "$step: Alt+T opened no menu"
  click 223 341
}
# The question boxes of the program (the main window's title has a version after it).
# questions: sets found to them, a line each, and asked_n to how many there are.
asked_n=0
questions() {
  asked_n=0
  local w
  if find_named '^Norlith Tagvane$'; then for w in $found; do asked_n=$((asked_n + 1)); done; fi
}
# asking N: whether N question boxes are open (for wait_until).
asking() { questions; ((asked_n == $1)); }
# asked: one question box open, with the keyboard (its answer keys go to it).
asked() { asking 1 && focused "$found"; }
# stamps N...: the change times of those files, to tell that a save rewrote them.
stamps() { for n in "$@"; do stat -c %y "$music/$(printf %02d "$n").mp3"; done; }
# rewritten N... STAMPS: whether every one of those files changed since STAMPS.
rewritten() {
  local now
  now=$(stamps "${@:1:$#-1}")
  ! grep -qxFf <(echo "$now") <<<"${!#}"
}

if start_on "$music"; then
  # One file: 09.mp3 (keys from the first row), a new title by the quick editor's button.
  step="quick editor, one file"
  click 240 "$(row 0)"
  for _ in $(seq 9); do xdotool key Down; done
  click 317 513  # the "Editor" page
  type_into "${title_box[@]}" "Neu Titel"
  since=$(list_stamp)
  click "${quick_save[@]}"
  expect_saved "$since" "9:TIT2=Neu Titel"
  stamp=$(list_stamp)
  key F5
  wait_until 60 relisted "$stamp" 12 || fail "$step: F5 did not list the twelve files again"
  rest "$wid"

  # Four rows, only Album ticked and showing "Arrival": the menu's save.
  step="Tools > Save Tag(s), four rows, Album ticked"
  rows 0 3
  click "${album_check[@]}"
  import -window root "$out/x11_save_four_rows.png"
  before=$(stamps 0 1 2 3)
  since=$(list_stamp)
  menu_save
  wait_until 60 asked || fail "$step: no question"
  import -window root "$out/x11_save_question.png"
  key Return
  # The album the editor shows is each file's own: the save rewrites them as they were.
  wait_until 60 rewritten 0 1 2 3 "$before" || fail "$step: the four files were not saved"
  expect_saved "$since" "9:TIT2=Neu Titel"

  step="toolbar button, typed album"
  type_into "${album_box[@]}" "Batch Album"
  since=$(list_stamp)
  click "${toolbar_save[@]}"
  wait_until 60 asked || fail "$step: no question"
  key Return
  expect_saved "$since" "9:TIT2=Neu Titel" 0:TALB="Batch Album" 1:TALB="Batch Album" 2:TALB="Batch Album" \
    3:TALB="Batch Album"

  # One row after that: the menu writes the typed title, and the album the editor shows.
  step="Tools > Save Tag(s), one row, typed title"
  click 240 "$(row 5)"
  type_into "${title_box[@]}" "Fünf"
  since=$(list_stamp)
  menu_save
  expect_saved "$since" "9:TIT2=Neu Titel" 0:TALB="Batch Album" 1:TALB="Batch Album" 2:TALB="Batch Album" \
    3:TALB="Batch Album" "5:TIT2=Fünf"

  # The question answers its buttons' letters and Escape: N and Escape say No, Y Yes.
  step="question answered by N, Escape and Y"
  rows 0 3
  type_into "${album_box[@]}" "Ja"
  for answer in n Escape; do
    click "${toolbar_save[@]}"
    wait_until 60 asked || fail "$step: no question"
    key "$answer"
    wait_until 60 asking 0 || { fail "$step: $answer left the question open"; key Return; wait_until 60 asking 0; }
    expect "9:TIT2=Neu Titel" 0:TALB="Batch Album" 1:TALB="Batch Album" 2:TALB="Batch Album" 3:TALB="Batch Album" \
      "5:TIT2=Fünf"
  done
  since=$(list_stamp)
  click "${toolbar_save[@]}"
  wait_until 60 asked || fail "$step: no question"
  key y
  expect_saved "$since" "9:TIT2=Neu Titel" 0:TALB=Ja 1:TALB=Ja 2:TALB=Ja 3:TALB=Ja "5:TIT2=Fünf"

  # The question blocks the window: a click on another row, keys, the toolbar's Delete
  # Tag(s); then Yes. The next save (no click on the list between) goes to the same rows.
  step="question open, the window blocked"
  rows 0 3
  type_into "${album_box[@]}" "Modal"
  # Copied: the program then owns the clipboard, and its answers tell when it has handled
  # the keys and clicks before (synced).
  key ctrl+a ctrl+c
  since=$(list_stamp)
  click "${toolbar_save[@]}"
  wait_until 60 asked || fail "$step: no question"
  click 240 "$(row 7)"
  key End
  key ctrl+a
  click "${toolbar_delete[@]}"
  wait_until 10 synced Modal || fail "$step: the program did not answer for the clipboard"
  import -window root "$out/x11_save_blocked.png"
  questions
  ((asked_n == 1)) || fail "$step: $asked_n questions open"
  key Return
  wait_until 60 asking 0 || { fail "$step: a question left open"; key Escape; wait_until 10 asking 1; key Escape; }
  expect_saved "$since" "9:TIT2=Neu Titel" 0:TALB=Modal 1:TALB=Modal 2:TALB=Modal 3:TALB=Modal "5:TIT2=Fünf"
  step="the save after the blocked question"
  type_into "${album_box[@]}" "Again"
  since=$(list_stamp)
  click "${toolbar_save[@]}"
  wait_until 60 asked || fail "$step: no question"
  key Return
  expect_saved "$since" "9:TIT2=Neu Titel" 0:TALB=Again 1:TALB=Again 2:TALB=Again 3:TALB=Again "5:TIT2=Fünf"
  import -window root "$out/x11_save_done.png"
  stop
fi

[[ $failures -eq 0 ]] && echo "x11 save: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
