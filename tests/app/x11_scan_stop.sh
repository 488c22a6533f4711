#!/usr/bin/env bash
# A large folder listed by the real program under an X display (run it under xvfb-run), and
# the user's Stop on the progress window while the files load on every core:
#   - the progress window shows and its gauge moves (two looks at it differ), and loader
#     threads run;
#   - a click on its Stop ends the scan: the loader threads (named "scan loader") go, the
#     program is idle again with the list built of the rows loaded (how long after Stop each
#     came is printed; hang guards of 30 s and 60 s of the program's idle time fail only
#     a scan that does not stop: the speed goal is bench/bench_scan_stop.sh's), and the track
#     list holds fewer rows than the folder files;
#   - the track list is consistent: tools/sqlrun reads it, its rows are the first files of
#     the scan's order, one each, and every row's title and artist are what mutagen reads.
# The folder is 100,000 hard links to 40 files tagged by mutagen (MP3, FLAC, Ogg, WMA).
#   x11_scan_stop.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 scan stop"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

count=100000
seeds=40
corpus=$HOME/Large
sqlrun=$(realpath "$(dirname "$binary")/../tools/sqlrun/sqlrun")
make_corpus=$(realpath "$here/../../bench/bench_tagread_corpus.py")
if ! /usr/bin/python3 "$make_corpus" "$scratch/seeds" $seeds mp3,flac,ogg,wma >"$scratch/seeds.log" 2>&1; then
  fail "no seed files: $(tail -3 "$scratch/seeds.log")"
  exit 1
fi
# File i links seed i % 40: the kinds follow one another as in the seeds.
/usr/bin/python3 - "$scratch/seeds" "$corpus" $count $seeds <<'EOF' || { fail "no corpus"; exit 1; }
import os, sys
seeds, corpus, count, n = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
kinds = ["mp3", "flac", "ogg", "wma"]
os.makedirs(corpus)
for i in range(count):
    kind = kinds[i % 4]
    os.link(os.path.join(seeds, "%05d.%s" % (i % n, kind)), os.path.join(corpus, "t%06d.%s" % (i, kind)))
EOF

# cpu_ticks: the program's user and system clock ticks so far.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0; }
# waited WHAT SECONDS: prints how long after Stop WHAT came (bench/bench_scan_stop.sh reads it).
waited() { echo "$X11_NAME: $1 $2 s after Stop"; }
# loaders: how many of the program's threads are the scan's loaders.
loaders() { grep -lx 'scan loader' /proc/"$pid"/task/*/comm 2>/dev/null | wc -l; }

if start; then stop; fi
sed -i "s|^LastFolder=.*|LastFolder=$corpus\r|; s|^Mask_Structure=.*|Mask_Structure=<Files>\r|; s|^Scan_Thread=.*|Scan_Thread=0\r|" \
  "$app/qor.ini"
if start; then
  # The start moves the folder tree to the last folder behind its first paint, busy for as long
  # as reading that folder's 100,000 entries takes: an F5 pressed meanwhile is not a scan.
  # The window at rest is not enough; the program must be idle before the key.
  pause_idle 2
  list_f5
  # The progress window ("Norlith Tagvane", the main window's caption has a version after it).
  progress=""
  clock=()
  idle_start clock
  until idle_over clock 60; do
    find_named '^Norlith Tagvane$' && progress=${found%%$'\n'*} && break
    nap 0.05
  done
  if [[ -z "$progress" ]]; then
    fail "no progress window within 60 s idle of F5"
  else
    # Its gauge moves: a later look at the window differs from the first (by their hashes).
    moved=0 first=""
    idle_start clock
    until idle_over clock 10; do
      look "$progress" && first=$look_hash && break
      nap 0.05
    done
    idle_start clock
    until [[ -z $first ]] || idle_over clock 30; do
      nap 0.1
      if look "$progress" && [[ $look_hash != "$first" ]]; then
        moved=1
        break
      fi
    done
    import -window "$progress" "$out/x11_scan_stop_progress.png" 2>/dev/null
    [[ $moved -eq 1 ]] || fail "the progress window did not change in 30 s idle"
    # The loaders start once the walk has found the first files: on a loaded machine the
    # gauge can move for a while before (the scan then stopped with no row loaded).
    loading() { (($(loaders) > 0)); }
    wait_until 60 loading || fail "no loader threads within 60 s idle of the progress window's move"
    # Stop: the word under the picture's Stop sign (left 226, top 40, 72 × 42).
    eval "$(xdotool getwindowgeometry --shell "$progress")"
    running=$(loaders)
    xdotool mousemove --window "$progress" 262 70 click 1
    clicked=$(date +%s.%N)
    # The scan's end: its loader threads gone (polled every hundredth of a second). They go
    # within a fraction of a second on an idle machine; only a scan that runs on after Stop
    # is a fault here, so the guard is far beyond what a busy machine adds.
    # The guard counts the program's idle time (program_wait.sh), read every twentieth poll.
    ended="" polls=0
    idle_start clock
    while ((++polls % 20 != 0)) || ! idle_over clock 30; do
      if (($(loaders) == 0)); then
        ended=$(date +%s.%N)
        break
      fi
      sleep 0.01
    done
    if [[ -z "$ended" ]]; then
      fail "the loaders still ran after Stop (the guard: 30 s idle, 300 s in all)"
    else
      waited "$running loaders, gone" "$(echo "$ended - $clicked" | bc)"
    fi
    # Idle: no more than two ticks of CPU in each of three tenths of a second in a row.
    quiet=0 last=$(cpu_ticks) idle=""
    idle_start clock
    until idle_over clock 60; do
      sleep 0.1
      now=$(cpu_ticks)
      if ((now - last <= 2)); then quiet=$((quiet + 1)); else quiet=0; fi
      last=$now
      if ((quiet == 3)); then
        idle=$(date +%s.%N)
        break
      fi
    done
    if [[ -z "$idle" ]]; then
      fail "the program was still busy after Stop (the guard: 60 s idle, 600 s in all)"
    else
      # The three quiet tenths are not part of the wait.
      waited "idle, the list of the loaded rows built," "$(echo "$idle - $clicked - 0.3" | bc)"
    fi
    import -window root "$out/x11_scan_stop.png"
  fi
  stop
  # The track list: read back by sqlrun, the first files of the scan, each read as mutagen does.
  result=$(
    "$sqlrun" "$app/Tracklist/Default.lst" - <<<"SELECT ID, aFullFileName, aTitle, aArtist FROM qorTRACK ORDER BY ID" |
      /usr/bin/python3 -c '
import csv, os, sys
from mutagen import File
seeds, count, n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
kinds = ["mp3", "flac", "ogg", "wma"]
rows = [r for r in csv.reader(sys.stdin)][1:]
rows = [r for r in rows if r]
problems = []
if not rows:
    problems.append("no rows in the track list")
if len(rows) >= count:
    problems.append("all %d files were loaded: Stop did not end the scan" % len(rows))
def first(tags, *keys):
    for k in keys:
        if tags is not None and k in tags:
            v = tags[k]
            if hasattr(v, "text"):
                return str(v.text[0])
            v = v[0] if isinstance(v, list) else v
            return str(getattr(v, "value", v))
    return ""
want = {}
for s in range(n):
    f = File(os.path.join(seeds, "%05d.%s" % (s, kinds[s % 4])))
    want[s] = (first(f.tags, "TIT2", "title", "TITLE", "Title"), first(f.tags, "TPE1", "artist", "ARTIST", "Author"))
for i, r in enumerate(rows):
    name = "t%06d.%s" % (i, kinds[i % 4])
    if os.path.basename(r[1]) != name:
        problems.append("row %d is %s, not %s (the scan order)" % (i + 1, r[1], name))
        break
    if (r[2], r[3]) != want[i % n]:
        problems.append("row %d (%s): %s against mutagen %s" % (i + 1, name, (r[2], r[3]), want[i % n]))
        break
print("\n".join(problems) if problems else "ok %d" % len(rows))
' "$scratch/seeds" $count $seeds 2>&1
  )
  case $result in
    ok*) echo "$X11_NAME: track list $result rows of $count, consistent" ;;
    *) fail "track list: $result" ;;
  esac
fi

[[ $failures -eq 0 ]] && echo "$X11_NAME: ok" || exit 1
