#!/usr/bin/env bash
# The Stop figure of the scan: how long after a click on the progress window's Stop the loader
# threads are gone and the program is idle with its list built, on the real program under a
# virtual X display (tests/app/x11_scan_stop.sh, 100,000 files, all cores loading). A speed
# goal, so a benchmark: the X11 check itself fails only a scan that does not stop.
#   bench/bench_scan_stop.sh [TAGVANE_BINARY]   (default build/release/app/tagvane)
# TAGVANE_BENCH_REPEAT runs (5 by default); prints each run's two figures, then their medians
# against the goals last. There is no peer: no other program stops this scan.
set -uo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/release/app/tagvane}
repeat=${TAGVANE_BENCH_REPEAT:-5}
goal_gone=0.5
goal_idle=5
[[ -x $binary ]] || { echo "no program at $binary (cmake --build build/release)" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
gone=()
idle=()
for run in $(seq 1 "$repeat"); do
  log=$out/run$run.log
  tools/xvfb.sh 1280x1024x24 env QT_QPA_PLATFORM=xcb tests/app/x11_scan_stop.sh "$binary" "$out/shots" >"$log" 2>&1
  g=$(sed -n 's/.* loaders, gone \([0-9.]*\) s after Stop.*/\1/p' "$log" | head -1)
  i=$(sed -n 's/.*idle, the list of the loaded rows built, \([0-9.]*\) s after Stop.*/\1/p' "$log" | head -1)
  if [[ -z $g || -z $i ]]; then
    echo "run $run: no figure, the check's output:"
    sed 's/^/  /' "$log"
    exit 1
  fi
  printf 'run %d: loaders gone %.3f s, idle with the list built %.3f s after Stop\n' "$run" "$g" "$i"
  gone+=("$g")
  idle+=("$i")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
mg=$(median "${gone[@]}")
mi=$(median "${idle[@]}")
met() { (($(echo "$1 <= $2" | bc))) && echo "met" || echo "not met"; }
printf 'median of %d: loaders gone %.3f s after Stop (goal %s s: %s); idle with the list built %.3f s (goal %s s: %s)\n' \
  "$repeat" "$mg" "$goal_gone" "$(met "$mg" $goal_gone)" "$mi" "$goal_idle" "$(met "$mi" $goal_idle)"
