#!/usr/bin/env bash
# A new user's folder in the real program under an X display (run it under xvfb-run): a
# corpus made by ffmpeg, metaflac, mpcenc and mutagen (corpus_fixture.py: FLAC with Latin,
# Cyrillic and CJK comments, two ARTIST values and a front cover; FLAC with an ID3v2 tag in
# front; an ID3v2.3 tag keeping its year in TDRC; ID3v1 only; APEv2 only; Musepack SV7 and
# SV8; 200 and 4,000 bytes with no audio) is listed, every row selected and exported through
# the program's own CSV and HTML wizards; every value of both files and of the track list's
# rows (tools/sqlrun) must be what mutagen and ffprobe read (corpus_fixture.py check).
# Then the advanced tag editor (Alt+F2) on the first FLAC file: a new title and artist and
# an opened picture, saved: metaflac and mutagen read them back, the front cover is a
# PICTURE block, no ID3 tag came, the audio (metaflac's MD5 and ffmpeg's of the decoded
# audio) is as before; the exports of the saved folder agree with the readers again.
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

focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; sleep 0.3; }
# window CAPTION WHAT: the shown window of that caption, or a failure.
window() {
  w=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -1)
  [[ -n "$w" ]] || { fail "no window '$1' ($2)"; return 1; }
  sleep 1
}
# newest PATTERN: the newest file of the corpus matching PATTERN, waited for.
newest() {
  local f=""
  for _ in $(seq 1 120); do  # a minute at most
    f=$(ls -t "$corpus"/$1 2>/dev/null | head -1)
    [[ -n "$f" ]] && break
    sleep 0.5
  done
  echo "$f"
}
# export_both WHAT: every row selected, the CSV and HTML wizards' Export; then the check.
export_both() {
  rm -f "$corpus"/*.csv "$corpus"/*.htm
  focus "$wid"
  xdotool mousemove --window "$wid" 200 280 click 1
  xdotool key --clearmodifiers ctrl+a
  sleep 0.5
  xdotool key --clearmodifiers ctrl+alt+v
  if window '^Wizard: Export to CSV$' "$1"; then
    import -window root "$out/x11_corpus_csv_$1.png"
    xdotool mousemove --window "$w" 273 469 click 1
  fi
  csv=$(newest "*.csv")
  focus "$wid"
  xdotool key --clearmodifiers ctrl+alt+h
  if window '^Wizard: Export to HTML$' "$1"; then
    xdotool mousemove --window "$w" 219 347 click 1
    htm=$(newest "*.htm")
    sleep 1
    import -window root "$out/x11_corpus_html_$1.png"
    focus "$w"
    xdotool key --clearmodifiers Escape
    sleep 1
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
  sleep 0.5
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
  sleep 0.3
  printf '%s' "$3" | xclip -selection clipboard -i 2>/dev/null
  xdotool key --clearmodifiers ctrl+a
  xdotool key --clearmodifiers ctrl+v
  sleep 0.5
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
      sleep 1
    fi
    w=$ed
    import -window root "$out/x11_corpus_editor_picture.png"
    xdotool mousemove --window "$w" 634 537 click 1  # Save
    sleep 3
    closed "the first save"
  fi
}
# closed WHAT: the editor's Save closed it.
closed() {
  [[ -z "$(xdotool search --onlyvisible --name '^Norlith Tagvane 2$' 2>/dev/null)" ]] || fail "$1: the editor is still open"
}

# flac_check: the saved file as metaflac and mutagen read it.
flac_check() {
  local got
  head -c 4 "$flac" | grep -q '^fLaC$' || fail "the FLAC file no longer starts with fLaC (an ID3 tag came)"
  [[ "$(metaflac --show-md5sum "$flac")" == "$streaminfo_md5" ]] || fail "STREAMINFO's MD5 changed"
  [[ "$(audio_md5 "$flac")" == "$audio" ]] || fail "the decoded audio changed"
  metaflac --list "$flac" >"$out/x11_corpus_metaflac_list.txt" 2>&1 || fail "metaflac --list failed"
  got=$(metaflac --export-tags-to=- "$flac")
  want=$'TITLE=Titre été Заголовок\nARTIST=Новый артист 新\nALBUM=戦場のメリークリスマス\nGENRE=Soundtrack\nTRACKNUMBER=4/12\nDATE=1983\nCOMMENT=Комментарий 注釈\nARTIST=坂本龍一'
  [[ "$got" == "$want" ]] || fail "metaflac reads the comments as:"$'\n'"$got"
  got=$(/usr/bin/python3 - "$flac" "$cover" <<'PYEOF'
import sys
import mutagen.flac
f = mutagen.flac.FLAC(sys.argv[1])
cover = open(sys.argv[2], "rb").read()
if f["TITLE"] != ["Titre été Заголовок"] or f["ARTIST"] != ["Новый артист 新", "坂本龍一"]:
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
    sleep 3
    closed "the second save"
  fi
  [[ "$(sha256sum <"$flac")" == "$before" ]] || fail "a save without a change rewrote the FLAC file"
  export_both saved
  stop
fi

[[ $failures -eq 0 ]] && echo "$X11_NAME: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
