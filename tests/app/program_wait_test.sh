#!/usr/bin/env bash
# The X11 checks' hang guard (program_wait.sh) against processes started here in the program's
# place, one line per case:
#   - asleep: a wait for what never comes gives up within twice its idle guard;
#   - working: a process that computes for 5 s and then makes a file: a wait of a 2 s idle
#     guard sees the file (the guard grows while the process works);
#   - worked: the same process, a wait for what never comes: it gives up once the process has
#     rested for the guard, after its work and within twice the guard of it;
#   - spinning: a process that never rests: the wait gives up at its ceiling, ten times the guard.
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

#      name     work guard condition  result lowest highest (seconds of wall, from the start)
cases=(
  "asleep   0  3 never     1 3  6"
  "working  5  2 done_made 0 4  30"
  "worked   5  2 never     1 6  30"
  "spinning 60 1 never     1 10 20"
)
for line in "${cases[@]}"; do
  read -r name work secs condition result lowest highest <<<"$line"
  start_worker "$work"
  t0=$(now_ms)
  status=0
  wait_until "$secs" "$condition" || status=1
  took=$(($(now_ms) - t0))
  # The worked case: the wait must outlast the work (the file is made as it ends), and end
  # within twice the guard of it: the worker is idle from then on.
  if [[ $name == worked ]]; then
    if done_made; then
      rested=$(($(now_ms) - $(stat -c %.3Y "$scratch/done" | tr -d .)))
      ((rested <= 2 * secs * 1000)) || fail "$name: gave up $rested ms after the worker fell idle"
    else
      fail "$name: gave up after $took ms, while the worker still worked"
    fi
  fi
  stop_worker
  ((status == result)) || fail "$name: the wait returned $status, not $result (after $took ms)"
  ((took >= lowest * 1000 && took <= highest * 1000)) ||
    fail "$name: the wait took $took ms, not between $lowest and $highest s"
  echo "$name: status $status after $took ms"
done
[[ $failures -eq 0 ]] && echo "program wait: ok"
[[ $failures -eq 0 ]]
