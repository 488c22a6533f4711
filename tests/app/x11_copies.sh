#!/usr/bin/env bash
# Two copies of the real program on one data folder, and a start after a copy was killed in
# the middle of a batch (run it under xvfb-run). Folders of MP3s tagged by mutagen: Singles
# (3 files) and Big (600 files of 30 s, so that a batch over them lasts a while):
#   - copy A lists Singles; copy B, started while A runs, shows the same folder and rows:
#     its own list file holds A's rows (tools/sqlrun), its address box reads Singles (through
#     the clipboard);
#   - A lists Big, B starts on it and lists Singles; A is closed, then B: the next start's
#     settings and list are both B's (LastFolder, the list's rows by tools/sqlrun, the next
#     start's address box);
#   - Delete Tag(s) on Big's 600 files, the program killed (SIGKILL to the pid this script
#     started) once some files but not all have lost their tag; the next start lists what
#     the files hold: every row of the track list (tools/sqlrun) equals mutagen's reading of
#     its file.
# Screenshots go to OUT for a person to look at.
#   x11_copies.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 copies"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

singles=$HOME/Singles
big=$HOME/Big
lists=$app/Tracklist
if ! ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=30 -ac 1 -c:a libmp3lame -b:a 128k -id3v2_version 0 \
  -write_xing 0 "$scratch/tone.mp3" >"$scratch/ffmpeg.log" 2>&1; then
  fail "no fixture: $(tail -3 "$scratch/ffmpeg.log")"
  exit 1
fi
/usr/bin/python3 - "$scratch/tone.mp3" "$singles" 3 Single "$big" 600 Big <<'EOF' || { fail "no corpus"; exit 1; }
import os, shutil, sys
from mutagen.id3 import ID3, TALB, TIT2, TPE1
tone = sys.argv[1]
for folder, count, name in ((sys.argv[2], int(sys.argv[3]), sys.argv[4]), (sys.argv[5], int(sys.argv[6]), sys.argv[7])):
    os.makedirs(folder)
    for n in range(count):
        path = os.path.join(folder, "%03d.mp3" % n)
        shutil.copy(tone, path)
        tag = ID3()
        tag.add(TIT2(encoding=1, text="%s %03d" % (name, n)))
        tag.add(TPE1(encoding=1, text="Аквариум"))
        tag.add(TALB(encoding=1, text=name))
        tag.save(path, v2_version=3)
EOF

# rows FILE: the list file's paths, sorted (empty when it cannot be read).
rows() { printf 'SELECT aFullFileName FROM qorTRACK;' | sqlrun_copy "$1" 2>/dev/null | tr -d '\r' | tail -n +2 | sort; }
# files FOLDER: the folder's MP3s, sorted, as the list names them.
files() { find "$1" -name '*.mp3' | sort; }
# same_rows FILE FOLDER: the list file lists exactly the folder's files.
same_rows() { [[ -f "$1" ]] && [[ "$(rows "$1")" == "$(files "$2")" ]]; }
# stand_in: the list file of a copy that stands in for the default one (empty when none).
stand_in() { find "$lists" -maxdepth 1 -name '*.lst' ! -name Default.lst 2>/dev/null | head -1; }
has_stand_in() { [[ -n "$(stand_in)" ]]; }
no_stand_in() { [[ -z "$(stand_in)" ]]; }
# address WID: the address box's text of the window, read through the clipboard (a click in
# the box, Ctrl+A, Ctrl+C; the box's own keys while the focus is in it).
address_box=(300 58)
address() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  xdotool windowraise "$1"
  wclick "$1" "${address_box[@]}"
  xdotool key --clearmodifiers ctrl+a ctrl+c
  timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r\n'
}
# address_is WID FOLDER (for wait_until).
address_is() { [[ "$(address "$1")" == "$2" ]]; }

# The second copy: started beside the first, which keeps pid and wid; sets pid2 and wid2.
pid2=0
wid2=""
start_second() {
  "$app/tagvane" "$@" >"$scratch/out2.log" 2>&1 &
  pid2=$!
  local clock=()
  # The second copy's work counts as the program's for the guards from now on.
  watch_pids+=("$pid2")
  idle_start clock
  wid2=""
  while [[ -z "$wid2" ]] && ! idle_over clock 60 && kill -0 "$pid2" 2>/dev/null; do
    wid2=$(xdotool search --all --onlyvisible --pid "$pid2" --name '^Norlith Tagvane 2 $' 2>/dev/null | head -1)
    [[ -n "$wid2" ]] || sleep 0.2
  done
  [[ -n "$wid2" ]] || { fail "no second window (start $*)"; cat "$scratch/out2.log"; return 1; }
  # Beside the first window rather than over it, so that a click on either reaches it.
  xdotool windowmove --sync "$wid2" 600 300 2>/dev/null || xdotool windowmove "$wid2" 600 300
}
# stop_second: Alt+F4 on the second window; it must end by itself.
stop_second() {
  xdotool windowfocus --sync "$wid2" 2>/dev/null || xdotool windowfocus "$wid2"
  xdotool mousemove --window "$wid2" 300 300 click 1
  xdotool key --clearmodifiers alt+F4
  wait_until 60 ended "$pid2" || { fail "Alt+F4 did not end the second copy within a minute"; kill "$pid2"; }
  wait "$pid2" 2>/dev/null
  pid2=0
}
# Only the copies this script started.
trap '[[ $pid2 -gt 0 ]] && kill -0 "$pid2" 2>/dev/null && kill "$pid2"; cleanup' EXIT

# ---- Two copies

if start_on "$singles"; then
  wait_until 120 same_rows "$lists/Default.lst" "$singles" || fail "A did not list Singles: $(rows "$lists/Default.lst")"
  # B while A runs: the same folder, the same rows, in a list of its own.
  if start_second; then
    wait_until 60 has_stand_in || fail "B made no list of its own: $(ls "$lists")"
    wait_until 60 same_rows "$(stand_in)" "$singles" || fail "B's list is not A's: $(rows "$(stand_in)" | head -3)"
    wait_until 60 address_is "$wid2" "$singles" || fail "B's address box: $(address "$wid2")"
    import -window "$wid2" "$out/x11_copies_second.png"
    import -window "$wid" "$out/x11_copies_first.png"
    stop_second
    no_stand_in || fail "B's list stayed after its close: $(ls "$lists")"
    same_rows "$lists/Default.lst" "$singles" || fail "B's close changed A's list"
  fi
  stop
fi

# A on Big, B on Singles; A closed first, then B.
if start "$big"; then
  wait_until 300 same_rows "$lists/Default.lst" "$big" || fail "A did not list Big: $(rows "$lists/Default.lst" | wc -l) rows"
  if start_second "$singles"; then
    wait_until 60 has_stand_in || fail "B made no list of its own"
    wait_until 120 same_rows "$(stand_in)" "$singles" || fail "B did not list Singles: $(rows "$(stand_in)" | head -3)"
    stop
    stop_second
    import -window root "$out/x11_copies_closed.png"
    same_rows "$lists/Default.lst" "$singles" || fail "the list after both closes is not B's: $(rows "$lists/Default.lst" | wc -l) rows"
    no_stand_in || fail "a stand-in list stayed: $(ls "$lists")"
    grep -q "^LastFolder=$singles"$'\r'"\?$" "$app/qor.ini" || fail "the settings are not B's: $(grep LastFolder "$app/qor.ini")"
  else
    stop
  fi
fi
# The next start: one copy's folder and list.
if start; then
  wait_until 60 address_is "$wid" "$singles" || fail "the next start's address box: $(address "$wid")"
  import -window "$wid" "$out/x11_copies_next_start.png"
  same_rows "$lists/Default.lst" "$singles" || fail "the next start's list is not Singles'"
  stop
fi

# ---- Killed during Delete Tag(s)

# stripped: how many of Big's files have lost their tag (mutagen).
stripped() {
  /usr/bin/python3 - "$big" <<'EOF'
import os, sys
from mutagen.id3 import ID3, ID3NoHeaderError
n = 0
for name in os.listdir(sys.argv[1]):
    if not name.endswith(".mp3") or name.startswith("."):
        continue
    try:
        ID3(os.path.join(sys.argv[1], name))
    except ID3NoHeaderError:
        n += 1
print(n)
EOF
}
# touched: how many of Big's files were written after the marker file.
touched() { find "$big" -name '*.mp3' -newer "$scratch/marker" | wc -l; }
some_touched() { (($(touched) > 0)); }
# rows_agree: every row of the list (path, title, artist, album) is what mutagen reads from
# its file, and every file of Big has its row; prints the first differences.
rows_agree() {
  printf 'SELECT aFullFileName, aTitle, aArtist, aAlbum FROM qorTRACK;' | sqlrun_copy "$lists/Default.lst" 2>/dev/null |
    /usr/bin/python3 -c '
import csv, os, sys
from mutagen.id3 import ID3, ID3NoHeaderError
folder = sys.argv[1]
rows = list(csv.reader(sys.stdin))[1:]
seen = {}
for path, title, artist, album in rows:
    seen[path] = (title, artist, album)
bad = []
# The MP3s of the folder: a write the kill cut short may leave a hidden file of its own.
names = sorted(n for n in os.listdir(folder) if n.endswith(".mp3") and not n.startswith("."))
for name in names:
    path = os.path.join(folder, name)
    try:
        tag = ID3(path)
        want = tuple(str(tag[k]) if k in tag else "" for k in ("TIT2", "TPE1", "TALB"))
    except ID3NoHeaderError:
        want = ("", "", "")
    if seen.get(path) != want:
        bad.append("%s: list %r, file %r" % (name, seen.get(path), want))
if len(seen) != len(names):
    bad.append("%d rows for %d files" % (len(seen), len(names)))
print("\n".join(bad[:5]))
sys.exit(1 if bad else 0)
' "$big"
}

if start "$big"; then
  wait_until 300 same_rows "$lists/Default.lst" "$big" || fail "no list of Big before the delete"
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  wclick "$wid" 190 153
  xdotool key --clearmodifiers ctrl+a
  # Big's files were written long before: any written after this marker is the delete's.
  touch "$scratch/marker"
  # The toolbar's Delete Tag(s), then Yes to the question.
  wclick "$wid" 146 112
  # The question with the keyboard: Return goes to it.
  if wait_until 60 shown_focused '^Norlith Tagvane$'; then
    xdotool key --clearmodifiers Return
    if wait_until 120 some_touched; then
      ((pid > 0)) && kill -9 "$pid"
      wait "$pid" 2>/dev/null
      pid=0
      n=$(stripped)
      echo "$X11_NAME: killed with $n of 600 files stripped"
      ((n > 0 && n < 600)) || fail "the kill came when $n of 600 files were stripped"
      if start; then
        wait_until 300 rows_agree || fail "after the kill the list does not hold what the files hold: $(rows_agree)"
        import -window "$wid" "$out/x11_copies_after_kill.png"
        stop
      fi
    else
      fail "Delete Tag(s) wrote no file"
    fi
  else
    fail "no question for Delete Tag(s)"
  fi
  [[ $pid -gt 0 ]] && stop
fi

[[ $failures -eq 0 ]] && echo "x11 copies: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
