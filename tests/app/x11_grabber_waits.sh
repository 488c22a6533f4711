#!/usr/bin/env bash
# The web grabber of the real program under an X display (run it under xvfb-run) on a music
# guide whose server hears the search page's request and never answers (the fixture sites,
# served by web_fixture_server.py, the page marked "silent"). Shift+F5 opens the album
# builder, whose first activation runs the grabber: its Result log (read through the
# clipboard) names the site, the page and "No answer from HOST:PORT within 30 s" once the
# stated wait is over, and not before. A second search stopped while it waits writes
# "Stopped" in the log. Escape closes the grabber, and the program goes on.
# Screenshots go to OUT for a person to look at.
#   x11_grabber_waits.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 grabber waits"
source "$(dirname "$(realpath "$0")")/x11_program.sh"
key() { xdotool key --clearmodifiers "$@"; }

music=$HOME/Album
album_folder "$music" 2

# The fixture sites, the music guide's search page silent; the server ends by itself when
# its input closes with this script.
cp -r "$here/../data/web/sites" "$scratch/sites"
echo silent >"$scratch/sites/guide/h.htm.answer"
coproc WEB { exec /usr/bin/python3 "$here/../support/web_fixture_server.py" --root "$scratch/sites" --log "$scratch/web.log"; }
ports=""
read -r -t 30 ports <&"${WEB[0]}" || true
port() { /usr/bin/python3 -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$ports" "$1"; }
if [[ -z "$ports" ]]; then
  fail "the fixture sites did not start"
  exit 1
fi
guide=$(port guide)
export TAGVANE_SITES="http://127.0.0.1:$guide/;http://127.0.0.1:$(port cddb)/"

# asked N: the search page was asked for N times.
asked() { [[ $(grep -c '"/h.htm"' "$scratch/web.log" 2>/dev/null) -ge $1 ]]; }
# logged TEXT: the grabber's Result log (read through the clipboard) holds TEXT.
logged() {
  # A mark first, so the text read is the one this copy put there, not an older one.
  printf 'x11-mark' | xclip -selection clipboard
  wclick "$grabber" 300 400
  key ctrl+a ctrl+c
  # While the grabber waits on the network it takes no keys: the caller's wait asks again.
  wait_until 5 copied || return 1
  grep -qF "$1" <<<"$logtext"
}
copied() {
  logtext=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r')
  [[ -n "$logtext" && "$logtext" != x11-mark ]]
}
# The grabber's places (its frame included): the tabs and the toolbar's Stop.
TAB_WEB_X=37 TAB_RESULT_X=95 TAB_Y=182 STOP_X=165 STOP_Y=207

if start_on "$music"; then
  select_rows 171 2/2
  key shift+F5
  grabber=$(window_named '^WebGrabber$')
  if [[ -z "$grabber" ]]; then
    fail "no web grabber"
    import -window root "$out/x11_grabber_waits_no_grabber.png"
  else
    # The wait is the program's own (30 s); the guard only catches a wait that never ends.
    wait_until 60 asked 1 || fail "the search page was never asked for"
    asked_at=$SECONDS
    failure="Music guide: http://127.0.0.1:$guide/h.htm cannot be reached: No answer from 127.0.0.1:$guide within 30 s"
    wclick "$grabber" "$TAB_RESULT_X" "$TAB_Y"
    if wait_until 300 logged "$failure"; then
      waited=$((SECONDS - asked_at))
      # The stated time, not less (the page is asked for before the wait starts).
      ((waited >= 29)) || fail "the silent server was given up after $waited s, before the 30 s stated"
      echo "x11 grabber waits: no answer named after $waited s"
    else
      fail "no word of the silent server: $logtext"
    fi
    import -window root "$out/x11_grabber_waits_no_answer.png"

    # Escape closes the grabber; a second search, stopped while it waits, says "Stopped".
    builder=$(xdotool search --onlyvisible --name '^Set filenames$' | head -1)
    key Escape
    if ! wait_until 60 gone "$grabber"; then
      fail "Escape did not close the grabber"
    fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended with the grabber"
    [[ -n "$builder" ]] && focus_on "$builder"
    key F5
    grabber=$(window_named '^WebGrabber$')
    if [[ -z "$grabber" ]]; then
      fail "no web grabber the second time"
    else
      wait_until 60 asked 2 || fail "the search page was not asked for again"
      wclick "$grabber" "$TAB_WEB_X" "$TAB_Y"
      rest "$grabber"
      wclick "$grabber" "$STOP_X" "$STOP_Y"
      rest "$grabber"
      wclick "$grabber" "$TAB_RESULT_X" "$TAB_Y"
      wait_until 60 logged "Stopped" || fail "Stop left no word in the log: $logtext"
      import -window root "$out/x11_grabber_waits_stopped.png"
      # Escape from the log closes the grabber.
      wclick "$grabber" 300 400
      key Escape
      wait_until 60 gone "$grabber" ||
        fail "Escape did not close the grabber the second time"
    fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended with the grabber"
    # The builder's Close.
    xdotool mousemove 412 556 click 1
    [[ -z "$builder" ]] || wait_until 60 gone "$builder" || fail "the builder's Close left it open"
  fi
  import -window root "$out/x11_grabber_waits_end.png"
  stop
fi

[[ $failures -eq 0 ]] && echo "x11 grabber waits: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
