#!/usr/bin/env bash
# A new user's folder in the real program under an X display (run it under xvfb-run): a
# corpus made by ffmpeg, metaflac, mpcenc and mutagen (corpus_fixture.py: FLAC with Latin,
# Cyrillic and CJK comments, two ARTIST values and a front cover; FLAC with an ID3v2 tag in
# front; an ID3v2.3 tag keeping its year in TDRC; ID3v1 only; APEv2 only; Musepack SV7 and
# SV8; 200 and 4,000 bytes with no audio) is listed, every row selected and exported through
# the program's own CSV and HTML wizards; every value of both files and of the track list's
# rows (tools/sqlrun) must be what mutagen and ffprobe read, and the HTML's picture the first
# file's, written beside it (corpus_fixture.py check).
# Then the advanced tag editor (Alt+F2) on the first FLAC file: a new title and artist and
# an opened picture, saved: metaflac and mutagen read them back, the front cover is a
# PICTURE block, no ID3 tag came, the audio (metaflac's MD5 and ffmpeg's of the decoded
# audio) is as before; the exports of the saved folder agree with the readers again.
# Then the main roads on a second folder (corpus_fixture.py roads), each file read back by
# mutagen: the quick editor's artist on an Ogg with two ARTIST values leaves one; its title
# "Don’t Stop — Live €5 “q”" on an ID3v2.3 file reads back exactly, in UTF-16, and the UTF-16
# frames not edited keep their bytes; Delete Tag(s) on an MP3 with ID3v2, ID3v1 and APEv2
# tags leaves none, and its row shows none (tools/sqlrun); Format Track Numbers ("##/##")
# keeps an Ogg's TRACKTOTAL with its TRACKNUMBER and leaves a FLAC file with TRACKTOTAL and
# a Musepack file byte for byte; the Ogg's picture comment gives its row the picture mark.
# Screenshots go to OUT for a person to look at.
#   x11_corpus.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 corpus"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

corpus=$HOME/Corpus
sqlrun=$(realpath "$(dirname "$binary")/../tools/sqlrun/sqlrun")
fixture() { /usr/bin/python3 "$here/corpus_fixture.py" "$@"; }
if ! fixture make "$corpus" >"$scratch/fixture.log" 2>&1; then
  fail "no corpus: $(tail -3 "$scratch/fixture.log")"
  exit 1
fi
# The HTML wizard's template: one table row per file.
mkdir -p "$app/Templates"
fixture template >"$app/Templates/corpus.htm"

# Every CSV field checked, in the table's order, comma separated with captions.
if start; then stop; fi
sed -i "s|^Export_CSV_Fields=.*|Export_CSV_Fields=1234567890qwertyuiop\r|; s|^Export_CSV_Checked=.*|Export_CSV_Checked=11111111111111111111\r|; s|^CSV_Export_Format_Index=.*|CSV_Export_Format_Index=0\r|" "$app/qor.ini"

# Keys and clicks to one window are handled in the order they come: no pause between them;
# the waits are for the windows, the keyboard's focus, the files and the list.
focus() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  wait_until 10 focused "$1" || fail "the window $1 did not take the keyboard"
}
# window CAPTION WHAT: the shown window of that caption with the keyboard, in w, or a failure.
window() {
  wait_until 20 shown_focused "$1" || { fail "no window '$1' ($2)"; return 1; }
  w=$shown
}
# newest PATTERN: the newest file of the corpus matching PATTERN, waited for (a minute on an
# idle machine at most).
newest() {
  found() { f=$(ls -t "$corpus"/$1 2>/dev/null | head -1); [[ -n "$f" ]]; }
  local f=""
  wait_until 60 found "$1"
  echo "$f"
}
# export_both WHAT: every row selected, the CSV and HTML wizards' Export; then the check.
export_both() {
  rm -f "$corpus"/*.csv "$corpus"/*.htm "$corpus"/*.jpg
  focus "$wid"
  xdotool mousemove --window "$wid" 200 280 click 1
  xdotool key --clearmodifiers ctrl+a
  xdotool key --clearmodifiers ctrl+alt+v
  if window '^Wizard: Export to CSV$' "$1"; then
    import -window root "$out/x11_corpus_csv_$1.png"
    xdotool mousemove --window "$w" 273 469 click 1
    # It closes once the file is written.
    wait_until 60 unmapped "$w" || fail "$1: the CSV wizard stayed open after Export"
  fi
  csv=$(newest "*.csv")
  focus "$wid"
  xdotool key --clearmodifiers ctrl+alt+h
  if window '^Wizard: Export to HTML$' "$1"; then
    xdotool mousemove --window "$w" 219 347 click 1
    htm=$(newest "*.htm")
    rest root
    import -window root "$out/x11_corpus_html_$1.png"
    focus "$w"
    # Handled after the export: the wizard gone, the file and its picture are written.
    xdotool key --clearmodifiers Escape
    wait_until 60 unmapped "$w" || fail "$1: Escape left the HTML wizard open"
  fi
  if [[ -z "$csv" || -z "${htm:-}" ]]; then
    fail "$1: no export (CSV '$csv', HTML '${htm:-}')"
    return
  fi
  cp "$csv" "$out/x11_corpus_$1.csv"
  cp "$htm" "$out/x11_corpus_$1.htm"
  result=$(fixture check "$corpus" "$csv" "$htm" "$sqlrun" "$app/Tracklist/Default.lst" 2>&1)
  [[ "$result" == "ok 9" ]] || fail "$1: the exports are not what the readers say:"$'\n'"$result"
}

# The advanced tag editor on the first row (the FLAC file with comments and a cover).
flac="$corpus/01 vorbis.flac"
cover=$scratch/front.png
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=80x60 -frames:v 1 "$cover" || fail "no picture"
audio_md5() { ffmpeg -nostdin -v error -i "$1" -map 0:a -f md5 - 2>/dev/null; }
streaminfo_md5=$(metaflac --show-md5sum "$flac")
audio=$(audio_md5 "$flac")
# editor WHAT: Alt+F2 on the first row; sets w to the editor's window.
editor() {
  focus "$wid"
  xdotool mousemove --window "$wid" 190 153 click 1  # the first row (see select_rows)
  focus "$wid"
  xdotool key --clearmodifiers alt+F2
  window '^Norlith Tagvane 2$' "$1" || return 1
  ed=$w
  focus "$w"
}
# retype X Y TEXT: the box at X,Y of the editor given TEXT, pasted from the clipboard
# (xdotool's typing of characters outside the keyboard map drops some now and then).
retype() {
  xdotool mousemove --window "$w" "$1" "$2" click 1
  to_clipboard "$3"
  xdotool key --clearmodifiers ctrl+a
  xdotool key --clearmodifiers ctrl+v
}
flac_save() {
  if editor "FLAC save"; then
    import -window root "$out/x11_corpus_editor.png"
    retype 192 210 "Titre été Заголовок"
    retype 192 333 "Новый артист 新"
    xdotool mousemove --window "$w" 679 325 click 1  # Open Image
    if window '^Open$' "Open Image"; then
      focus "$w"
      xdotool type --delay 20 "$cover"
      xdotool key --clearmodifiers Return
      wait_until 20 gone_named '^Open$' || fail "Return left the Open window open"
    fi
    w=$ed
    wait_until 10 focused "$ed" || fail "the editor did not take the keyboard back from Open"
    rest "$ed"
    import -window root "$out/x11_corpus_editor_picture.png"
    xdotool mousemove --window "$w" 634 537 click 1  # Save
    closed "the first save"
  fi
}
# closed WHAT: the editor's Save closed it (it saves, then closes).
closed() {
  wait_until 30 gone_named '^Norlith Tagvane 2$' || fail "$1: the editor is still open"
}

# flac_check: the saved file as metaflac and mutagen read it.
flac_check() {
  local got
  head -c 4 "$flac" | grep -q '^fLaC$' || fail "the FLAC file no longer starts with fLaC (an ID3 tag came)"
  [[ "$(metaflac --show-md5sum "$flac")" == "$streaminfo_md5" ]] || fail "STREAMINFO's MD5 changed"
  [[ "$(audio_md5 "$flac")" == "$audio" ]] || fail "the decoded audio changed"
  metaflac --list "$flac" >"$out/x11_corpus_metaflac_list.txt" 2>&1 || fail "metaflac --list failed"
  got=$(metaflac --export-tags-to=- "$flac")
  # The artist typed is the only one: the file's second ARTIST went with the first.
  want=$'TITLE=Titre été Заголовок\nARTIST=Новый артист 新\nALBUM=戦場のメリークリスマス\nGENRE=Soundtrack\nTRACKNUMBER=4/12\nDATE=1983\nCOMMENT=Комментарий 注釈'
  [[ "$got" == "$want" ]] || fail "metaflac reads the comments as:"$'\n'"$got"
  got=$(/usr/bin/python3 - "$flac" "$cover" <<'PYEOF'
import sys
import mutagen.flac
f = mutagen.flac.FLAC(sys.argv[1])
cover = open(sys.argv[2], "rb").read()
if f["TITLE"] != ["Titre été Заголовок"] or f["ARTIST"] != ["Новый артист 新"]:
    print("mutagen: %s %s" % (f["TITLE"], f["ARTIST"]))
if [(p.type, p.mime, p.data == cover) for p in f.pictures] != [(3, "image/png", True)]:
    print("pictures: %s" % [(p.type, p.mime, len(p.data)) for p in f.pictures])
PYEOF
)
  [[ -z "$got" ]] || fail "$got"
}

if start_on "$corpus"; then
  import -window root "$out/x11_corpus_list.png"
  export_both listed
  flac_save
  flac_check
  # Saved again without a change: not a byte moves.
  before=$(sha256sum <"$flac")
  if editor "second save"; then
    xdotool mousemove --window "$w" 634 537 click 1
    closed "the second save"
  fi
  [[ "$(sha256sum <"$flac")" == "$before" ]] || fail "a save without a change rewrote the FLAC file"
  export_both saved
  stop
fi

# The main roads (corpus_fixture.py roads): the quick editor on an Ogg with two ARTIST
# values and on an ID3v2.3 file of UTF-16 frames, Delete Tag(s) on an MP3 with ID3v2, ID3v1
# and APEv2 tags, Format Track Numbers on an Ogg and a FLAC file with TRACKTOTAL and a
# Musepack file. Places are those of the 1280x1024 display, the window at its remembered
# 50,50 and 800x600: rows 18 apart from 203, the quick editor's boxes and button, the
# Tools menu's items.
roads=$HOME/Roads
if ! fixture roads "$roads" >"$scratch/roads.log" 2>&1; then
  fail "no road files: $(tail -3 "$scratch/roads.log")"
  exit 1
fi
row() { echo $((203 + 18 * $1)); }
click() { xdotool mousemove "$1" "$2" click 1; }
rows() { # rows FIRST LAST: a click on FIRST, Shift+click on LAST
  click 240 "$(row "$1")"
  xdotool keydown shift mousemove 240 "$(row "$2")" click 1 keyup shift
}
# quick_type X Y TEXT: the quick editor's box at X,Y given TEXT (pasted: see retype).
quick_type() {
  click "$1" "$2"
  to_clipboard "$3"
  xdotool key --clearmodifiers ctrl+a
  xdotool key --clearmodifiers ctrl+v
}
# road STEP [FILE]: what mutagen reads after the step, waited for as the program writes at
# the machine's pace (a minute on an idle machine at most), or a failure.
road() {
  local got
  road_is() { got=$(fixture road "$1" "$roads" "${@:2}" 2>&1); [[ "$got" == "ok $1" ]]; }
  wait_until 60 road_is "$@" || fail "$1: $got"
}
# tools_menu: the Tools menu open (Alt+T with the pointer over the list).
tools_menu() {
  xdotool mousemove 300 420
  xdotool key --clearmodifiers alt+t
  wait_until 10 menus_are 1 || fail "Alt+T opened no menu"
}
# list_row NAME: "title|artist|album|art" of the track list's row of that file (tools/sqlrun).
list_row() {
  echo "SELECT * FROM qorTRACK" | "$sqlrun" "$app/Tracklist/Default.lst" - | /usr/bin/python3 -c '
import csv, os, sys
for r in csv.DictReader(sys.stdin):
    if os.path.basename(r["aFullFileName"]) == sys.argv[1]:
        print("|".join(r[k] for k in ("aTitle", "aArtist", "aAlbum", "aExistsArt")))' "$1"
}
if start_on "$roads"; then
  import -window root "$out/x11_corpus_roads_list.png"
  # The Ogg's picture comment is its picture: the row has the Image column's mark.
  [[ "$(list_row "01 two artists.ogg")" == "Ogg Title|Ogg Artist A||true" ]] ||
    fail "the Ogg's row: $(list_row "01 two artists.ogg")"
  # The list scrolled to its right end for a person to see the mark, and back.
  xdotool mousemove 834 487 click --repeat 40 --delay 30 1
  rest "$wid"
  import -window root "$out/x11_corpus_roads_image_column.png"
  xdotool mousemove 215 487 click --repeat 40 --delay 30 1

  click 240 "$(row 0)"
  click 317 513  # the quick editor's page
  quick_type 611 537 "Solo Artist"
  import -window root "$out/x11_corpus_roads_artist.png"
  click 769 554  # its Save Tag(s)
  road artist

  cp "$roads/02 utf16.mp3" "$scratch/utf16_before.mp3"
  click 240 "$(row 1)"
  /usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import corpus_fixture; print(corpus_fixture.ROAD_TITLE, end="")' "$here" >"$scratch/title.txt"
  quick_type 366 560 "$(cat "$scratch/title.txt")"
  import -window root "$out/x11_corpus_roads_title.png"
  click 769 554
  road title "$scratch/utf16_before.mp3"

  # Delete Tag(s) from the Tools menu, the question answered Yes.
  click 240 "$(row 2)"
  tools_menu
  click 226 359
  wait_until 20 shown_focused '^Norlith Tagvane$' || fail "Delete Tag(s) asked nothing"
  import -window root "$out/x11_corpus_roads_delete_question.png"
  xdotool key --clearmodifiers Return
  road deleted
  listed=$(list_rows)
  stamp=$(list_stamp)
  xdotool key --clearmodifiers F5
  wait_until 60 relisted "$stamp" "$listed" || fail "F5 did not list the $listed files again"
  rest "$wid"
  import -window root "$out/x11_corpus_roads_deleted.png"
  [[ "$(list_row "03 three tags.mp3")" == "|||false" ]] ||
    fail "after Delete Tag(s) the row shows $(list_row "03 three tags.mp3")"

  # Format Track Numbers on the Ogg, the FLAC and the Musepack file: "##", the advanced
  # form, auto fill from 1. Only the Ogg is the dialog's.
  flac_sum=$(sha256sum <"$roads/05 totals.flac")
  mpc_sum=$(sha256sum <"$roads/06 sv8.mpc")
  rows 3 5
  tools_menu
  click 253 190
  if window '^Track Number format$' "Format Track Numbers"; then
    click 644 439  # Advanced ( ##/## )
    click 494 468  # Auto fill from: 1
    import -window root "$out/x11_corpus_roads_track_format.png"
    click 682 684  # OK
    wait_until 30 unmapped "$w" || fail "the track number format's OK left it open"
  fi
  road tracks
  [[ "$(sha256sum <"$roads/05 totals.flac")" == "$flac_sum" ]] || fail "Format Track Numbers changed the FLAC file"
  [[ "$(sha256sum <"$roads/06 sv8.mpc")" == "$mpc_sum" ]] || fail "Format Track Numbers changed the Musepack file"
  import -window root "$out/x11_corpus_roads_done.png"
  stop
fi

[[ $failures -eq 0 ]] && echo "$X11_NAME: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
