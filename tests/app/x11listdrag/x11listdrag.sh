#!/usr/bin/env bash
# The file list's drag and drop between the real program and another process on an X
# display (run it under xvfb-run), the pointer moved by xdotool. The other process is
# x11listdrag (peer.cpp), at the right of the screen.
# 1. Two rows of a flat list dragged out to it, which takes a move: it got the rows' paths
#    as text/uri-list, read once it had the drop (Python unquotes them: two of the real
#    files); the rows left the list, so all the rows dragged out next with Ctrl (taken as a
#    copy, which only Ctrl offers) are the other files.
# 2. The list by folders: a file dragged from the other process onto a folder row opens the
#    advanced wizard, whose OK moves the file into that folder (os.walk finds it there).
# Screenshots go to OUT for a person to look at.
#   x11listdrag.sh TAGVANE_BINARY OUT PEER_BINARY
set -uo pipefail
X11_NAME="x11 list drag"
source "$(dirname "$(realpath "$0")")/../x11_program.sh"
peer=$(realpath "$3")
peer_pid=0
end_peer() {
  # Only the peer this script started.
  if [[ $peer_pid -gt 0 ]] && kill -0 "$peer_pid" 2>/dev/null; then kill "$peer_pid"; fi
  [[ $peer_pid -gt 0 ]] && wait "$peer_pid" 2>/dev/null
  peer_pid=0
}
trap 'end_peer; cleanup' EXIT
# wait_for FILE: until FILE is there (20 s idle as the guard); filled FILE: until it has bytes.
exists() { [[ -e $1 ]]; }
wait_for() { wait_until 20 exists "$1"; }
filled() { [[ -s $1 ]]; }
# peer ARGS...: starts the other process; its last argument names its output file.
peer() {
  "$peer" "$@" >"$scratch/peer.log" 2>&1 &
  peer_pid=$!
  # Its work counts for the guards (program_wait.sh).
  watch_pids+=("$peer_pid")
  wait_for "${*: -1}.ready" || { fail "the other process did not start ($*)"; cat "$scratch/peer.log"; return 1; }
}
# Python's reading of a text/uri-list file: the path of each file URL, unquoted, sorted.
uri_paths() {
  /usr/bin/python3 - "$1" <<'PY'
import sys, urllib.parse
for line in sorted(open(sys.argv[1], "rb").read().decode().split("\r\n")):
    if line and not line.startswith("#"):
        u = urllib.parse.urlsplit(line)
        print(urllib.parse.unquote(u.path) if u.scheme == "file" and u.netloc in ("", "localhost") else "not a file URL: " + line)
PY
}
# drag_out X Y OUT [ctrl]: presses on the list at X Y of the main window (Ctrl held from the
# start of the drag when asked) and lets go over the other process.
drag_out() {
  focus_on "$wid"
  xdotool mousemove --window "$wid" "$1" "$2" mousedown 1
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  # The pauses below pace the gesture as a hand does; the states are waited for.
  sleep 0.3
  [[ ${4:-} == ctrl ]] && xdotool keydown ctrl && sleep 0.2
  for x in $(seq $((X + 10)) 40 1000); do xdotool mousemove "$x" "$Y"; sleep 0.05; done
  xdotool mousemove 1000 400
  wait_for "$3.over" || fail "the drag never came over the other process"
  xdotool mousemove 1005 402
  sleep 0.3
  xdotool mouseup 1
  [[ ${4:-} == ctrl ]] && xdotool keyup ctrl
  # The other process writes what it was given once the drop is over.
  wait_until 20 filled "$3" || fail "the other process was given nothing"
  rest "$wid"
}

music=$scratch/home/Music
mkdir -p "$music/Jazz" "$music/Rock" "$scratch/elsewhere"
mp3() { ffmpeg -loglevel error -f lavfi -i anullsrc=r=44100:cl=mono -t 1 -c:a libmp3lame -q:a 9 "$1"; }
for name in "Jazz/01 Blue in green, a long title.mp3" "Jazz/02 So what 100% #2.mp3" "Rock/03 Группа крови и ещё.mp3" \
            "Rock/04 Long road to the end.mp3" "Rock/05 Last of the rows here.mp3"; do
  mp3 "$music/$name"
done
dropped="$scratch/elsewhere/06 Dropped in from elsewhere.mp3"
mp3 "$dropped"
all=$(find "$music" -type f -name '*.mp3' | sort)

# 1. Out of the flat list: rows 1 and 2 taken as a move, then the rest as a copy.
if start_on "$music"; then
  select_rows 171 2/5
  import -window root "$out/x11_listdrag_selected.png"
  if peer --take 2 "$scratch/take1"; then
    drag_out 190 153 "$scratch/take1"
    end_peer
    import -window root "$out/x11_listdrag_moved.png"
    first=$(uri_paths "$scratch/take1")
    [[ $(grep -c . <<<"$first") -eq 2 ]] || fail "the move took '$first', not two paths"
    while read -r path; do
      grep -qxF "$path" <<<"$all" || fail "'$path' is none of the files"
    done <<<"$first"
    # The status bar counts the three rows left, none selected; then all three are selected.
    wait_until 30 selection_is 0/3 || fail "after the move the status bar says '$(status_selection)', not 0/3"
    select_rows 189 3/3
    if peer --take 1 "$scratch/take2"; then
      drag_out 190 153 "$scratch/take2" ctrl
      end_peer
      import -window root "$out/x11_listdrag_copied.png"
      rest=$(comm -23 <(echo "$all") <(echo "$first"))
      [[ "$(uri_paths "$scratch/take2")" == "$rest" ]] ||
        fail "after the move the list dragged '$(uri_paths "$scratch/take2")', not '$rest'"
    fi
  fi
  stop
fi

# 2. Onto a folder row of the list by folders (the first row: every file is in a folder).
sed -i "s|^Mask_Structure=.*|Mask_Structure=<Folders>\r|" "$app/qor.ini"
if start && peer --give "$dropped" "$scratch/give"; then
  import -window root "$out/x11_listdrag_folders.png"
  xdotool mousemove 1000 400 mousedown 1
  wait_for "$scratch/give.dragging" || fail "the other process did not start its drag"
  for x in $(seq 980 -40 240); do xdotool mousemove "$x" 206; sleep 0.05; done
  xdotool mousemove 240 203
  sleep 0.5
  xdotool mouseup 1
  wizard=$(window_named '^Advanced Wizard$' 20)
  if [[ -n "$wizard" ]]; then
    rest "$wizard"
    import -window root "$out/x11_listdrag_wizard.png"
    focus_on "$wizard"
    xdotool key --clearmodifiers Return
    where() {
      found=$(/usr/bin/python3 -c '
import os, sys
for d in sys.argv[1:]:
    for root, _, names in os.walk(d):
        for n in names:
            if n.startswith("06 "):
                print(os.path.join(root, n))' "$scratch/elsewhere" "$music")
    }
    moved() { where; [[ "$found" == "$music/Jazz/06 Dropped in from elsewhere.mp3" ]]; }
    wait_until 20 moved
    [[ "$found" == "$music/Jazz/06 Dropped in from elsewhere.mp3" ]] || fail "the dropped file is at '$found'"
  else
    fail "no wizard after the drop on the folder row"
  fi
  end_peer
  stop
fi
[[ $failures -eq 0 ]] || exit 1
echo "x11 list drag: ok"
