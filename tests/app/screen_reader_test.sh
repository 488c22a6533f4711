#!/usr/bin/env bash
# The X11 checks' screen reader (screen_reader.py, one process asked a line at a time, as
# x11_program.sh asks it) against pictures ImageMagick draws on the root window of a display
# of its own (run it under tools/xvfb.sh 640x480x24):
#   - status: the panel at the bottom left reads as the drawn "Selected: N / M", each picture
#     in turn on the same window (a reading is never one of the picture before), and nothing
#     for a panel of other words; after a screenshot and those reads it runs one thread;
#   - shot: its PNG holds the pixels xwd dumps of the same screen, or of a window partly off
#     the screen (ImageMagick compares them);
#   - pixels: the same screen hashes the same, another picture otherwise;
#   - named: the visible windows of a caption, as xdotool search lists them;
#   - a window that does not exist: "!" to every question.
#   screen_reader_test.sh
set -uo pipefail
here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d)
reader=0
windows=()
cleanup() {
  # Only the reader and the windows this script started.
  local p
  for p in "$reader" "${windows[@]}"; do
    if ((p > 0)) && kill -0 "$p" 2>/dev/null; then kill "$p"; wait "$p" 2>/dev/null; fi
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "screen reader: $*"; failures=$((failures + 1)); }

mkfifo "$scratch/in" "$scratch/out"
exec {to_reader}<>"$scratch/in" {from_reader}<>"$scratch/out"
/usr/bin/python3 "$here/screen_reader.py" <"$scratch/in" >"$scratch/out" 2>"$scratch/reader.log" \
  {to_reader}>&- {from_reader}>&- &
reader=$!
# ask QUESTION: the reader's answer line.
ask() {
  echo "$1" >&"$to_reader"
  local line
  read -r -u "$from_reader" line
  echo "$line"
}
# paint TEXT [GROUND INK]: the root window light grey (or GROUND) with TEXT in black (or INK)
# where the main window's status bar panel sits (its bottom left corner), in a bold face (as
# the program draws the counts).
paint() {
  convert -size 640x480 "xc:${2:-#efefef}" -font DejaVu-Sans-Bold -pointsize 12 -fill "${3:-black}" \
    -annotate +10+474 "$1" "$scratch/root.png" || fail "convert did not draw '$1'"
  # display ends once the root shows the picture (it ends with 1 even so).
  display -window root "$scratch/root.png" 2>/dev/null || :
}

# Text drawn, and the reading the panel must give.
cases=(
  "Selected: 3 / 17|3/17"
  "Selected: 0 / 2|0/2"
  "Selected: 12 / 40|12/40"
  "Selected: 2 / 2|2/2"
  "Nothing selected|"
  "Selected: 3000 / 3000|3000/3000"
)
# A screenshot first: PIL loads OpenMP's runtime before tesseract does.
[[ $(ask "shot root $scratch/first.png") == ok ]] || fail "no first shot"
for c in "${cases[@]}"; do
  paint "${c%|*}"
  got=$(ask "status root")
  [[ $got == "${c#*|}" ]] || fail "'${c%|*}' read as '$got', not '${c#*|}'"
done

# Colours apart in every channel: a shot with its channels or rows out of place differs.
# One thread: tesseract's pool of threads spins on a loaded machine.
threads=$(awk '/^Threads:/ {print $2}' "/proc/$reader/status")
[[ $threads == 1 ]] || fail "the reader runs $threads threads after its reads, not 1"

paint "Selected: 5 / 9" '#e0c090' '#2050a0'
a=$(ask "pixels root")
b=$(ask "pixels root")
[[ -n $a && $a == "$b" ]] || fail "the same screen hashed '$a', then '$b'"
got=$(ask "shot root $scratch/shot.png")
[[ $got == ok ]] || fail "shot answered '$got'"
xwd -silent -root | convert xwd:- "$scratch/xwd.png"
differ=$(compare -metric AE "$scratch/shot.png" "$scratch/xwd.png" null: 2>&1)
[[ $differ == 0 ]] || fail "the shot and xwd's dump differ in $differ pixels"
paint "Selected: 6 / 9"
c=$(ask "pixels root")
[[ -n $c && $c != "$a" ]] || fail "another picture hashed as the first: '$c'"

# named: the windows xdotool search --onlyvisible --name lists, in its order, for captions
# of the program's kind (one with a trailing space) and a window that is not mapped.
start_window() {
  xmessage -geometry "$1" -title "$2" "$2" 2>/dev/null &
  windows+=($!)
}
start_window +10+10 'Norlith Tagvane'
start_window +300+10 'Norlith Tagvane 2 '
start_window +10+300 'Set filenames'
mapped() { (($(xdotool search --onlyvisible --name '^(Norlith|Set)' 2>/dev/null | wc -l) == 3)); }
for _ in $(seq 100); do mapped && break; sleep 0.1; done
xdotool windowunmap "$(xdotool search --name '^Set filenames$' | head -1)"
for regex in '^Norlith Tagvane$' '^Norlith Tagvane 2 $' '^norlith' 'Tagvane' '^Set filenames$' '' '^none$'; do
  want=$(xdotool search --onlyvisible --name "$regex" 2>/dev/null | tr '\n' ' ')
  got=$(ask "named $regex")
  [[ "$got" == "${want% }" ]] || fail "named '$regex': '$got', xdotool lists '${want% }'"
done

# A window partly off the screen: the part on it, as xwd dumps it without its border (a
# grab of the whole window fails there).
edge=$(xdotool search --onlyvisible --name '^Norlith Tagvane$' | head -1)
xdotool windowmove --sync "$edge" -30 -10 2>/dev/null
# Once repainted there: its pixels the same a fifth of a second apart.
last=""
for _ in $(seq 50); do
  now=$(ask "pixels $edge")
  [[ $now == "$last" && $now != "!" ]] && break
  last=$now
  sleep 0.2
done
got=$(ask "shot $edge $scratch/edge.png")
xwd -silent -nobdrs -id "$edge" | convert xwd:- "$scratch/edge_xwd.png"
differ=$(compare -metric AE "$scratch/edge.png" "$scratch/edge_xwd.png" null: 2>&1)
[[ $got == ok && $differ == 0 ]] || fail "a window partly off the screen: '$got', '$differ' pixels unlike xwd's"

for q in "status 0x7ffffff0" "pixels 0x7ffffff0" "shot 0x7ffffff0 $scratch/none.png"; do
  got=$(ask "$q")
  [[ $got == "!" ]] || fail "$q: '$got', not '!'"
done
[[ ! -e $scratch/none.png ]] || fail "a shot of no window made a file"

if [[ -s $scratch/reader.log ]]; then fail "the reader wrote: $(head -5 "$scratch/reader.log")"; fi
[[ $failures -eq 0 ]] && echo "screen reader: ok"
[[ $failures -eq 0 ]]
