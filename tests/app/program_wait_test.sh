#!/usr/bin/env bash
# The X11 checks' hang guard (program_wait.sh) against processes started here in the program's
# place, one line per case:
#   - asleep: a wait for what never comes gives up within twice its idle guard;
#   - working: a process that computes for 5 s and then makes a file: a wait of a 2 s idle
#     guard sees the file (the guard grows while the process works);
#   - worked: such a process (4 s), a wait for what never comes: it gives up once the process has
#     rested for the guard, after its work and within twice the guard of it;
#   - spinning: a process that never rests: the wait gives up at its ceiling, ten times the guard;
#   - slowlook: a look at the state that takes a second (a screen shot and its compare can, on
#     a loaded machine) and sees it at its fourth time, the process idle: the looks' own time
#     does not use up a 2 s guard.
# Needs no display.
#   program_wait_test.sh
set -uo pipefail
unset TAGVANE_XVFB_PID
here=$(dirname "$(realpath "$0")")
source "$here/program_wait.sh"
scratch=$(mktemp -d)
worker=0
cleanup() {
  # Only the worker this script started.
  if ((worker > 0)) && kill -0 "$worker" 2>/dev/null; then kill "$worker"; wait "$worker" 2>/dev/null; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "program wait: $*"; failures=$((failures + 1)); }

# start_worker WORK: a process that computes for WORK seconds of wall (every moment on a core
# or waiting for one), makes $scratch/done, then sleeps; sets worker and pid to it.
start_worker() {
  rm -f "$scratch/done"
  bash -c 'end=$((SECONDS + $1)); while ((SECONDS < end)); do :; done; : >"$2"; exec sleep 600' _ "$1" \
    "$scratch/done" &
  worker=$!
  pid=$worker
}
stop_worker() {
  if ((worker > 0)) && kill -0 "$worker" 2>/dev/null; then kill "$worker"; wait "$worker" 2>/dev/null; fi
  worker=0
  pid=0
}
done_made() { [[ -e $scratch/done ]]; }
never() { false; }
looks=0
slow_fourth_look() {
  nap 1
  looks=$((looks + 1))
  ((looks >= 4))
}

# A case: its name, the seconds the worker computes, the wait's idle guard, what it waits for,
# and the wait's status.
cases=(
  "asleep   0  5 never     1"
  "working  5  2 done_made 0"
  "worked   4  5 never     1"
  "spinning 60 1 never     1"
  "slowlook 0  2 slow_fourth_look 0"
)
for line in "${cases[@]}"; do
  read -r name work secs condition result <<<"$line"
  start_worker "$work"
  looks=0
  t0=$(now_ms)
  status=0
  wait_until "$secs" "$condition" || status=1
  t1=$(now_ms)
  took=$((t1 - t0))
  ((status == result)) || fail "$name: the wait returned $status, not $result (after $took ms)"
  if [[ $name == slowlook ]]; then
    ((took > 2 * secs * 1000)) || fail "$name: the state came within twice the guard: the case shows nothing"
  elif [[ $name == working ]]; then
    # It outlasted its idle guard: the worker's work grew it.
    ((took > secs * 1000)) || fail "$name: the file came within the idle guard: the case shows nothing"
  elif done_made; then
    # From the moment the worker fell idle (it made the file), the wait gives up within
    # twice its idle guard, and not before the guard less a twentieth: each reading takes
    # the threads' counters and the wall clock a moment apart, and a loaded machine makes
    # each of the wait's readings in the worker's seconds lend it a few milliseconds of idle
    # (4,974 ms of a 5 s guard once; a clock that took the work for idle gives up about a
    # second after the file).
    rested=$((t1 - $(stat -c %.3Y "$scratch/done" | tr -d .)))
    ((rested >= secs * 950 && rested <= 2 * secs * 1000)) ||
      fail "$name: gave up $rested ms after the worker fell idle, not between $secs and $((2 * secs)) s"
  else
    # Never idle: the ceiling, ten times the guard of wall.
    ((took >= 10 * secs * 1000 && took <= 20 * secs * 1000)) ||
      fail "$name: the wait took $took ms, not between $((10 * secs)) and $((20 * secs)) s"
  fi
  stop_worker
  echo "$name: status $status after $took ms"
done
[[ $failures -eq 0 ]] && echo "program wait: ok"
[[ $failures -eq 0 ]]
