#!/usr/bin/env bash
# Save Tag(s) on 20,000 selected files through the real program under an X display (run it
# under xvfb-run): the folder (copies of one Ogg Vorbis file tagged by mutagen, in a
# sub-folder, so the list shows one folder row; an Ogg file is written through a copy that
# is flushed to the disk, so the save lasts long enough to be clicked at on any machine)
# listed with "<Folders>", Ctrl+A, Album ticked and typed in the quick editor, the toolbar's
# Save Tag(s):
#   - the question comes (the time from the click is printed);
#   - while the files are written, clicks in the list change nothing and the progress window
#     answers each of them: its picture changes within three seconds (its gauge moves);
#   - Stop on the progress window ends the save: the program is idle again, some files but
#     not all have the new album (mutagen), the others keep theirs;
#   - a second save of every file runs to its end, with the same clicks answered, and every
#     file then has that album (mutagen), its title untouched.
#   x11_save_busy.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 save busy"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

count=${TAGVANE_X11_FILES:-20000}
big=$HOME/Big
music=$big/album
if ! ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=1 -ac 1 "$scratch/tone.wav" >"$scratch/ffmpeg.log" 2>&1 ||
  ! oggenc -Q -q 0 -o "$scratch/tone.ogg" "$scratch/tone.wav" >>"$scratch/ffmpeg.log" 2>&1; then
  fail "no fixture: $(tail -3 "$scratch/ffmpeg.log")"
  exit 1
fi
/usr/bin/python3 - "$scratch/tone.ogg" "$music" "$count" <<'EOF' || { fail "no corpus"; exit 1; }
import os, shutil, sys
from mutagen.oggvorbis import OggVorbis
tone, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
os.makedirs(folder)
seed = os.path.join(folder, "seed.ogg")
shutil.copy(tone, seed)
tag = OggVorbis(seed)
tag["TITLE"] = "Busy"
tag["ARTIST"] = "Аквариум"
tag["ALBUM"] = "Before"
tag.save()
data = open(seed, "rb").read()
os.remove(seed)
for n in range(count):
    with open(os.path.join(folder, "%05d.ogg" % n), "wb") as out:
        out.write(data)
EOF

# albums: "ALBUM COUNT" lines of the files' albums as mutagen reads them, and "bad" lines for
# a file whose title or artist changed.
albums() {
  /usr/bin/python3 - "$music" <<'EOF'
import collections, os, sys
from mutagen.oggvorbis import OggVorbis
seen = collections.Counter()
for name in sorted(os.listdir(sys.argv[1])):
    tag = OggVorbis(os.path.join(sys.argv[1], name))
    seen[" / ".join(tag.get("ALBUM", []))] += 1
    if tag.get("TITLE") != ["Busy"] or tag.get("ARTIST") != ["Аквариум"]:
        print("bad %s %s" % (name, dict(tag)))
for album, n in sorted(seen.items()):
    print("%s %d" % (album, n))
EOF
}
# Keys and clicks are handled in the order they come: no pause between them.
key() { xdotool key --clearmodifiers "$@"; }
click() { xdotool mousemove "$1" "$2" click 1; }
# Places of the 1280x1024 display, the window at its remembered 50,50 and 800x600 (as in
# x11_save.sh).
row() { echo $((203 + 18 * $1)); }
editor_page=(317 513)
album_box=(615 560)
album_check=(471 560)
toolbar_save=(142 162)
# The progress window and the question box are "Norlith Tagvane" (the main window's title
# has a version after it); the question comes first, the progress window after Yes.
# boxes: sets found to them, a line each; fails when none is on the screen.
boxes() { find_named '^Norlith Tagvane$'; }
# painted: whether the progress window (its picture in progress.png) shows more than a plain
# ground (its texts, gauge and Stop sign drawn), so that a later look differs by what the
# window does, not by its first paint.
painted() {
  import -window "$progress" "$scratch/progress.png" 2>/dev/null &&
    (($(convert "$scratch/progress.png" -format %k info: 2>/dev/null || echo 0) > 4))
}
# answers WHAT: a click on a row of the list, then the progress window's pixels change
# within three seconds of an idle machine (looked at ten times a second, by their hash).
answers() {
  wait_until 10 painted || { fail "$1: no picture of the progress window"; return; }
  local before t0 changed=0 clock=()
  look "$progress" || { fail "$1: the progress window cannot be read"; return; }
  before=$look_hash
  xdotool mousemove 240 "$(row 4)" click 1
  t0=$(date +%s%N)
  idle_start clock
  until idle_over clock 3; do
    if look "$progress" && [[ $look_hash != "$before" ]]; then
      changed=1
      break
    fi
    nap 0.1
  done
  ((changed)) || fail "$1: the progress window did not answer within 3 s idle (30 s in all)"
  echo "$X11_NAME: $1: answered after $((($(date +%s%N) - t0) / 1000000)) ms"
  kill -0 "$pid" 2>/dev/null || fail "$1: the program ended"
}
# save ALBUM: Ctrl+A on the list, Album ticked and typed, the toolbar's save and Yes; sets
# progress to the progress window (empty when none came).
save() {
  click 240 "$(row 0)"
  key ctrl+a
  click "${editor_page[@]}"
  # A click goes to the window the X server has under the pointer: the editor page's boxes
  # must be on the screen before the clicks meant for them (a busy program maps them late,
  # and the tick then landed on the viewer page, leaving the save nothing to write).
  rest "$wid"
  # Ticked once: the tick stays for the second save.
  [[ $1 == First ]] && click "${album_check[@]}"
  click "${album_box[@]}"
  key ctrl+a
  xtype --delay 40 "$1"
  local t0
  question=""
  t0=$(date +%s%N)
  xdotool mousemove "${toolbar_save[@]}" click 1
  if ! wait_until 10 question_asked; then
    fail "$1: no question within 10 s idle"
    progress=""
    return
  fi
  echo "$X11_NAME: $1: the question $((($(date +%s%N) - t0) / 1000000)) ms after the click"
  import -window root "$out/x11_save_busy_question.png"
  touch "$scratch/yes"
  key Return
  progress=""
  wait_until 10 progress_shown || { progress=""; fail "$1: no progress window after Yes"; }
}
# question_asked: a box open with the keyboard; sets question.
question_asked() { question=""; boxes && question=${found%%$'\n'*} && focused "$question"; }
# progress_shown: a box other than the question open; sets progress.
progress_shown() {
  local w
  progress=""
  boxes || return 1
  for w in $found; do [[ $w == "$question" ]] || { progress=$w; return 0; }; done
  return 1
}
# saved: how many files were written since the last Yes.
saved() { find "$music" -newer "$scratch/yes" -name '*.ogg' | wc -l; }
# saved_more N: whether more than N files were written since the last Yes.
saved_more() { (($(saved) > $1)); }
# idle SECONDS: waits for the progress window to be gone, at most SECONDS of an idle
# machine (the busy state ends as it hides).
idle() {
  no_box() { ! boxes; }
  wait_until "$1" no_box || fail "still busy after $1 s idle"
}

if start && stop; then
  sed -i "s|^LastFolder=.*|LastFolder=$big\r|; s|^Mask_Structure=.*|Mask_Structure=<Folders>\r|" "$app/qor.ini"
fi
if start; then
  stamp=$(list_stamp)
  last_stamp=$stamp
  # scanned: the track list written since F5 and unchanged since the last look, and the
  # progress window gone (it shows before the list is emptied, and hides at the scan's end).
  scanned() {
    local now r=1
    now=$(list_stamp)
    [[ "$now" != "$stamp" && "$now" == "$last_stamp" ]] && ! boxes && r=0
    last_stamp=$now
    return $r
  }
  list_f5
  wait_until 600 scanned || fail "F5 did not list the folder"

  # The first save, stopped halfway.
  save First
  if [[ -n "$progress" ]]; then
    answers "first save"
    import -window root "$out/x11_save_busy_saving.png"
    xdotool mousemove --window "$progress" 262 70 click 1
    idle 600
    got=$(albums)
    grep -q "^bad" <<<"$got" && fail "after Stop, another field changed: $(grep -m3 '^bad' <<<"$got")"
    first=$(awk '$1 == "First" {print $2}' <<<"$got")
    before=$(awk '$1 == "Before" {print $2}' <<<"$got")
    echo "$X11_NAME: after Stop: ${first:-0} files saved, ${before:-0} as they were"
    ((${first:-0} > 0 && ${before:-0} > 0 && ${first:-0} + ${before:-0} == count)) ||
      fail "after Stop: $(head -5 <<<"$got")"
  fi

  # The second save, to its end.
  save Second
  if [[ -n "$progress" ]]; then
    answers "second save"
    # Later: a tenth of the files more written.
    wait_until 60 saved_more $(($(saved) + count / 10)) || fail "the second save wrote no tenth of the files more"
    answers "second save, later"
    idle 1800
    got=$(albums)
    [[ "$got" == "Second $count" ]] || fail "after the second save: $(head -5 <<<"$got")"
  fi
  import -window root "$out/x11_save_busy_done.png"
  stop
fi

[[ $failures -eq 0 ]] && echo "x11 save busy: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
