# What the X11 scripts of the real program share; sourced after X11_NAME (the prefix of the
# failure lines) is set, with the script's own arguments TAGVANE_BINARY OUT. Makes a portable
# copy of the executable with its two schema scripts in a scratch folder, with a home of its
# own, and gives start, stop and fail; the scratch folder and a program still running (only
# the one started here) go at exit.
binary=$(realpath "$1")
out=$2
mkdir -p "$out"
here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d)
pid=0
reader=0
cleanup() {
  # Only the program and the screen reader this script started.
  if [[ $pid -gt 0 ]] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" 2>/dev/null; fi
  reader_stop
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "$X11_NAME: $*"; failures=$((failures + 1)); }

app=$scratch/app
mkdir -p "$app" "$scratch/home"
cp "$binary" "$app/"
for script in track_cfg.sql qor_database.sql tagvane-help.html; do cp "$(dirname "$binary")/$script" "$app/"; done
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share
# As tools/run.sh leaves it when the user chose nothing: the program picks X11 itself.
unset QT_QPA_PLATFORM
export ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0

# start [args...]: starts the program; sets pid and wid (the main window), or fails.
wid=""
start() {
  reader_start
  "$app/tagvane" "$@" >"$scratch/out.log" 2>&1 &
  pid=$!
  # A window that goes while xdotool walks the window tree ends its search with an X error
  # (BadWindow): search again until the minute is over or the program has ended.
  wid=""
  local clock=()
  idle_start clock
  while [[ -z "$wid" ]] && ((pid > 0)) && kill -0 "$pid" 2>/dev/null && ! idle_over clock 60; do
    find_named '^Norlith Tagvane 2 $' && wid=${found%%$'\n'*}
    [[ -n "$wid" ]] || nap 0.2
  done
  [[ -n "$wid" ]] || { fail "no main window (start $*)"; cat "$scratch/out.log"; return 1; }
  # The first show (the tree, the lists, the layout).
  rest "$wid"
}
# The screen reader (screen_reader.py): one process per display for the whole check, asked
# through a TCP connection of 127.0.0.1 per question (bash's /dev/tcp), so that a poll starts
# no process: xdotool, or xwd and md5sum with a subshell, cost a few milliseconds of CPU
# each, five times a second, over every wait of a check. A connection is the asker's own:
# the answer reaches the shell or subshell that asked and no other, and a question whose
# asker went is lost with it (the reader's pipes, shared by every subshell, once passed an
# answer to the wrong look). Started by start, in the script's own shell; reader_ask fails
# where there is none (not started yet, ended, another display) and the caller asks the
# tools instead.
reader_script=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/screen_reader.py
reader_port=""
reader_token=""
reader_display=""
reader_answer=""
reader_stop() {
  if ((reader > 0)) && kill -0 "$reader" 2>/dev/null; then kill "$reader"; fi
  ((reader > 0)) && wait "$reader" 2>/dev/null
  reader=0
  reader_port=""
}
reader_start() {
  ((reader > 0)) && [[ $reader_display == "${DISPLAY:-}" ]] && kill -0 "$reader" 2>/dev/null && return 0
  ((BASHPID == $$)) || return 1
  # Ended, or of another display (the script moved to a nested server): a new one.
  reader_stop
  reader_display=${DISPLAY:-}
  rm -f "$scratch/reader.port"
  /usr/bin/python3 "$reader_script" "$scratch/reader.port" </dev/null >/dev/null 2>>"$out/screen_reader.log" &
  reader=$!
  # Its port once it listens (a fifth of a second idle, seconds on a loaded machine); the
  # checks ask the tools until then.
  local tries=0
  until [[ -s $scratch/reader.port ]] || ((++tries > 600)) || ! kill -0 "$reader" 2>/dev/null; do nap 0.05; done
  read -r reader_port reader_token 2>/dev/null <"$scratch/reader.port"
  [[ $reader_port =~ ^[0-9]+$ && -n $reader_token ]] || { reader_stop; return 1; }
}
# reader_ask QUESTION [ARGUMENT]: sets reader_answer to the reader's line ("!": the window
# cannot be read); fails when no reader could answer.
reader_ask() {
  ((reader > 0)) && [[ $reader_display == "${DISPLAY:-}" && -n $reader_port ]] || return 1
  local fd part
  { exec {fd}<>"/dev/tcp/127.0.0.1/$reader_port"; } 2>/dev/null || return 1
  printf '%s %s %s\n' "$reader_token" "$1" "${2:-}" >&"$fd"
  reader_answer=""
  # A second at a time while the reader lives: on a loaded machine a look takes what it
  # takes. A read that timed out keeps what it read of the line.
  while :; do
    if read -r -t 1 -u "$fd" part; then
      reader_answer+=$part
      break
    elif (($? <= 128)) || ! kill -0 "$reader" 2>/dev/null; then
      reader_answer="!"
      exec {fd}>&-
      return 1
    fi
    reader_answer+=$part
  done
  exec {fd}>&-
}
# look WID: sets look_hash to a hash of the window's pixels (WID root: the screen's) with
# its place and size on the screen; fails when it cannot be read.
look_hash=""
look() {
  if reader_ask pixels "$1"; then
    look_hash=$reader_answer
    [[ $look_hash != "!" ]]
    return
  fi
  # xwd's raw dump by its hash: ImageMagick's import and compare cost about a second of CPU.
  if [[ $1 == root ]]; then look_hash=$(xwd -silent -root 2>/dev/null | md5sum); else
    look_hash=$(xwd -silent -id "$1" 2>/dev/null | md5sum)
  fi
  [[ $look_hash != "d41d8cd98f00b204e9800998ecf8427e  -" ]]
}
# find_named REGEX: sets found to the visible windows whose caption matches REGEX (extended,
# any case), a line each, as xdotool search --onlyvisible --name lists them; fails for none.
found=""
find_named() {
  if reader_ask named "$1"; then
    found=""
    [[ $reader_answer == "!" ]] || found=${reader_answer// /$'\n'}
  else
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null)
  fi
  [[ -n $found ]]
}
# settled WID: the window's pixels the same in two looks a second apart. A caret blinks
# every half second (Qt's flash time): two quick looks half a second apart see it in two
# phases nearly every time, a second apart in the same one; and a loaded machine can hold
# the program that long between a change of its window (a resize) and its repaint.
settled() {
  local a
  look "$1" || return 1
  a=$look_hash
  nap 1
  look "$1" && [[ $look_hash == "$a" ]]
}
ended() { ! kill -0 "$1" 2>/dev/null; }
# stop: Alt+F4 on the main window, then the program must end by itself.
stop() {
  focus_on "$wid"
  xdotool mousemove --window "$wid" 300 300 click 1
  xdotool key --clearmodifiers alt+F4
  # A second or two on an idle machine: the guard only catches a program that never ends.
  if ! wait_until 60 ended "$pid"; then
    fail "Alt+F4 did not end the program within 60 seconds idle"
    kill "$pid"
  fi
  wait "$pid" 2>/dev/null
  pid=0
}
# start_on FOLDER: a first start writes the settings; then the program starts on FOLDER as a
# flat list and F5 lists it: until the track list file names the folder's music files (those
# of the default file type, any depth) and the window has come to rest. Fails as start does,
# or when the list never names them.
start_on() {
  start && stop
  sed -i "s|^LastFolder=.*|LastFolder=$1\r|; s|^Mask_Structure=.*|Mask_Structure=<Files>\r|" "$app/qor.ini"
  start || return 1
  list_f5
  if ! wait_until 60 lists_folder "$1"; then
    fail "F5 did not list $1: $(listed_files | head -3); the list file says: $(printf 'SELECT COUNT(*) FROM qorTRACK;' |
      sqlrun_copy "$app/Tracklist/Default.lst" 2>&1 | tail -1)"
    return 1
  fi
  rest "$wid"
}
# listed_files [LIST]: the track list file's file names (the program folder's by default),
# sorted (tools/sqlrun beside the build's, its CSV read by Python's csv: a name may hold a comma).
sqlrun_tool=$(realpath -m "$(dirname "$binary")/../tools/sqlrun/sqlrun")
# sqlrun_copy DATABASE: tools/sqlrun with the script on standard input, against a copy of
# DATABASE with its journal, as a crash would leave them: what the file holds now. Opening
# the file a running program writes would take that program's live journal for a crash's
# and play it back.
sqlrun_copy() {
  local copy=$scratch/sqlrun_copy
  rm -f "$copy" "$copy-journal"
  if [[ -e "$1-journal" ]]; then cp "$1-journal" "$copy-journal" 2>/dev/null; fi
  cp "$1" "$copy" 2>/dev/null || return 1
  "$sqlrun_tool" "$copy" -
}
listed_files() {
  printf 'SELECT aFullFileName FROM qorTRACK;' | sqlrun_copy "${1:-$app/Tracklist/Default.lst}" 2>/dev/null |
    /usr/bin/python3 -c 'import csv, sys
rows = list(csv.reader(sys.stdin))
print("\n".join(r[0] for r in rows[1:] if r))' | sort
}
# lists_folder FOLDER [LIST]: the track list file (the program folder's by default) names
# FOLDER's music files and nothing else.
lists_folder() {
  local want
  want=$(find "$1" -type f -regextype posix-extended \
    -iregex '.*\.(mp3|wma|ogg|ape|mpc|aac|flac|mp1|mp2)' | sort)
  [[ -n "$want" && "$(listed_files "${2:-}")" == "$want" ]]
}
# list_f5: F5 on the main window's list, clicked first wherever the window is (sets WIDTH
# and HEIGHT to the window's).
list_f5() {
  focus_on "$wid"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The key follows the click in the program's queue: no pause between them.
  xdotool mousemove --window "$wid" $((WIDTH * 2 / 3)) $((HEIGHT / 2)) click 1
  xdotool key --clearmodifiers F5
}
# status_selection: the main window's first status bar panel ("Selected: N / M") as the
# screen shows it, read by tesseract: "N/M", or nothing when it does not read so. The panel is
# the bottom left corner of the window, whatever its size (170 × 18 pixels, 8 from the left,
# 2 from the bottom). A wait reads it several times a second while it mostly stays the same,
# and tesseract costs half a second of CPU a read: xwd's dump of the window is cut to the
# panel (status_crop, Python, a few hundredths of a second), and a panel whose pixels were
# read before gives that read's text again (a file per hash of the pixels in the scratch
# folder: a wait reads in subshells). Only a panel never seen goes through ImageMagick and
# tesseract, the same pixels the hash was taken of.
status_crop() {
  /usr/bin/python3 -c '
import hashlib, struct, sys
data = sys.stdin.buffer.read()
if len(data) < 100:
    sys.exit(1)
head = struct.unpack(">25I", data[:100])
size, fmt, depth, width, height = head[0], head[2], head[3], head[4], head[5]
order, bpp, bpl, masks, ncolors = head[7], head[11], head[12], head[14:17], head[19]
if fmt != 2 or bpp not in (24, 32):
    sys.exit(1)
pixels = data[size + 12 * ncolors:]
x0, y0 = 8, max(height - 20, 0)
w, h = min(170, max(width - x0, 0)), min(18, height - y0)
if w <= 0 or h <= 0:
    sys.exit(1)
step = bpp // 8
shifts = [(m & -m).bit_length() - 1 for m in masks]
rgb = bytearray()
for y in range(y0, y0 + h):
    row = pixels[y * bpl + x0 * step:y * bpl + (x0 + w) * step]
    for i in range(0, len(row), step):
        v = int.from_bytes(row[i:i + step], "little" if order == 0 else "big")
        rgb += bytes((v & m) >> s for m, s in zip(masks, shifts))
if len(rgb) != w * h * 3:
    sys.exit(1)
with open(sys.argv[1], "wb") as f:
    f.write(b"P6 %d %d 255\n" % (w, h) + rgb)
print(hashlib.md5(rgb).hexdigest())
' "$1"
}
status_selection() {
  local hash text cache=$scratch/status_reads
  mkdir -p "$cache"
  hash=$(xwd -silent -nobdrs -id "$wid" 2>/dev/null | status_crop "$scratch/status_panel.ppm") || return 1
  if [[ ! -e "$cache/$hash" ]]; then
    convert "$scratch/status_panel.ppm" -scale 300% -colorspace Gray "$scratch/status_panel.png" 2>/dev/null || return 1
    # One thread: its thread pool spins on a loaded machine (30 s of CPU for one line). Only
    # the panel's letters: a bold 0 reads as O otherwise. A read that failed is not kept.
    text=$(OMP_THREAD_LIMIT=1 tesseract "$scratch/status_panel.png" - --psm 7 \
      -c tessedit_char_whitelist=Selectd:0123456789/ 2>/dev/null) || return 1
    printf '%s' "$text" | tr -d ' \n' | sed -n 's|.*Selected:\([0-9][0-9]*\)/\([0-9][0-9]*\).*|\1/\2|p' \
      >"$cache/$hash.new"
    mv "$cache/$hash.new" "$cache/$hash"
  fi
  cat "$cache/$hash"
}
# selection_is N/M: the status bar says N of M rows are selected; list_counts M: it counts M
# rows.
selection_is() { [[ "$(status_selection)" == "$1" ]]; }
list_counts() { [[ "$(status_selection)" == */"$1" ]]; }
# select_rows Y [N/M]: a click on the first row, Shift+click on the row at height Y of the main
# window (its frame included), wherever the window is, then until the status bar says N/M
# (N rows of the list's M selected) when given, else until the window rests. Rows are 18
# apart, the first at 153 (under the menu and the three toolbar rows of the first layout).
# Fails when the selection never reads N/M.
select_rows() {
  xdotool mousemove --window "$wid" 190 153 click 1
  # Past the double-click time, so the two clicks stay two (a lower bound, not a wait).
  sleep 0.5
  xdotool keydown shift mousemove --window "$wid" 190 "$1" click 1 keyup shift
  if [[ -n ${2:-} ]]; then
    wait_until 20 selection_is "$2" || {
      fail "the selection is not $2: the status bar reads '$(status_selection)'"
      import -window root "$out/${X11_NAME// /_}_selection.png"
      return 1
    }
  fi
  rest "$wid"
}
# The hang guards: wait_until, pause_idle, idle_start/idle_over, guard (program_wait.sh).
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/program_wait.sh"
# rest WID: until the window has come to rest (settled), ten tries at most: a window that
# keeps changing (a caret blinks in every focused box) is used as it is. For screenshots and for steps that need the
# window drawn.
rest() {
  local tries=0
  until settled "$1" || ((++tries >= 10)); do :; done
}
# named REGEX: the first visible window whose name matches REGEX (in $named, empty if none).
named=""
has_named() { named=""; find_named "$1" && named=${found%%$'\n'*}; }
# window_named REGEX [SECONDS]: prints the first visible window whose name matches REGEX once
# there is one, within the guard (60 s idle by default); prints nothing and fails otherwise.
window_named() { wait_until "${2:-60}" has_named "$1" && echo "$named"; }
# mark_windows, then dropped: a visible window has come since the mark (a menu's list, a popup);
# new_windows: those windows.
shown_before=""
windows() { find_named '' && sort <<<"$found"; }
mark_windows() { shown_before=$(windows); }
new_windows() { comm -13 <(echo "$shown_before") <(windows); }
dropped() { [[ -n "$(new_windows)" ]]; }
# viewable WID / gone WID: the window is mapped and shown / closed, hidden or destroyed.
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
gone() { ! viewable "$1"; }
# focused WID: the X input focus is on the window WID; focus WID moves it there and waits.
focused() {
  if reader_ask focus; then [[ $reader_answer == "$1" ]]; else [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]]; fi
}
focus_on() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  wait_until 20 focused "$1"
}
# options_dialog: F12 on the main window; sets dialog to the Options dialog once it is at
# rest, or fails. options_ok: Return on it, until it closes.
options_dialog() {
  focus_on "$wid"
  xdotool key --clearmodifiers F12
  dialog=$(window_named '^Options$' 20)
  [[ -n "$dialog" ]] || { fail "F12 showed no options dialog"; return 1; }
  rest "$dialog"
}
options_ok() {
  focus_on "$dialog"
  xdotool key --clearmodifiers Return
  wait_until 20 gone "$dialog" || { fail "Return did not close the options dialog"; return 1; }
}
# album_folder FOLDER COUNT: FOLDER holding the first COUNT (2 or 3) of the scan fixture's
# MP3s as "Morning Light", "Open Road" and "Paper Moon"; the fixture in $fixture. Ends the
# script when the fixture cannot be made.
album_folder() {
  fixture=$scratch/fixture
  if ! /usr/bin/python3 "$here/scan_fixture.py" make "$fixture" >"$scratch/fixture.log" 2>&1; then
    fail "no fixture: $(tail -3 "$scratch/fixture.log")"
    exit 1
  fi
  mkdir -p "$1"
  cp "$fixture/07 split.mp3" "$1/Morning Light.mp3"
  cp "$fixture/09 greatest.mp3" "$1/Open Road.mp3"
  if (($2 > 2)); then cp "$fixture/10 greatest.mp3" "$1/Paper Moon.mp3"; fi
}
# start_wm: openbox with its defaults, none of the machine's or the user's settings (the
# fresh HOME); sets wm. Fails when no manager stands within the guard (twenty seconds idle).
# stop_wm ends it.
wm=0
wm_stands() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
start_wm() {
  openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
  wm=$!
  wait_until 20 wm_stands
}
stop_wm() {
  if [[ $wm -gt 0 ]] && kill -0 "$wm" 2>/dev/null; then kill "$wm"; wait "$wm" 2>/dev/null; fi
  wm=0
}
# wclick WID X Y: a click at a point of the window WID (its frame included).
wclick() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# xtype [--delay MS] TEXT: types TEXT into the focused window. Not xdotool type: it binds a
# letter outside the keymap (ü, Cyrillic) only for the moment of its press, and a program
# slowed by a loaded machine loses the letter (tools/xtype.py).
xtype_script=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../tools/xtype.py")
xtype() { /usr/bin/python3 "$xtype_script" "$@"; }
# ---- Waits on what the program shows: its menus, a window of a caption, the focus, a rest.
# menus_shown [PID]: how many menus of the program (PID, else the one started) are on the
# screen: its visible windows without a caption of their own (Qt names them after the
# program), tooltips aside.
menus_shown() {
  local n=0 w
  for w in $(xdotool search --onlyvisible --pid "${1:-$pid}" 2>/dev/null); do
    [[ "$(xdotool getwindowname "$w" 2>/dev/null)" == tagvane ]] || continue
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP || n=$((n + 1))
  done
  echo "$n"
}
# menus_are N [PID]: whether N menus are open (for wait_until: a menu opened, a submenu
# opened, the menus closed).
menus_are() { [[ $(menus_shown "${2:-$pid}") -eq $1 ]]; }
# showing REGEX: whether a window whose caption matches REGEX is on the screen; sets shown
# to it.
showing() { shown=""; find_named "$1" && shown=${found%%$'\n'*}; }
# unmapped WID: whether the window WID is off the screen (closed or hidden).
unmapped() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# gone_named REGEX: whether no window of such a caption is on the screen.
gone_named() { ! find_named "$1"; }
# shown_focused REGEX: a window of such a caption on the screen with the keyboard's focus;
# sets shown.
shown_focused() { showing "$1" && focused "$shown"; }
# list_stamp: the time the track list file was last written (taken before F5 for relisted).
list_stamp() { stat -c %y "$app/Tracklist/Default.lst" 2>/dev/null; }
# relisted STAMP ROWS: whether a scan, or the refresh after a command that wrote files, wrote
# the track list since STAMP and it holds ROWS rows (tools/sqlrun, another reader of the file),
# with no progress window left (its caption is the program's name alone; the main window's
# has a version after it).
relisted() {
  [[ "$(list_stamp)" != "$1" && "$(list_rows)" == "$2" ]] && gone_named '^Norlith Tagvane$'
}
# list_rows: how many rows the track list file holds (tools/sqlrun, on a copy as sqlrun_copy).
list_rows() {
  printf 'SELECT COUNT(*) FROM qorTRACK' | sqlrun_copy "$app/Tracklist/Default.lst" 2>/dev/null | tail -1 | tr -d '\r'
}
# synced TEXT: whether the program, owner of the clipboard holding TEXT, has handled every key
# and click sent to it before: it answers a request for the clipboard in the order the X
# events came and hands the keys and clicks read with it to its windows before it reads the
# next, so a second request answered comes after those before the first were handled.
synced() {
  [[ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" == "$1" ]] &&
    [[ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" == "$1" ]]
}
# to_clipboard TEXT: TEXT on the clipboard, held by xclip, once another program can read it.
to_clipboard() {
  printf '%s' "$1" | xclip -selection clipboard -i 2>/dev/null
  clip_is() { [[ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" == "$1" ]]; }
  wait_until 10 clip_is "$1" || fail "the clipboard did not take '$1'"
}
