#!/usr/bin/env bash
# The start of the real program on a stored track list, as a user sees it, under Xvfb (run it
# through tools/xvfb.sh): the time from exec to the first painted main window beside a painted
# progress window (or the list already shown), for each corpus folder given, and the same for a
# second program started while the first still runs (the list it shares must not be copied).
#
#   tools/xvfb.sh 1280x1024x24 bench/bench_startlist_x11.sh TAGVANE_BINARY FOLDER...
#
# Each folder (made by bench_tagread_corpus.py, e.g. 40,000 and 120,000 files) is listed once
# by a start on it (the scan writes the stored list), then started REPEAT times (3) after an
# untimed start; the median is printed per folder, the ratio of the largest to the smallest
# last. TAGVANE_BENCH_LISTS=DIR keeps each folder's stored list (and the settings naming it)
# in DIR and starts from it the next time, without a scan. "Painted" is read from the screen: a window whose pixels hold more than a few colours
# (an unpainted X window is one colour); polled every 20 ms, so a figure is good to about 50 ms.
set -uo pipefail
binary=$(realpath "$1")
shift
repeat=${TAGVANE_BENCH_REPEAT:-3}
scratch=$(mktemp -d /tmp/bench_startlist_x11.XXXXXX)
pid=0
pid2=0
finish() {
  # Only the programs this script started.
  for p in "$pid" "$pid2"; do
    if ((p > 0)) && kill -0 "$p" 2>/dev/null; then kill "$p"; wait "$p" 2>/dev/null; fi
  done
  rm -rf "$scratch"
}
trap finish EXIT
app=$scratch/app
mkdir -p "$app" "$scratch/home"
cp "$binary" "$app/"
for script in track_cfg.sql qor_database.sql tagvane-help.html; do cp "$(dirname "$binary")/$script" "$app/"; done
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share
export QT_QPA_PLATFORM=xcb

now_ms() { local t=${EPOCHREALTIME//[.,]/}; echo $((t / 1000)); }
# colours WID: how many distinct pixel values the window shows (0 when it cannot be read).
colours() {
  xwd -silent -id "$1" 2>/dev/null | /usr/bin/python3 -c '
import struct, sys
d = sys.stdin.buffer.read()
if len(d) < 100: print(0); sys.exit()
header, ncolours = struct.unpack(">I", d[0:4])[0], struct.unpack(">I", d[76:80])[0]
px = d[header + 12 * ncolours:]
print(len(set(px[i:i + 4] for i in range(0, len(px) - 3, 4 * 97))))'
}
painted() { (($(colours "$1") > 8)); }
visible() { xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -1; }
# first_paint PID T0: milliseconds from T0 to the main window painted with a painted progress
# window beside it (two minutes at most); prints the time.
first_paint() {
  local p=$1 t0=$2 main progress
  while kill -0 "$p" 2>/dev/null && (($(now_ms) - t0 < 120000)); do
    main=$(visible "$p" '^Norlith Tagvane 2 $')
    if [[ -n $main ]] && painted "$main"; then
      progress=$(visible "$p" '^Norlith Tagvane$')
      if [[ -n $progress ]] && painted "$progress"; then break; fi
    fi
    sleep 0.02
  done
  echo $(($(now_ms) - t0))
}
# settled PID: until the program has used no CPU for a second.
cpu() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }
settle() {
  local a b
  a=$(cpu "$1")
  while sleep 1; b=$(cpu "$1"); [[ $a != "$b" ]]; do a=$b; done
}
# close PID: Alt+F4 on its main window, as a user closes it; the program must end by itself
# (it is ended after a minute).
close() {
  local p=$1 w
  w=$(visible "$p" '^Norlith Tagvane 2 $')
  if [[ -n $w ]]; then
    xdotool windowfocus --sync "$w" 2>/dev/null
    xdotool mousemove --window "$w" 300 300 click 1 key --clearmodifiers alt+F4
  fi
  for _ in $(seq 1 600); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$p" 2>/dev/null; then
    echo "  program $p did not end at Alt+F4 (window ${w:-none})" >&2
    kill "$p"
  fi
  wait "$p" 2>/dev/null
}
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

declare -A first second files
folders=()
for folder in "$@"; do
  folder=$(realpath "$folder")
  folders+=("$folder")
  n=$(find "$folder" -maxdepth 1 -type f ! -name '.*' | wc -l)
  rm -rf "$app/Tracklist" "$app/Setup" "$app/qor.ini" "$scratch/home"
  mkdir -p "$scratch/home"
  kept=${TAGVANE_BENCH_LISTS:+$TAGVANE_BENCH_LISTS/$(basename "$folder")}
  if [[ -n $kept && -f $kept/Tracklist/Default.lst ]]; then
    cp -r "$kept/Tracklist" "$kept/Setup" "$kept/qor.ini" "$app/"
  else
    # The stored list: a start on the folder, left to finish its scan, closed.
    "$app/tagvane" "$folder" >"$scratch/scan.log" 2>&1 &
    pid=$!
    first_paint "$pid" "$(now_ms)" >/dev/null
    settle "$pid"
    close "$pid"
    pid=0
    if [[ -n $kept ]]; then
      mkdir -p "$kept"
      cp -r "$app/Tracklist" "$app/Setup" "$app/qor.ini" "$kept/"
    fi
  fi
  echo "$n files: list $(stat -c %s "$app/Tracklist/Default.lst") bytes" >&2
  runs=() runs2=()
  for i in $(seq 0 "$repeat"); do
    t0=$(now_ms)
    "$app/tagvane" >"$scratch/start.log" 2>&1 &
    pid=$!
    ms=$(first_paint "$pid" "$t0")
    settle "$pid"
    # A second program beside the first: it shares the stored list.
    before=$(ls "$app/Tracklist" | sort | tr '\n' ' ')
    t0=$(now_ms)
    "$app/tagvane" >"$scratch/second.log" 2>&1 &
    pid2=$!
    ms2=$(first_paint "$pid2" "$t0")
    # Beside the first window, so that a click to close either reaches it.
    w2=$(visible "$pid2" '^Norlith Tagvane 2 $')
    [[ -n $w2 ]] && xdotool windowmove --sync "$w2" 600 300 2>/dev/null
    settle "$pid2"
    after=$(ls "$app/Tracklist" | sort | tr '\n' ' ')
    close "$pid2"
    pid2=0
    close "$pid"
    pid=0
    echo "  start $i: first window painted with its progress after $ms ms; a second program's after $ms2 ms;" \
      "list folder before the second: $before; with it: $after" >&2
    ((i > 0)) && runs+=("$ms") && runs2+=("$ms2")
  done
  first[$folder]=$(printf '%s\n' "${runs[@]}" | median)
  second[$folder]=$(printf '%s\n' "${runs2[@]}" | median)
  files[$folder]=$n
done
echo
echo "From exec to the first painted window with its progress, median of $repeat (ms):"
for folder in "${folders[@]}"; do
  printf '  %8s files: first program %6s, a second beside it %6s\n' "${files[$folder]}" "${first[$folder]}" "${second[$folder]}"
done
if ((${#folders[@]} > 1)); then
  small=${first[${folders[0]}]} big=${first[${folders[-1]}]}
  awk -v a="$big" -v b="$small" 'BEGIN {printf "\nRatio: largest / smallest list %.2f (goal: the largest within 1000 ms)\n", a / b}'
fi
