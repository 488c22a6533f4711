#!/usr/bin/env bash
# Runs a command on a virtual X display of its own:
#   tools/xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND ARGS...
# Xvfb picks a free display number itself (-displayfd), so that checks started side by side
# never race for one as `xvfb-run -a` does (two of them can take the same number, and one
# then fails with "Authorization required"); only clients holding this run's cookie may
# connect. Exits with the command's status; the Xvfb started here goes at exit.
set -uo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: tools/xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND ARGS..." >&2
  exit 2
fi
screen=$1
shift
dir=$(mktemp -d)
xvfb_pid=0
finish() {
  # Only the server this script started.
  if [[ $xvfb_pid -gt 0 ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap finish EXIT

export XAUTHORITY=$dir/auth
cookie=$(mcookie)
# The server loads every cookie of its -auth file whatever display the entry names; the
# clients look theirs up by the number, added once the server has said which.
xauth -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null
# -noreset: by default the server resets when its last client leaves, and a client that
# connects during the reset is refused ("could not connect to display"): a check that ended
# one program and started the next lost the second start about once in 40 such turns.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -auth "$XAUTHORITY" 3>"$dir/display" \
  >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
number=""
for _ in $(seq 1 600); do
  # The number and a newline, once the server takes connections.
  [[ $(cat "$dir/display") == *[0-9] && $(wc -l <"$dir/display") -ge 1 ]] && number=$(head -1 "$dir/display") && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [[ -z $number ]]; then
  echo "tools/xvfb.sh: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
xauth -f "$XAUTHORITY" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null
# The checks' hang guards count the server's work as the program's (tests/app/program_wait.sh).
DISPLAY=:$number TAGVANE_XVFB_PID=$xvfb_pid "$@"
status=$?
exit $status
