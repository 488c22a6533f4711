#!/usr/bin/env bash
# The album builder from the real program under an X display (run it under xvfb-run): a
# portable copy of the executable on three fixture MP3s (scan_fixture.py) tagged as the
# fixture album and named by three of its titles. F5 lists them, clicks select them,
# Shift+F5 opens the builder, whose first activation runs the web grabber on the fixture
# music-guide site (tests/data/web/sites served by web_fixture_server.py, TAGVANE_SITES
# pointed at it); the grabber's OK fills the builder, Ctrl+B builds the album with every
# field chosen. mutagen reads the album's titles and numbers from the files tied by title.
# Screenshots go to OUT for a person to look at.
#   x11_album.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 album"
source "$(dirname "$(realpath "$0")")/x11_program.sh"
key() { xdotool key --clearmodifiers "$@"; sleep 0.7; }
# tags: "name|artist|album|title|track" of each MP3 in the folder, read by mutagen.
tags() {
  /usr/bin/python3 - "$music" <<'EOF'
import os, sys
from mutagen.id3 import ID3
for name in sorted(os.listdir(sys.argv[1])):
    t = ID3(os.path.join(sys.argv[1], name))
    print("%s|%s|%s|%s|%s" % (name, t.get("TPE1"), t.get("TALB"), t.get("TIT2"), t.get("TRCK")))
EOF
}
# waitwin NAME: the visible window of that exact name, or fails.
waitwin() { timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }

fixture=$scratch/fixture
music=$HOME/Album
if ! /usr/bin/python3 "$here/scan_fixture.py" make "$fixture" >"$scratch/fixture.log" 2>&1; then
  fail "no fixture: $(tail -3 "$scratch/fixture.log")"
  exit 1
fi
mkdir -p "$music"
cp "$fixture/07 split.mp3" "$music/Morning Light.mp3"
cp "$fixture/09 greatest.mp3" "$music/Open Road.mp3"
cp "$fixture/10 greatest.mp3" "$music/Paper Moon.mp3"
/usr/bin/python3 - "$music" <<'EOF'
import os, sys
from mutagen.id3 import ID3, TPE1, TALB, TIT2
for n, name in enumerate(sorted(os.listdir(sys.argv[1]))):
    t = ID3(os.path.join(sys.argv[1], name))
    t.setall("TPE1", [TPE1(encoding=3, text="The Testers")])
    t.setall("TALB", [TALB(encoding=3, text="Blue Sky Songs")])
    t.setall("TIT2", [TIT2(encoding=3, text="Old %d" % n)])
    t.save(v2_version=3)
EOF

# The fixture sites; the server ends by itself when its input closes with this script.
coproc WEB { exec /usr/bin/python3 "$here/../support/web_fixture_server.py" --root "$here/../data/web/sites" --log "$scratch/web.log"; }
ports=""
read -r -t 30 ports <&"${WEB[0]}" || true
port() { /usr/bin/python3 -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$ports" "$1"; }
if [[ -z "$ports" ]]; then
  fail "the fixture sites did not start"
  exit 1
fi
export TAGVANE_SITES="http://127.0.0.1:$(port guide)/;http://127.0.0.1:$(port cddb)/"

# The folder as a flat list; the three rows selected.
if start_on "$music"; then
  select_rows 189
  import -window root "$out/x11_album_list.png"
  key shift+F5
  # The grabber's caption becomes the album's once found.
  grabber=$(timeout 60 xdotool search --sync --onlyvisible --name '^(WebGrabber|Blue Sky Songs - The Testers)$' | head -1)
  if [[ -z "$grabber" ]]; then
    fail "no web grabber"
    import -window root "$out/x11_album_no_grabber.png"
  else
    # The automatic road on the fixture site: search, result page, album page.
    for _ in $(seq 1 60); do
      grep -q '"/album.html"' "$scratch/web.log" 2>/dev/null && break
      sleep 0.5
    done
    sleep 4
    import -window root "$out/x11_album_grabber.png"
    # Its OK, asked of the grabber's window wherever it opened.
    wclick "$grabber" 654 553
    sleep 3
    import -window root "$out/x11_album_builder.png"
    key ctrl+b
    sleep 2
    import -window root "$out/x11_album_chooser.png"
    # The chooser: Select All, then its OK, asked of its window wherever it opened.
    chooser=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tag Fields$' | head -1)
    wclick "$chooser" 271 94
    sleep 0.5
    wclick "$chooser" 204 262
    sleep 5
    import -window root "$out/x11_album_built.png"
    got=$(tags)
    want=$'Morning Light.mp3|The Testers|Blue Sky Songs|Morning Light|1\nOpen Road.mp3|The Testers|Blue Sky Songs|Open Road|3\nPaper Moon.mp3|The Testers|Blue Sky Songs|Paper Moon|5'
    [[ "$got" == "$want" ]] || fail "after the build: $got"
    # The builder's Close.
    xdotool mousemove 412 556 click 1
    sleep 2
  fi
  import -window root "$out/x11_album_end.png"
  stop
fi

[[ $failures -eq 0 ]] && echo "x11 album: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
