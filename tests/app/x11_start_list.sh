#!/usr/bin/env bash
# A start on a stored track list, and a second program started beside the first, under an X
# display (run it under tools/xvfb.sh):
#   - the start paints its window (more than a few colours on the screen, not the one colour
#     of a window never drawn) and shows the progress window or, once done, the list: the
#     status bar counts the stored rows (read by tesseract);
#   - a second program started while the first runs shows the same rows without copying the
#     list file: every list file of the data folder is the default list's file (one inode)
#     and the folder's disk use grows by less than half the list's size;
#   - both close at Alt+F4, the second one's list name goes with it, and the default list is
#     the file it was with the rows it had (tools/sqlrun).
# The folder is 3,000 hard links to 40 files tagged by mutagen (MP3, FLAC, Ogg, WMA).
# bench/bench_startlist_x11.sh times the same start at 40,000 and 120,000 files.
#   x11_start_list.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 start list"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

count=3000
seeds=40
corpus=$HOME/Stored
lists=$app/Tracklist
make_corpus=$(realpath "$here/../../bench/bench_tagread_corpus.py")
if ! /usr/bin/python3 "$make_corpus" "$scratch/seeds" $seeds mp3,flac,ogg,wma >"$scratch/seeds.log" 2>&1; then
  fail "no seed files: $(tail -3 "$scratch/seeds.log")"
  exit 1
fi
/usr/bin/python3 - "$scratch/seeds" "$corpus" $count <<'EOF' || { fail "no corpus"; exit 1; }
import os, sys
seeds, corpus, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
names = sorted(n for n in os.listdir(seeds) if not n.startswith("."))
os.makedirs(corpus)
for i in range(count):
    name = names[i % len(names)]
    os.link(os.path.join(seeds, name), os.path.join(corpus, "%05d%s" % (i, os.path.splitext(name)[1])))
EOF

# colours WID: how many distinct pixel values the window shows (0 when it cannot be read); a
# window mapped and never painted is one colour.
colours() {
  xwd -silent -id "$1" 2>/dev/null | /usr/bin/python3 -c '
import struct, sys
d = sys.stdin.buffer.read()
if len(d) < 100: print(0); sys.exit()
header, ncolours = struct.unpack(">I", d[0:4])[0], struct.unpack(">I", d[76:80])[0]
px = d[header + 12 * ncolours:]
print(len(set(px[i:i + 4] for i in range(0, len(px) - 3, 4 * 31))))'
}
painted() { (($(colours "$1") > 8)); }
# of_pid PID REGEX: the first visible window of the program PID whose caption matches.
of_pid() { xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -1; }
# shows_work PID WID: the window WID of the program PID is painted, and so is its progress
# window, or the list counts the stored rows (sets saw_progress when the progress showed).
saw_progress=0
shows_work() {
  local progress
  painted "$2" || return 1
  progress=$(of_pid "$1" '^Norlith Tagvane$')
  if [[ -n $progress ]] && painted "$progress"; then
    saw_progress=1
    import -window "$progress" "$out/x11_start_list_progress.png" 2>/dev/null
    return 0
  fi
  local keep=$wid
  wid=$2
  list_counts $count
  local shown=$?
  wid=$keep
  return $shown
}
# The list files of the data folder: "NAME INODE" each, and the folder's disk use in KiB.
list_files() { find "$lists" -maxdepth 1 -name '*.lst' -printf '%f %i\n' | sort; }
disk_use() { du -sk "$lists" | cut -f1; }
# one_file: every list file is the default list's file.
one_file() {
  local ino
  ino=$(stat -c %i "$lists/Default.lst") || return 1
  ! find "$lists" -maxdepth 1 -name '*.lst' ! -inum "$ino" | grep -q .
}

start_on "$corpus" || exit 1
stop
rows=$(list_rows)
[[ $rows == "$count" ]] || fail "the stored list holds $rows rows, not $count"
stored=$(stat -c %i "$lists/Default.lst")
size_k=$(($(stat -c %s "$lists/Default.lst") / 1024))

# ---- The start: painted, with its progress or its list.
"$app/tagvane" >"$scratch/out.log" 2>&1 &
pid=$!
wid=""
clock=()
idle_start clock
while [[ -z $wid ]] && kill -0 "$pid" 2>/dev/null && ! idle_over clock 60; do
  wid=$(of_pid "$pid" '^Norlith Tagvane 2 $')
  [[ -n $wid ]] || sleep 0.05
done
if [[ -z $wid ]]; then
  fail "no main window: $(cat "$scratch/out.log")"
  exit 1
fi
wait_until 60 shows_work "$pid" "$wid" || fail "the window was not painted with its progress or its list"
wait_until 60 list_counts $count || fail "the start does not list the $count stored rows: '$(status_selection)'"
echo "$X11_NAME: the start's progress window was $( ((saw_progress)) || echo "not ")seen before the list"
rest "$wid"
import -window "$wid" "$out/x11_start_list_first.png"

# ---- A second program beside it: the same rows, no copy of the list.
before=$(list_files)
use_before=$(disk_use)
"$app/tagvane" >"$scratch/out2.log" 2>&1 &
pid2=$!
watch_pids+=("$pid2")
trap '[[ $pid2 -gt 0 ]] && kill -0 "$pid2" 2>/dev/null && kill "$pid2"; cleanup' EXIT
wid2=""
idle_start clock
while [[ -z $wid2 ]] && kill -0 "$pid2" 2>/dev/null && ! idle_over clock 60; do
  wid2=$(of_pid "$pid2" '^Norlith Tagvane 2 $')
  [[ -n $wid2 ]] || sleep 0.05
done
if [[ -n $wid2 ]]; then
  # Beside the first window rather than over it, so that a click on either reaches it.
  xdotool windowmove --sync "$wid2" 600 300 2>/dev/null || xdotool windowmove "$wid2" 600 300
  wait_until 60 shows_work "$pid2" "$wid2" || fail "the second window was not painted with its progress or its list"
  first=$wid
  wid=$wid2
  wait_until 60 list_counts $count || fail "the second window does not list the $count rows: '$(status_selection)'"
  rest "$wid2"
  import -window "$wid2" "$out/x11_start_list_second.png"
  one_file || fail "the second program copied the list: $(list_files | tr '\n' ' ') (before: $(echo $before))"
  use=$(disk_use)
  ((use - use_before < size_k / 2)) || fail "the list folder grew from $use_before to $use KiB (the list is $size_k KiB)"
  [[ "$(list_files | wc -l)" == 2 ]] || fail "the second program reads no list of its own: $(list_files | tr '\n' ' ')"
  # Alt+F4 on the second window: it ends, and the name it read the list by goes.
  pid_first=$pid
  pid=$pid2
  stop
  pid2=0
  pid=$pid_first
  wid=$first
  [[ "$(list_files)" == "$before" ]] || fail "after the second program: $(list_files | tr '\n' ' ') (before: $(echo $before))"
else
  fail "no second window: $(cat "$scratch/out2.log")"
fi
stop
[[ "$(stat -c %i "$lists/Default.lst")" == "$stored" ]] || fail "the default list is another file after both closed"
rows=$(list_rows)
[[ $rows == "$count" ]] || fail "after both closed the list holds $rows rows, not $count"

[[ $failures -eq 0 ]] && echo "$X11_NAME: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
