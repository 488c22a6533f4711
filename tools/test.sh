#!/usr/bin/env bash
# Builds and runs every test: the suite with gcc, the suite again under
# AddressSanitizer + UndefinedBehaviorSanitizer (clang), then a bounded
# libFuzzer run of every parser. Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

tools/deps.sh

jobs=$(nproc)
fuzz_seconds=${TAGVANE_FUZZ_SECONDS:-15}
export TAGVANE_REQUIRE_TOOLS=1
export QT_QPA_PLATFORM=offscreen
logs=$(mktemp -d)
log_gcc=$logs/gcc.log
log_asan=$logs/asan.log

echo "== build and test (gcc)"
# Light optimisation and no debug info: the suite runs fast and the build stays cheap on
# small machines; failures are diagnosed in the sanitizer build, which keeps line tables.
cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=Tests -DCMAKE_CXX_FLAGS_TESTS=-O1 -DCMAKE_C_FLAGS_TESTS=-O1 >/dev/null
cmake --build build/gcc -j "$jobs"
ctest --test-dir build/gcc -j "$jobs" --output-on-failure | tee "$log_gcc"

echo "== build and test under ASan + UBSan (clang)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TAGVANE_SKIP_MEDIA_CROSSCHECKS=1
CC=clang CXX=clang++ cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Tests \
  -DCMAKE_CXX_FLAGS_TESTS="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_TESTS="-O1 -gline-tables-only" \
  -DTAGVANE_SANITIZE=ON -DTAGVANE_FUZZ=ON >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --output-on-failure | tee "$log_asan"
unset TAGVANE_SKIP_MEDIA_CROSSCHECKS

echo "== fuzz every parser for ${fuzz_seconds}s each"
shopt -s nullglob
fuzzers=(build/asan/tests/fuzz/fuzz_*)
work=$(mktemp -d)
trap 'rm -rf "$work" "$logs"' EXIT
run_one() {
  local bin=$1 name corpus
  name=$(basename "$bin")
  corpus=$work/$name
  mkdir -p "$corpus"
  [[ -d tests/fuzz/corpus/$name ]] && cp -r tests/fuzz/corpus/$name/. "$corpus/"
  if "$bin" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
       -artifact_prefix="$work/$name-" "$corpus" >"$work/$name.log" 2>&1; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED"; tail -40 "$work/$name.log"; touch "$work/$name.failed"; return 1
  fi
}
export -f run_one
export work fuzz_seconds
failed=0
if [[ ${#fuzzers[@]} -gt 0 ]]; then
  printf '%s\n' "${fuzzers[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} || failed=1
fi
echo "fuzz: ${#fuzzers[@]} targets run"
echo "== a real window on a virtual X display (when Xvfb is installed)"
x11runs=0
if command -v xvfb-run >/dev/null; then
  x11runs=1
  shot=$logs/x11shot.png
  if xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
       build/gcc/tests/platform/gui/x11shot/x11shot "$shot"; then
    echo "x11 screenshot: ok"
  else
    echo "x11 screenshot: FAILED"; failed=1; touch "$work/x11shot.failed"
  fi
  x11runs=2
  if xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
       build/gcc/tests/platform/gui/x11clip/x11clip; then
    echo "x11 clipboard: ok"
  else
    echo "x11 clipboard: FAILED"; failed=1; touch "$work/x11clip.failed"
  fi
fi
# One closing line for the whole run: both test runs' counts, the fuzzers and the X11 run.
count() { grep -oE "$1" "$2" | grep -oE '[0-9]+' | tail -1; }
skipped() { grep -cE '^[[:space:]]+[0-9]+ - .*\(Skipped\)$' "$1" || true; }
total=$(( $(count 'out of [0-9]+' "$log_gcc") - $(skipped "$log_gcc") \
        + $(count 'out of [0-9]+' "$log_asan") - $(skipped "$log_asan") + ${#fuzzers[@]} + x11runs ))
nfailed=$(find "$work" -name '*.failed' | wc -l)
echo "$((total - nfailed)) passed, $nfailed failed"
exit $failed
