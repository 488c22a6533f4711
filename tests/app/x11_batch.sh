#!/usr/bin/env bash
# The Tools menu of the real program under an X display (run it under xvfb-run): a portable
# copy of the executable in a scratch folder on two fixture MP3s (scan_fixture.py); F5
# lists them, two clicks select both rows (the status bar says 2 / 2, read by tesseract),
# Alt+T opens the Tools menu, a rename mask item renames the files (the question answered
# with Return); once the list holds the new names (its file, read by tools/sqlrun, and the
# status bar's 0 / 2), both rows are selected again and a file-name-to-tag mask item fills
# their artists. The names are read with os.listdir, the tags with mutagen.
# Screenshots go to OUT for a person to look at.
#   x11_batch.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 batch"
source "$(dirname "$(realpath "$0")")/x11_program.sh"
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

# tools_item Y WHAT: the Tools menu, the item at height Y of the window (its frame
# included) opened as a submenu; fails (status 1) when either does not open.
tools_item() {
  xdotool key --clearmodifiers alt+t
  wait_until 10 menus_are 1 || { fail "$2: Alt+T opened no menu"; return 1; }
  xdotool mousemove --window "$wid" 163 "$1"
  wait_until 10 menus_are 2 || { fail "$2: no submenu"; return 1; }
}
# mask_item Y WHAT: the submenu's item at height Y chosen, and its question answered with
# Return once it has the keyboard.
mask_item() {
  # Along the item's row into the submenu first, then down: a slant over the menu would
  # choose another item.
  xdotool mousemove --window "$wid" 395 "$2"
  xdotool mousemove --window "$wid" 395 "$1"
  rest root
  import -window root "$out/x11_batch_$3_menu.png"
  xdotool click 1
  if ! wait_until 20 shown_focused '^Norlith Tagvane$'; then
    fail "$3: no question"
    import -window root "$out/x11_batch_$3_no_question.png"
    return 1
  fi
  import -window root "$out/x11_batch_$3_question.png"
  xdotool key --clearmodifiers Return
}

# The folder as a flat list; both rows selected, as the status bar says.
if start_on "$music"; then
  import -window root "$out/x11_batch_list.png"
  if select_rows 171 2/2; then
    # Rename → its second mask, "<track> - <title>".
    stamp=$(list_stamp)
    if tools_item 56 rename; then
      import -window root "$out/x11_batch_tools_menu.png"
      mask_item 75 56 rename
    fi
    want=$'03 - Split key.mp3|A|Split key\n05 - Hit one.mp3|Аквариум|Hit one'
    # tagged: whether the files are as wanted yet (the batch runs at the machine's pace).
    tagged() { got=$(tags); [[ "$got" == "$want" ]]; }
    wait_until 60 tagged || fail "after the rename: $got"
    # The rename lists the folder again: the list's rows are the new names once its file names
    # them, the scan's window has gone and the status bar counts the new rows, none selected.
    renamed() { relisted "$stamp" 2 && lists_folder "$music" && selection_is 0/2; }
    if ! wait_until 60 renamed; then
      fail "the list did not take the new names: $(listed_files | tr '\n' ' '); the status bar reads" \
        "'$(status_selection)'"
    # Filename to Tag → its fifth mask, "<artist> - <title>", over the new names.
    elif select_rows 171 2/2 && tools_item 75 "file name to tag"; then
      mask_item 151 75 fnt
      want=$'03 - Split key.mp3|03|Split key\n05 - Hit one.mp3|05|Hit one'
      wait_until 60 tagged || fail "after the file name to tag: $got"
    fi
  fi
  import -window root "$out/x11_batch_done.png"
  stop
fi

[[ $failures -eq 0 ]] && echo "x11 batch: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
