# The hang guards of the X11 checks, sourced by x11_program.sh (and by program_wait_test.sh,
# which tests them). A guard counts only the seconds in which nothing the awaited state hangs
# on moved: the program the script started ($pid), the window manager it started ($wm), the
# check's X server (TAGVANE_XVFB_PID, set by tools/xvfb.sh) and any process in watch_pids,
# each with all its threads. A moment in which one of them ran on a core, waited for a core
# (the machine is busy: its run queue delay, /proc/PID/task/*/schedstat) or waited on the disk
# (state D) is no idle moment, and the guard grows by it. So a wait for a state that never
# comes fails soon after the program falls idle, whatever the machine's pace, and a busy
# machine only stretches the wait while the program still works. A program that never rests
# (a loop, a timer that keeps it busy) is caught by the ceiling: ten times the guard of wall.
pid=${pid:-0}
wm=${wm:-0}
watch_pids=()

# busy_now: sets busy_ms to the milliseconds the watched processes have run or waited for a
# core so far (every thread), and busy_io to 1 when one of their threads waits on the disk.
busy_ms=0
busy_io=0
busy_now() {
  local p f ns=0 run wait line
  busy_io=0
  for p in "$pid" "$wm" "${TAGVANE_XVFB_PID:-0}" "${watch_pids[@]}"; do
    ((p > 0)) || continue
    # Bash's own reads: a poll starts no process. A thread that ends between the glob and
    # the read is skipped.
    for f in /proc/"$p"/task/*; do
      read -r run wait _ 2>/dev/null <"$f/schedstat" && ns=$((ns + run + wait))
      if read -r line 2>/dev/null <"$f/stat"; then
        line=${line##*) }
        [[ $line == D* ]] && busy_io=1
      fi
    done
  done
  busy_ms=$((ns / 1000000))
}
now_ms() { local t=${EPOCHREALTIME//[.,]/}; echo $((t / 1000)); }
# now_into VAR: the same into VAR, without a subshell.
now_into() {
  local -n _now=$1
  local _now_us=${EPOCHREALTIME//[.,]/}
  _now=$((_now_us / 1000))
}

# idle_start CLOCK: starts an idle clock in the array named CLOCK (the caller's own);
# idle_over CLOCK SECONDS [CAP_MS]: advances it and succeeds once SECONDS of idle, or ten
# times SECONDS of wall, have passed since its start. Each interval between two readings
# counts as idle less the time the watched processes worked in it (never below nothing, and
# never above CAP_MS when given); one with a thread on the disk counts as work. The kernel
# adds a thread's wait for a core to its counters only once the wait is over: a loaded
# machine reports a second of it at once, after readings that saw none. Work beyond an
# interval is carried into the next ones (up to a second), not lost: otherwise a program
# kept from a core counts as idle in the very moments it waits for one.
idle_start() {
  local -n _clock=$1
  busy_now
  local t
  now_into t
  _clock=("$t" "$busy_ms" 0 "$t" 0)
}
idle_over() {
  local -n _clock=$1
  local t interval work carry
  busy_now
  now_into t
  interval=$((t - _clock[0]))
  work=$((busy_ms - _clock[1] + ${_clock[4]:-0}))
  ((busy_io == 0)) || work=$interval
  ((work >= 0)) || work=0
  carry=0
  if ((work > interval)); then
    carry=$((work - interval > 1000 ? 1000 : work - interval))
    work=$interval
  fi
  local idle=$((interval - work))
  if (($# >= 3)) && ((idle > $3)); then idle=$3; fi
  _clock=("$t" "$busy_ms" $((_clock[2] + idle)) "${_clock[3]}" "$carry")
  ((_clock[2] >= $2 * 1000 || t - _clock[3] >= $2 * 10000))
}
# idle_seconds CLOCK: the idle seconds the clock has counted (for failure messages).
idle_seconds() {
  local -n _clock=$1
  echo $((_clock[2] / 1000))
}

# nap SECONDS: sleeps without starting a process (a read with a time-out on a pipe nobody
# writes): the polls below nap five times a second.
exec {nap_fd}<> <(:)
nap() { read -r -t "$1" -u "$nap_fd" _ 2>/dev/null || :; }

# guard SECONDS: the idle guard as printed in failure messages ("SECONDS idle").
guard() { echo "$1"; }
# wait_until SECONDS COMMAND...: runs COMMAND every fifth of a second until it succeeds, or
# fails once the watched processes have been idle for SECONDS without it (or ten times SECONDS
# of wall have passed). The checks wait for what the program does rather than sleep a fixed
# time before asserting it; SECONDS is a hang guard, about ten times what the step takes on
# an idle machine, and a busy machine stretches it only while the program still works.
wait_until() {
  local secs=$1 _wait_clock=()
  shift
  idle_start _wait_clock
  until "$@"; do
    # The look itself counts as idle for no longer than a nap: on a loaded machine a screen
    # shot and its compare take seconds in which the program was given no time to move.
    idle_over _wait_clock "$secs" 200 && return 1
    nap 0.2
    idle_over _wait_clock "$secs" && return 1
  done
  return 0
}
# pause_idle SECONDS: a pause that lasts SECONDS of the program's idle time, for a check that
# something does NOT happen: it grows while the program works, as what it waits out would.
pause_idle() { wait_until "$1" false || true; }
