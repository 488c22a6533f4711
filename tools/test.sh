#!/usr/bin/env bash
# Builds and runs the tests, in stages that all run even when an earlier one fails.
#
# tools/test.sh (the everyday check, minutes on a developer's machine):
#   format         every source laid out as .clang-format says
#   release build  the program as tools/run.sh builds it (gcc, optimised, unity batches),
#                  with the tests and the X11 checks; a gcc warning fails it as an error does
#   release suite  the whole suite in that build
#   x11            real windows against that build's program, each check on a virtual X
#                  display of its own, all side by side and beside the suite (the list:
#                  x11_checks below)
#
# tools/test.sh --full (what CI runs, within an hour on two cores with a cold compiler cache;
# everything above, and before the suite and the X11 checks):
#   asan build     clang under ASan + UBSan with unity batches: the test programs of the code
#                  that reads outside input (sanitizer_tests below) and every fuzzer, with what
#                  they link; a warning fails it as an error does
#   each alone     every source and every header through clang's front end on its own, with
#                  its warnings (tools/syntax_check.py): each includes what it uses, which
#                  unity batches would hide
#   asan suite     those test programs in the sanitizer build, each narrowed to its cases
#                  that read outside input where the line below names them
#   fuzz           every fuzzer, sharing TAGVANE_FUZZ_SECONDS (300) CPU seconds
#
# tools/test.sh --deep (by hand; hours on two cores): --full with the sanitizer build without
# unity batches (every source compiled alone, the benchmarks among them, build/asan-deep; each
# alone then checks only the headers), the whole suite in it, and every fuzzer for
# TAGVANE_FUZZ_SECONDS_EACH (20) seconds.
#
# Then prints each stage's result, wall and CPU seconds, the total CPU seconds, and last a line
# "N passed, N failed" counting the tests, the fuzzers, the X11 checks and every other stage as
# one check each. Exits non-zero when anything failed.
# Installs missing packages first.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

full=0
deep=0
case "${1:-}" in
  --full) full=1 ;;
  --deep) full=1 deep=1 ;;
  "") ;;
  *) echo "usage: tools/test.sh [--full|--deep]" >&2; exit 2 ;;
esac

tools/deps.sh || exit 1

jobs=$(nproc)
export TAGVANE_REQUIRE_TOOLS=1
export QT_QPA_PLATFORM=offscreen:configfile=$root/tests/data/offscreen_screen.json
# The machine's own desktop (its media players, its tray) stays out of the tests: the checks
# that need a session bus start one of their own.
unset DBUS_SESSION_BUS_ADDRESS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
summary=()
# What failed, by name, repeated after the summary: a CI log may keep only its last lines.
failures=()
stage_start=0
cpu_start=0

# cpu_of FILE: the CPU seconds (user + system) of the finished children that the output of
# `times` in FILE counts.
cpu_of() { tail -1 "$1" | tr -d 's' | tr 'm' ' ' | awk '{printf "%d", $1 * 60 + $2 + $3 * 60 + $4}'; }
# Sets cpu to the CPU seconds of every finished child process so far.
# `times` runs in this shell: a subshell would not see the children.
cpu=0
measure_cpu() {
  times >"$work/times"
  cpu=$(cpu_of "$work/times")
}
begin() {
  echo "== $1"
  stage_start=$SECONDS
  measure_cpu
  cpu_start=$cpu
}
# end <name> <passed> <failed> [note] [CPU seconds, when not this shell's since begin]
end() {
  measure_cpu
  stage_cpu=${5:-$((cpu - cpu_start))}
  passed=$((passed + $2))
  failed=$((failed + $3))
  summary+=("$(printf '%-14s pass %5d  fail %3d  %5d s wall  %6d s cpu  %s' \
    "$1" "$2" "$3" $((SECONDS - stage_start)) "$stage_cpu" "${4:-}")")
}
# check <name> <status> [note]: a stage that counts as one check.
check() {
  if [[ $2 -eq 0 ]]; then end "$1" 1 0 "${3:-}"; else end "$1" 0 1 "${3:-}"; fi
}

begin "format"
# One layout for the whole project (.clang-format); a file that differs from it fails the stage.
status=0
git ls-files '*.cpp' '*.h' | xargs clang-format --style=file --dry-run --Werror >"$work/format.log" 2>&1 || status=1
[[ $status -eq 0 ]] || { grep -o '^[^:]*:[0-9]*' "$work/format.log" | sort -u | head -20; }
check "format" $status "clang-format --dry-run"

# start_suite <stage> <build folder>: starts the whole suite of a build in the background, each
# test executable in a few shards (see cmake/Tagvane.cmake); finish_suite waits for it and
# counts it case by case.
# Further arguments go to ctest (-R or -E with a regular expression, say).
start_suite() {
  local dir=$2 costs
  suite_stage=$1
  suite_dir=$2
  echo "== $1"
  rm -rf "$dir/test-results"
  # The slowest shards start first, so that no long one starts last on few cores: ctest orders
  # by the costs it keeps of earlier runs, on a clean clone those of tools/test_costs.txt (a
  # copy of that file of a whole run, less the failed tests after its "---").
  costs=$dir/Testing/Temporary/CTestCostData.txt
  if [[ ! -s $costs ]]; then
    mkdir -p "$(dirname "$costs")"
    cp tools/test_costs.txt "$costs"
  fi
  suite_wall=$SECONDS
  # One test more than cores: the shards wait on fsync and on their children a seventh of the time.
  # Its CPU seconds are its own subshell's count: this shell counts a background child in
  # whatever stage runs when it is reaped (the release suite beside the X11 checks).
  (
    ctest --test-dir "$dir" "${@:3}" -j $((jobs + 1)) --output-on-failure
    status=$?
    times >"$work/$1.times"
    exit $status
  ) >"$work/$1.log" 2>&1 &
  suite_pid=$!
}
# finish_suite [note]: waits for the suite started last and counts it case by case.
finish_suite() {
  wait "$suite_pid"
  echo "== $suite_stage (results)"
  cat "$work/$suite_stage.log"
  while read -r name; do failures+=("$suite_stage: $name"); done < <(
    grep -oE '^\[  FAILED  \] [A-Za-z0-9_/]+\.[A-Za-z0-9_/.]+' "$work/$suite_stage.log" | sed 's/^\[  FAILED  \] //' | sort -u)
  while read -r name; do failures+=("$suite_stage: $name"); done < <(
    sed -n '/The following tests FAILED:/,$p' "$work/$suite_stage.log" | grep -oE '^\s*[0-9]+ - \S+ \(.*\)$' | sed 's/^ *//')
  read -r npass nfail nskip < <(python3 tools/test_count.py "$suite_dir/test-results" "$work/$suite_stage.log")
  stage_start=$suite_wall
  end "$suite_stage" "${npass:-0}" "${nfail:-1}" "${nskip:-0} skipped${1:+, $1}" "$(cpu_of "$work/$suite_stage.times")"
}

begin "release build"
# tools/run.sh's build, in its folder: the suite and the X11 checks test the program users
# run. Only the test code takes -O1 (TAGVANE_TEST_FLAGS), half the compiling of -O3; the
# libraries and the program are the same objects as tools/run.sh's.
status=0
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DTAGVANE_BENCH=OFF \
  -DTAGVANE_TEST_FLAGS=-O1 -DTAGVANE_TEST_SHARDS=4 >/dev/null || status=1
if [[ $status -eq 0 ]]; then
  # -k 0: whatever builds still gets tested; a test program that did not build fails below.
  ninja -C build/release -k 0 -j "$jobs" 2>&1 | tee "$work/release.log" || status=1
fi
warnings=$(grep -c 'warning:' "$work/release.log" 2>/dev/null || true)
[[ ${warnings:-0} -eq 0 ]] || status=1
check "release build" $status "${warnings:-0} warnings"

if [[ $full -eq 1 ]]; then
# The test programs the sanitizer build runs: the code that reads outside input (tags, the
# database, the web, RTF, pictures and GIF, expressions, settings, the shell's clipboard, drop
# and folder data). A line is a program, then a gtest filter when only those of its cases read
# outside input; the window and program tests run in the release build only, where the whole
# suite runs as in the everyday check. --deep runs them all.
sanitizer_tests=(
  "tests_tags"
  "tests_db_common"
  "tests_db_storage"
  "tests_db_engine"
  "tests_db_sql"
  "tests_platform_net"
  "tests_platform_web"
  "tests_regex"
  "tests_settings"
  "tests_hue HueIni*:FormPersist.*"
  "tests_platform_gui RichRtf.*:Pictures.*:Bitmaps.*:ImageLists.*:Resources.*:GlyphResource.*:FontStream.*:Clipboard*"
  "tests_fx AniTest.*:AniEdges.*:GIFImage*:FxIconList.*"
  "tests_platform_shell ShellFileOperation.*:ShellIDList.*:ShellNamespace.*:ShellDragDrop.*"
  "tests_shell ClipboardObjects.*:MakeDropFilesBlockTest.*:HDropTest.*:ClipboardFormatsTest.*:CopyBitmapHandleTest.*:ShellIDListBlockTest.*:ExplorerNodeStorage.*:ShellLink.*:Streamable.*:NamespaceItems.*:NameSpaceList.*:PIDLManagerTest.*:PIDLListTest.*:UOEnumFormatEtcTest.*:ClipboardFormatFromNameTest.*:TextDragData.*:WideStringListTest.*:WideStringsTest.*"
)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
asan_options=(-DCMAKE_BUILD_TYPE=Tests -DCMAKE_CXX_FLAGS_TESTS="-O1 -gline-tables-only"
  -DCMAKE_C_FLAGS_TESTS="-O1 -gline-tables-only" -DTAGVANE_SANITIZE=ON -DTAGVANE_FUZZ=ON
  -DTAGVANE_TEST_FLAGS=-O0 -DTAGVANE_TEST_SHARDS=4)
if [[ $deep -eq 1 ]]; then
  # Without unity batches, as a distribution or an IDE builds: each source is compiled alone,
  # so one that leans on a batch neighbour for a declaration or an include fails here.
  asan=build/asan-deep
  asan_stage="asan no unity"
  asan_options+=(-DCMAKE_UNITY_BUILD=OFF -DTAGVANE_BENCH=ON)
  asan_targets=()
  asan_select=()
else
  asan=build/asan
  asan_stage="asan build"
  # The benchmarks are configured, not built: the front-end check below takes their sources.
  asan_options+=(-DCMAKE_UNITY_BUILD=ON -DTAGVANE_BENCH=ON)
  asan_targets=(tagvane_fuzzers)
  names=()
  for line in "${sanitizer_tests[@]}"; do
    read -r name filter <<<"$line"
    names+=("$name")
    asan_targets+=("$name")
    # Set each time, so that a filter taken off the list goes from the build's cache too.
    asan_options+=("-DTAGVANE_TEST_FILTER_$name=${filter:-}")
  done
  asan_select=(-R "^($(IFS='|'; echo "${names[*]}"))/")
fi

begin "$asan_stage"
status=0
CC=clang CXX=clang++ cmake -S . -B "$asan" -G Ninja "${asan_options[@]}" >/dev/null || status=1
if [[ $status -eq 0 ]]; then
  # -k 0: whatever builds still gets tested; a test program that did not build fails below.
  ninja -C "$asan" -k 0 -j "$jobs" "${asan_targets[@]}" 2>&1 | tee "$work/asan.log" || status=1
fi
# Counted, not -Werror: a warning fails the stage and the suite still runs.
warnings=$(grep -c 'warning:' "$work/asan.log" 2>/dev/null || true)
[[ ${warnings:-0} -eq 0 ]] || status=1
check "$asan_stage" $status "${warnings:-0} warnings"

begin "each alone"
status=0
# --deep's build put every source through the compiler alone, with the same warnings: only the
# headers are left to check alone.
alone_built=()
[[ $deep -eq 1 ]] && alone_built=(--built)
python3 tools/syntax_check.py "$asan" "$jobs" "${alone_built[@]}" >"$work/alone.log" 2>&1 || status=1
[[ $status -eq 0 ]] || cat "$work/alone.log"
check "each alone" $status "$(tail -1 "$work/alone.log")"

# The differential SQL check's random part is paid once at full size, in the release suite
# (5,000 statements and a second seed): here it runs one seed of 1,000 random statements after
# all its template queries, 21 s of CPU in place of 81. --deep runs it whole.
if [[ $deep -eq 0 ]]; then export TAGVANE_SQL_DIFF_SEED=1 TAGVANE_SQL_DIFF_STATEMENTS=1000; fi
start_suite "asan suite" "$asan" "${asan_select[@]}"
unset TAGVANE_SQL_DIFF_SEED TAGVANE_SQL_DIFF_STATEMENTS
finish_suite

shopt -s nullglob
fuzzers=("$asan"/tests/fuzz/fuzz_*)
if [[ $deep -eq 1 ]]; then
  per_target=${TAGVANE_FUZZ_SECONDS_EACH:-20}
else
  # A budget of CPU seconds in all, whatever the cores: on two cores its half in wall, on
  # eight its eighth (longer runs are --deep's); a fuzzer never gets less than two.
  budget=${TAGVANE_FUZZ_SECONDS:-300}
  per_target=$((budget / (${#fuzzers[@]} > 0 ? ${#fuzzers[@]} : 1)))
  ((per_target >= 2)) || per_target=2
fi
begin "fuzz ${#fuzzers[@]} parsers for ${per_target}s each"
# A failing input (crash-, leak-, timeout-, oom-…) is kept in $findings, outside the run's
# temporary folder, and named in the log; one under 64 KB is printed there in base64 too, so
# that any failed run can be replayed: `base64 -d >input`, then `FUZZER input`.
findings=$root/build/fuzz-findings
run_one() {
  local bin=$1 name corpus found f
  name=$(basename "$bin")
  corpus=$work/fuzz/$name
  mkdir -p "$corpus"
  [[ -d tests/fuzz/corpus/$name ]] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
  # Seeds the build made (too large to keep as files).
  [[ -d $(dirname "$bin")/corpus/$name ]] && cp -r "$(dirname "$bin")/corpus/$name/." "$corpus/"
  found=$(mktemp -d "$findings/$name.XXXXXX")
  if "$bin" -max_total_time="$per_target" -rss_limit_mb=2048 -timeout=10 \
       -artifact_prefix="$found/" "$corpus" >"$work/fuzz/$name.log" 2>&1; then
    echo "fuzz $name: ok"
    rmdir "$found" 2>/dev/null
  else
    echo "fuzz $name: FAILED"; tail -40 "$work/fuzz/$name.log"; touch "$work/fuzz/$name.failed"
    cp "$work/fuzz/$name.log" "$found/$name.log"
    for f in "$found"/*; do
      [[ $f == "$found/$name.log" ]] && continue
      echo "fuzz $name: the input is kept as $f ($(stat -c %s "$f") bytes); replay: $bin $f"
      if (($(stat -c %s "$f") < 65536)); then
        echo "fuzz $name: the input in base64 (base64 -d >input):"
        base64 -w 76 "$f"
      fi
    done
    [[ -n $(find "$found" -type f ! -name "$name.log") ]] ||
      echo "fuzz $name: it left no input; its log is kept as $found/$name.log"
  fi
}
export -f run_one
export work per_target findings
mkdir -p "$work/fuzz" "$findings"
if [[ ${#fuzzers[@]} -gt 0 ]]; then
  printf '%s\n' "${fuzzers[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}
fi
nfail=$(find "$work/fuzz" -name '*.failed' | wc -l)
# No fuzzer at all is a failure: the build lost them.
[[ ${#fuzzers[@]} -gt 0 ]] || nfail=1
end "fuzz" $((${#fuzzers[@]} - nfail)) "$nfail" "${#fuzzers[@]} targets, ${per_target}s each"

fi

# The X11 checks: real windows, each on a virtual X display of its own (tools/xvfb.sh), all side
# by side, beside the release suite: they mostly wait for the X server, xdotool and the
# program's timers, while the suite keeps the cores busy. One line each:
#   NAME SCREEN COMMAND ARGS...
# where OUT in the arguments stands for the check's own output folder (screenshots for a person
# to look at) and TAGVANE for build/release/app/tagvane; commands run from the source tree.
# The screenshot, the text clipboard, the OLE clipboard and copied pictures against the
# desktop's tools, a drag to another process through the X server, the wide controls, a web
# page and the catalogue on the screen, then the program itself (tests/app/x11_*.sh).
x11_checks=(
  "x11shot 1280x1024 build/release/tests/platform/gui/x11shot/x11shot OUT/shot.png"
  "x11clip 1280x1024 build/release/tests/platform/gui/x11clip/x11clip OUT/clip.png"
  "x11oleclip 1280x1024 build/release/tests/platform/ole/x11oleclip/x11oleclip OUT/oleclip.png"
  "x11oledrag 1280x1024 build/release/tests/platform/ole/x11oledrag/x11oledrag OUT/oledrag.png"
  "x11unishot 1280x1024 build/release/tests/uni/x11unishot/x11unishot OUT/unishot.png"
  "x11webshot 1280x1024 build/release/tests/platform/web/x11webshot/x11webshot OUT/webshot.png"
  "x11gifclip 1280x1024 build/release/tests/fx/x11gifclip/x11gifclip OUT/gifclip.png"
  "x11catalogue 1280x1024 build/release/tests/album/x11catalogue/x11catalogue OUT/catalogue.png"
  "main_window 1280x1024 tests/app/x11_main_window.sh TAGVANE OUT"
  "screens_1024x768 1024x768 tests/app/x11_screens.sh TAGVANE OUT"
  "screens_1920x1080 1920x1080 tests/app/x11_screens.sh TAGVANE OUT"
  "screens_two 2400x1100 tests/app/x11_screens.sh TAGVANE OUT two"
  "batch 1280x1024 tests/app/x11_batch.sh TAGVANE OUT"
  "save 1280x1024 tests/app/x11_save.sh TAGVANE OUT"
  "save_busy 1280x1024 tests/app/x11_save_busy.sh TAGVANE OUT"
  "after_batch 1280x1024 tests/app/x11_after_batch.sh TAGVANE OUT"
  "copies 1280x1024 tests/app/x11_copies.sh TAGVANE OUT"
  "album 1280x1024 tests/app/x11_album.sh TAGVANE OUT"
  "album_editor 1280x1024 tests/app/x11_album_editor.sh TAGVANE OUT"
  "options 1280x1024 tests/app/x11_options.sh TAGVANE OUT"
  "corpus 1280x1024 tests/app/x11_corpus.sh TAGVANE OUT"
  "scan_stop 1280x1024 tests/app/x11_scan_stop.sh TAGVANE OUT"
  "tray 1280x1024 dbus-run-session tests/app/x11_tray.sh TAGVANE OUT"
  "wm 1280x1024 tests/app/x11_wm.sh TAGVANE OUT"
  "genres 1280x1024 tests/app/x11_genres.sh TAGVANE OUT"
  "menu_lists 1280x1024 tests/app/x11_menu_lists.sh TAGVANE OUT"
  "web_busy 1280x1024 tests/app/x11_web_busy.sh TAGVANE OUT"
  "grabber_waits 1280x1024 tests/app/x11_grabber_waits.sh TAGVANE OUT"
  "escape 1280x1024 tests/app/x11_escape.sh TAGVANE OUT"
  "install 1280x1024 tests/app/x11_install.sh TAGVANE OUT"
  "old_data 1280x1024 tests/app/x11_old_data.sh TAGVANE OUT"
  "kept_files 1280x1024 tests/app/x11_kept_files.sh TAGVANE OUT"
  "catalogue_edit 1280x1024 tests/app/x11_catalogue_edit.sh TAGVANE OUT"
  "kept_files_app 1280x1024 tests/app/x11_kept_files_app.sh TAGVANE OUT"
  "start_list 1280x1024 tests/app/x11_start_list.sh TAGVANE OUT"
  "list_drag 1280x1024 tests/app/x11listdrag/x11listdrag.sh TAGVANE OUT build/release/tests/app/x11listdrag/x11listdrag"
  "program_wait 640x480 tests/app/program_wait_test.sh"
  "screen_reader 640x480 tests/app/screen_reader_test.sh"
)
# run_x11 NAME SCREEN COMMAND ARGS...: one check on its own display; its output goes to
# $work/x11/NAME.log, its pass or failure and seconds to $work/x11/NAME.result.
# A check still running after TAGVANE_X11_LIMIT seconds (1,800) is ended with its display
# and everything it started (timeout signals its own process group) and fails: a check's
# waits end about their idle guard after the program stopped moving
# (tests/app/program_wait.sh), but a program that never rests only meets their ceiling, and
# it must not hold the whole run past its time. The slowest check takes about 500 s on two
# loaded cores.
x11_limit=${TAGVANE_X11_LIMIT:-1800}
run_x11() {
  local name=$1 screen=$2 out=$work/x11/$1 started=$SECONDS status=0 args=()
  shift 2
  mkdir -p "$out"
  for a in "$@"; do
    a=${a//OUT/$out}
    args+=("${a//TAGVANE/build/release/app/tagvane}")
  done
  if ! command -v "${args[0]}" >/dev/null || [[ ! -x build/release/app/tagvane ]]; then
    echo "not built: ${args[0]}" >"$work/x11/$name.log"
    status=1
  else
    timeout --kill-after=30 "$x11_limit" tools/xvfb.sh "${screen}x24" env QT_QPA_PLATFORM=xcb "${args[@]}" \
      >"$work/x11/$name.log" 2>&1 || status=$?
    if ((status == 124 || status == 137)); then
      echo "$name: still running after $x11_limit s, ended" >>"$work/x11/$name.log"
    fi
  fi
  printf '%s %d %d\n' "$name" "$status" $((SECONDS - started)) >"$work/x11/$name.result"
  # What the check and everything it started took (this function runs as a subshell).
  times >"$work/x11/$name.times"
}
start_suite "release suite" build/release
if command -v Xvfb >/dev/null; then
  begin "x11"
  mkdir -p "$work/x11"
  x11_pids=()
  for line in "${x11_checks[@]}"; do
    read -r -a words <<<"$line"
    run_x11 "${words[@]}" &
    x11_pids+=($!)
  done
  wait "${x11_pids[@]}"
  x11_pass=0
  x11_fail=0
  for line in "${x11_checks[@]}"; do
    name=${line%% *}
    read -r _ result seconds <"$work/x11/$name.result" 2>/dev/null || result=1 seconds=0
    if [[ $result -eq 0 ]]; then
      x11_pass=$((x11_pass + 1))
      printf '  %-18s ok      %4d s\n' "$name" "$seconds"
    else
      x11_fail=$((x11_fail + 1))
      failures+=("x11: $name")
      printf '  %-18s FAILED  %4d s, its output:\n' "$name" "$seconds"
      sed 's/^/    /' "$work/x11/$name.log"
    fi
  done
  x11_cpu=0
  for line in "${x11_checks[@]}"; do
    [[ -f $work/x11/${line%% *}.times ]] && x11_cpu=$((x11_cpu + $(cpu_of "$work/x11/${line%% *}.times")))
  done
  end "x11" "$x11_pass" "$x11_fail" "${#x11_checks[@]} checks side by side" "$x11_cpu"
fi

finish_suite "beside the X11 checks"

echo "== summary"
printf '%s\n' "${summary[@]}"
if ((${#failures[@]})); then
  echo "failed:"
  printf '  %s\n' "${failures[@]}"
  for f in "${failures[@]}"; do
    [[ $f == "x11: "* ]] || continue
    echo "== the last lines of x11 ${f#x11: }:"
    tail -n 25 "$work/x11/${f#x11: }.log" | sed 's/^/    /'
  done
fi
measure_cpu
echo "total: $SECONDS s wall on $jobs cores, $cpu s cpu"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
