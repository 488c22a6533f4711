#!/usr/bin/env bash
# The Tools menu of the real program under an X display (run it under xvfb-run): a portable
# copy of the executable in a scratch folder on two fixture MP3s (scan_fixture.py); F5
# lists them, the keyboard selects both rows, Alt+T opens the Tools menu, a rename mask
# item renames the files (the question answered with Return) and a file-name-to-tag mask
# item fills their artists. The names are read with os.listdir, the tags with mutagen.
# Screenshots go to OUT for a person to look at.
#   x11_batch.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 batch"
source "$(dirname "$(realpath "$0")")/x11_program.sh"
key() { xdotool key --clearmodifiers "$@"; sleep 0.7; }
# tags: "artist|title" of each MP3 in the folder, by name, read by mutagen.
tags() {
  /usr/bin/python3 - "$music" <<'EOF'
import os, sys
from mutagen.id3 import ID3
for name in sorted(os.listdir(sys.argv[1])):
    t = ID3(os.path.join(sys.argv[1], name))
    print("%s|%s|%s" % (name, t.get("TPE1"), t.get("TIT2")))
EOF
}

fixture=$scratch/fixture
music=$HOME/Музыка
if ! /usr/bin/python3 "$here/scan_fixture.py" make "$fixture" >"$scratch/fixture.log" 2>&1; then
  fail "no fixture: $(tail -3 "$scratch/fixture.log")"
  exit 1
fi
mkdir -p "$music"
cp "$fixture/07 split.mp3" "$fixture/09 greatest.mp3" "$music/"

# The folder as a flat list; both rows selected.
if start_on "$music"; then
  import -window root "$out/x11_batch_list.png"
  select_rows 171
  xdotool key --clearmodifiers alt+t
  sleep 1
  import -window root "$out/x11_batch_tools_menu.png"
  # Rename → its second mask, "<track> - <title>".
  xdotool mousemove --window "$wid" 163 56
  sleep 1
  xdotool mousemove --window "$wid" 395 56
  sleep 0.3
  xdotool mousemove --window "$wid" 395 75
  sleep 0.5
  import -window root "$out/x11_batch_rename_menu.png"
  xdotool click 1
  sleep 1
  import -window root "$out/x11_batch_rename_question.png"
  key Return
  sleep 4
  want=$'03 - Split key.mp3|A|Split key\n05 - Hit one.mp3|Аквариум|Hit one'
  # tagged: whether the files are as wanted yet (the batch runs at the machine's pace).
  tagged() { got=$(tags); [[ "$got" == "$want" ]]; }
  wait_until 60 tagged || fail "after the rename: $got"
  # Filename to Tag → its fifth mask, "<artist> - <title>", over the new names.
  select_rows 171
  xdotool key --clearmodifiers alt+t
  sleep 1
  xdotool mousemove --window "$wid" 163 75
  sleep 1
  xdotool mousemove --window "$wid" 395 75
  sleep 0.3
  xdotool mousemove --window "$wid" 395 151
  sleep 0.5
  import -window root "$out/x11_batch_fnt_menu.png"
  xdotool click 1
  sleep 1
  key Return
  sleep 4
  want=$'03 - Split key.mp3|03|Split key\n05 - Hit one.mp3|05|Hit one'
  wait_until 60 tagged || fail "after the file name to tag: $got"
  import -window root "$out/x11_batch_done.png"
  stop
fi

[[ $failures -eq 0 ]] && echo "x11 batch: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
