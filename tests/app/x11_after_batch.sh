#!/usr/bin/env bash
# What the real program says and shows after a command changed files (run it under
# xvfb-run):
#   - Delete Tag(s) on one file selected in the list: mutagen reads no tag in it, and the
#     quick editor's Title, Artist and Album boxes are empty (each read through the
#     clipboard: a mark typed at its end, Ctrl+A, Ctrl+C, the mark taken off again);
#   - Save Tag(s) on 3,000 Ogg Vorbis files (each written through a copy flushed to the
#     disk, so the save lasts long enough to be stopped), Stop on the progress window: the
#     status line says "Stopped: D of 3,000 files saved." with D the files mutagen reads
#     the new album in, and the log names the first file left, the first in the list's
#     order that kept its album. The status text is the log's line (the program writes
#     the line it shows there); the status bar is in the screenshot.
#   x11_after_batch.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 after batch"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

count=3000
music=$HOME/Music
big=$HOME/Big
if ! ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=1 -ac 1 -c:a libmp3lame -b:a 32k -id3v2_version 0 \
  -write_xing 0 "$scratch/tone.mp3" >"$scratch/ffmpeg.log" 2>&1 ||
  ! ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=1 -ac 1 "$scratch/tone.wav" >>"$scratch/ffmpeg.log" 2>&1 ||
  ! oggenc -Q -q 0 -o "$scratch/tone.ogg" "$scratch/tone.wav" >>"$scratch/ffmpeg.log" 2>&1; then
  fail "no fixture: $(tail -3 "$scratch/ffmpeg.log")"
  exit 1
fi
/usr/bin/python3 - "$scratch/tone.mp3" "$music" "$scratch/tone.ogg" "$big/album" "$count" <<'EOF' || { fail "no corpus"; exit 1; }
import os, shutil, sys
from mutagen.id3 import ID3, TALB, TIT2, TPE1
from mutagen.oggvorbis import OggVorbis
os.makedirs(sys.argv[2])
for n in range(3):
    path = os.path.join(sys.argv[2], "%02d.mp3" % n)
    shutil.copy(sys.argv[1], path)
    tag = ID3()
    tag.add(TIT2(encoding=1, text="Título %02d" % n))
    tag.add(TPE1(encoding=1, text="Аквариум"))
    tag.add(TALB(encoding=1, text="Arrival"))
    tag.save(path, v2_version=3)
folder, count = sys.argv[4], int(sys.argv[5])
os.makedirs(folder)
seed = os.path.join(folder, "seed.ogg")
shutil.copy(sys.argv[3], seed)
tag = OggVorbis(seed)
tag["TITLE"] = "Busy"
tag["ALBUM"] = "Before"
tag.save()
data = open(seed, "rb").read()
os.remove(seed)
for n in range(count):
    with open(os.path.join(folder, "%05d.ogg" % n), "wb") as out:
        out.write(data)
EOF

# Places of the 1280x1024 display, the window at its remembered 50,50 and 800x600 (as in
# x11_save.sh).
row() { echo $((203 + 18 * $1)); }
click() { xdotool mousemove "$1" "$2" click 1; }
editor_page=(317 513)
title_box=(365 560)
artist_box=(365 584)
album_box=(615 560)
album_check=(471 560)
toolbar_save=(142 162)
toolbar_delete=(196 162)
# The question boxes and the progress window are "Norlith Tagvane" (the main window's title
# has a version after it).
# boxes: sets found to them, a line each; fails when none is on the screen.
boxes() { find_named '^Norlith Tagvane$'; }
# asking: a question open with the keyboard (Return goes to it).
asking() { boxes && focused "${found%%$'\n'*}"; }
idle() { ! boxes; }
# box_text X Y: the text of the quick editor's box at X Y. A mark typed at its end makes an
# empty box copy something; the mark is taken off again.
box_text() {
  click "$1" "$2"
  xdotool key --clearmodifiers End
  xtype "|"
  xdotool key --clearmodifiers ctrl+a ctrl+c
  local text
  text=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
  xdotool key --clearmodifiers End BackSpace
  [[ "$text" == *"|" ]] || { echo "<no copy: $text>"; return; }
  echo "${text%|}"
}
# box_is X Y TEXT (for wait_until).
box_is() { [[ "$(box_text "$1" "$2")" == "$3" ]]; }
# tag_of FILE: "title/artist/album" as mutagen reads the file ("//" without a tag).
tag_of() {
  /usr/bin/python3 - "$1" <<'EOF'
import sys
from mutagen.id3 import ID3, ID3NoHeaderError
try:
    tag = ID3(sys.argv[1])
except ID3NoHeaderError:
    tag = {}
print("/".join(str(tag[k]) if k in tag else "" for k in ("TIT2", "TPE1", "TALB")))
EOF
}
tag_is() { [[ "$(tag_of "$1")" == "$2" ]]; }

# ---- Delete Tag(s): the quick editor shows what the file holds

if start_on "$music"; then
  click 240 "$(row 1)"
  click "${editor_page[@]}"
  wait_until 60 box_is "${title_box[@]}" "Título 01" || fail "before: the title box shows $(box_text "${title_box[@]}")"
  click 240 "$(row 1)"
  since=$(list_stamp)
  click "${toolbar_delete[@]}"
  wait_until 60 asking || fail "no question for Delete Tag(s)"
  xdotool key --clearmodifiers Return
  wait_until 60 tag_is "$music/01.mp3" "//" || fail "the tag is still in the file: $(tag_of "$music/01.mp3")"
  # The command's end: its refresh wrote the list. Until then the program refuses clicks, and
  # at its end it gives the list the keyboard, where a box's Ctrl+A would select every row.
  wait_until 60 relisted "$since" 3 || fail "still busy after the delete"
  tag_is "$music/00.mp3" "Título 00/Аквариум/Arrival" || fail "another file changed: $(tag_of "$music/00.mp3")"
  import -window root "$out/x11_after_batch_deleted.png"
  for place in title_box artist_box album_box; do
    declare -n xy=$place
    wait_until 60 box_is "${xy[@]}" "" || fail "after the delete the $place shows \"$(box_text "${xy[@]}")\""
  done
  stop
fi

# ---- A stopped save: the status line and the log

# albums: "ALBUM COUNT" lines of the Ogg files' albums as mutagen reads them.
albums() {
  /usr/bin/python3 - "$big/album" <<'EOF'
import collections, os, sys
from mutagen.oggvorbis import OggVorbis
seen = collections.Counter()
for name in sorted(os.listdir(sys.argv[1])):
    seen[" / ".join(OggVorbis(os.path.join(sys.argv[1], name)).get("ALBUM", []))] += 1
for album, n in sorted(seen.items()):
    print("%s %d" % (album, n))
EOF
}
# first_left: the first file, in name order (the list's), that kept its album.
first_left() {
  /usr/bin/python3 - "$big/album" <<'EOF'
import os, sys
from mutagen.oggvorbis import OggVorbis
for name in sorted(os.listdir(sys.argv[1])):
    if OggVorbis(os.path.join(sys.argv[1], name)).get("ALBUM") == ["Before"]:
        print(os.path.join(sys.argv[1], name))
        break
EOF
}
progress_shown() { progress=""; boxes && progress=${found%%$'\n'*}; }

if start; then stop; fi
sed -i "s|^LastFolder=.*|LastFolder=$big\r|; s|^Mask_Structure=.*|Mask_Structure=<Folders>\r|" "$app/qor.ini"
if start; then
  list_f5
  # The listing's progress window, unless it came and went between two looks.
  wait_until 60 progress_shown
  wait_until 600 idle || fail "the listing did not end"
  # The folder row, Ctrl+A, Album ticked and typed, the toolbar's save, Yes.
  click 240 "$(row 0)"
  xdotool key --clearmodifiers ctrl+a
  # The save acts on the selection: all 3,000 files, as the status bar says, before it.
  wait_until 60 selection_is 3000/3000 || fail "Ctrl+A selected $(status_selection), not 3000/3000"
  click "${editor_page[@]}"
  # Its boxes on the screen before the clicks meant for them (X gives a click to the window
  # under the pointer, and a busy program maps the page late).
  rest "$wid"
  click "${album_check[@]}"
  click "${album_box[@]}"
  xdotool key --clearmodifiers ctrl+a
  xtype --delay 40 "After"
  click "${toolbar_save[@]}"
  if wait_until 60 asking; then
    question=""
    boxes && question=${found%%$'\n'*}
    xdotool key --clearmodifiers Return
    other() { progress_shown && [[ "$progress" != "$question" ]]; }
    if wait_until 60 other; then
      # Some files written before the Stop: the album is in one of them.
      one_saved() { [[ "$(albums)" == *"After "* ]]; }
      wait_until 120 one_saved || fail "no file saved before the Stop"
      xdotool mousemove --window "$progress" 262 70 click 1
      wait_until 600 idle || fail "still busy after Stop"
      import -window root "$out/x11_after_batch_stopped.png"
      got=$(albums)
      done_n=$(awk '$1 == "After" {print $2}' <<<"$got")
      left_n=$(awk '$1 == "Before" {print $2}' <<<"$got")
      echo "$X11_NAME: after Stop: ${done_n:-0} files saved, ${left_n:-0} as they were"
      ((${done_n:-0} > 0 && ${left_n:-0} > 0)) || fail "the Stop did not end the save halfway: $got"
      grouped=$(/usr/bin/python3 -c "print('{:,}'.format(${done_n:-0}))")
      want="Stopped: $grouped of 3,000 files saved. The first file left: $(first_left)"
      line=$(grep -a '^Stopped: ' "$scratch/out.log" | tail -1)
      [[ "$line" == "$want" ]] || fail "the log says \"$line\", the files say \"$want\""
    else
      fail "no progress window after Yes"
    fi
  else
    fail "no question for the save (the windows: $(for w in $(windows); do xdotool getwindowname "$w" 2>/dev/null; done | tr '\n' '|'))"
  fi
  stop
fi

[[ $failures -eq 0 ]] && echo "x11 after batch: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
