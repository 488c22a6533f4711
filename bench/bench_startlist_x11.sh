#!/usr/bin/env bash
# The start of the real program on a stored track list, as a user sees it, under Xvfb (run it
# through tools/xvfb.sh): the time from exec to the first painted main window beside a painted
# progress window over it, for each corpus folder given, and the same for a
# second program started while the first still runs (the list it shares must not be copied).
#
#   tools/xvfb.sh 1280x1024x24 bench/bench_startlist_x11.sh TAGVANE_BINARY FOLDER...
#
# Each folder (made by bench_tagread_corpus.py, e.g. 40,000 and 120,000 files) is listed once
# by a start on it (the scan writes the stored list), then started REPEAT times (3) after an
# untimed start; the median is printed per folder, the ratio of the largest to the smallest
# last. TAGVANE_BENCH_SECOND=0 leaves the second program out. TAGVANE_BENCH_LISTS=DIR keeps
# each folder's stored list (and the settings naming it) in DIR and starts from it the next
# time, without a scan.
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
# first_paint PID T0 BEFORE: milliseconds from T0 (now_ms) to the main window of PID painted
# with its progress window painted over it; two minutes at most. Read from the screen (xwd of
# the root, every 20 ms and the time a shot takes): a window never drawn shows what lay under
# it, which BEFORE holds (a shot taken before the exec; on a loaded machine the window can be
# mapped before the watcher's first shot, and without it would never count as painted).
# A list so small that its progress window shows for less than a shot is not timed (the two
# minutes are printed): the bench is for lists that take seconds.
first_paint() {
  /usr/bin/python3 - "$1" "$2" "$3" <<'PYEOF'
import struct, subprocess, sys, time
pid, t0, before_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
# The program this script started ($!); read from /proc, never signalled.
if int(pid) <= 0:
    sys.exit("no program to watch")
def alive():
    try:
        with open(f"/proc/{int(pid)}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False
def now_ms():
    return int(time.time() * 1000)
def run(*args):
    try:
        return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10).stdout
    except subprocess.TimeoutExpired:
        return b""
def window(name):
    out = run("xdotool", "search", "--all", "--onlyvisible", "--pid", pid, "--name", name).split()
    return out[0].decode() if out else None
def geometry(wid):
    g = {}
    for line in run("xwininfo", "-id", wid).decode(errors="replace").splitlines():
        k, _, v = line.strip().partition(":")
        g[k] = v.strip()
    try:
        return tuple(int(g[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    except (KeyError, ValueError):
        return None
def screen(d=None):
    if d is None:
        d = run("xwd", "-silent", "-root")
    if len(d) < 100:
        return None
    f = struct.unpack(">25I", d[:100])
    header, bpl, ncolours = f[0], f[12], f[19]
    return d[header + 12 * ncolours:], bpl
def part(shot, g):
    pixels, bpl = shot
    x, y, w, h = g
    x, y = max(x, 0), max(y, 0)
    return b"".join(pixels[(y + r) * bpl + 4 * x:(y + r) * bpl + 4 * (x + w)] for r in range(0, h, 3))
def colours(data):
    return len(set(data[i:i + 4] for i in range(0, len(data) - 3, 4 * 13)))
# A window is painted when its part of the screen differs from what the screen showed there
# before it was mapped, and holds more than a few colours.
def painted(wid, shot, before):
    g = geometry(wid)
    if not g or not before:
        return False
    seen = part(shot, g)
    return seen != part(before, g) and colours(seen) > 8
try:
    with open(before_file, "rb") as f:
        before_main = before_progress = screen(f.read())
except OSError:
    before_main = before_progress = None
main_done = False
while now_ms() - t0 < 120000:
    if not alive():
        break
    shot = screen()
    if not shot:
        continue
    main = window("^Norlith Tagvane 2 $")
    progress = window("^Norlith Tagvane$")
    if main and not main_done:
        main_done = painted(main, shot, before_main)
    if progress and main_done and painted(progress, shot, before_progress):
        break
    if not main:
        before_main = shot
    if not progress:
        before_progress = shot
    time.sleep(0.02)
print(now_ms() - t0)
PYEOF
}
visible() { xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -1; }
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
    xwd -silent -root >"$scratch/before.xwd"
    "$app/tagvane" "$folder" >"$scratch/scan.log" 2>&1 &
    pid=$!
    first_paint "$pid" "$(now_ms)" "$scratch/before.xwd" >/dev/null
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
    xwd -silent -root >"$scratch/before.xwd"
    t0=$(now_ms)
    "$app/tagvane" >"$scratch/start.log" 2>&1 &
    pid=$!
    ms=$(first_paint "$pid" "$t0" "$scratch/before.xwd")
    settle "$pid"
    ms2=-
    before=$(ls "$app/Tracklist" | sort | tr '\n' ' ')
    after=$before
    if [[ ${TAGVANE_BENCH_SECOND:-1} != 0 ]]; then
    # A second program beside the first: it shares the stored list.
    xwd -silent -root >"$scratch/before.xwd"
    t0=$(now_ms)
    "$app/tagvane" >"$scratch/second.log" 2>&1 &
    pid2=$!
    ms2=$(first_paint "$pid2" "$t0" "$scratch/before.xwd")
    # Beside the first window, so that a click to close either reaches it.
    w2=$(visible "$pid2" '^Norlith Tagvane 2 $')
    [[ -n $w2 ]] && xdotool windowmove --sync "$w2" 600 300 2>/dev/null
    settle "$pid2"
    after=$(ls "$app/Tracklist" | sort | tr '\n' ' ')
    close "$pid2"
    pid2=0
    fi
    close "$pid"
    pid=0
    echo "  start $i: first window painted with its progress after $ms ms; a second program's after $ms2 ms;" \
      "list folder before the second: $before; with it: $after" >&2
    if ((i > 0)); then runs+=("$ms"); runs2+=("$ms2"); fi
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
