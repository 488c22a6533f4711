#!/usr/bin/env bash
# The album builder from the real program under an X display (run it under xvfb-run): a
# portable copy of the executable on three fixture MP3s (scan_fixture.py) tagged as the
# fixture album and named by three of its titles. F5 lists them, clicks select them,
# Shift+F5 opens the builder, whose first activation runs the web grabber on the fixture
# music-guide site (tests/data/web/sites served by web_fixture_server.py, TAGVANE_SITES
# pointed at it); the grabber's OK fills the builder, Ctrl+B builds the album with every
# field chosen ("Album Cover Art" ticked only after the search found the album). mutagen reads
# the album's titles, numbers and cover from the files tied by title. Then the site's result
# page is cut short: a second Get Album names the album it found no link for (its log read
# through the clipboard), Enter in its address box loads a typed address, and its OK keeps
# the builder's rows (a second build writes their titles back). Last the site answers 500:
# the grabber's log names the site, its search page and the status.
# Screenshots go to OUT for a person to look at.
#   x11_album.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 album"
source "$(dirname "$(realpath "$0")")/x11_program.sh"
# Keys and clicks to one window are handled in the order they come: no pause between them;
# the waits are for the windows, the fixture site's log, the files and the clipboard.
key() { xdotool key --clearmodifiers "$@"; }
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
# pictures: per MP3, "cover" when its one APIC frame holds the fixture site's cover, else
# how many pictures it holds.
pictures() {
  /usr/bin/python3 - "$music" "$scratch/sites/guide/cover_album_big.jpg" <<'EOF'
import os, sys
from mutagen.id3 import ID3
cover = open(sys.argv[2], "rb").read()
for name in sorted(os.listdir(sys.argv[1])):
    frames = ID3(os.path.join(sys.argv[1], name)).getall("APIC")
    print("cover" if len(frames) == 1 and frames[0].data == cover else "%d pictures" % len(frames))
EOF
}
# retitle: every MP3's title becomes "Changed".
retitle() {
  /usr/bin/python3 - "$music" <<'EOF'
import os, sys
from mutagen.id3 import ID3, TIT2
for name in sorted(os.listdir(sys.argv[1])):
    t = ID3(os.path.join(sys.argv[1], name))
    t.setall("TIT2", [TIT2(encoding=3, text="Changed")])
    t.save(v2_version=3)
EOF
}
# choose_all: the builder's field chooser (after Ctrl+B): Select All, then its OK, asked of its
# window wherever it opened, until it closes.
choose_all() {
  local chooser
  wait_until 60 showing '^Tag Fields$' || { fail "Ctrl+B showed no field chooser"; return 1; }
  chooser=$shown
  wclick "$chooser" 271 94
  wclick "$chooser" 204 262
  wait_until 60 unmapped "$chooser" || fail "the field chooser's OK left it open"
}
# built: whether the files hold what the build writes yet ($want; a minute at most, as the
# build runs at the machine's pace).
built() { got=$(tags); [[ "$got" == "$want" ]]; }
# requests PATH: how many times the fixture site was asked for PATH.
requests() { grep -c "\"$1\"" "$scratch/web.log" 2>/dev/null; }
# requested PATH N: whether the site was asked for PATH more than N times.
requested() { (($(requests "$1") > $2)); }
# grabbed REGEX: the grabber open, a window whose caption matches REGEX; sets grabber.
grabbed() { showing "$1" && grabber=$shown; }
# log_says TEXT: whether the grabber's log, copied through the clipboard, holds a line TEXT
# (sets logtext). Asked again until the copy of the log with that line came.
log_says() {
  wclick "$grabber" 300 400
  key ctrl+a ctrl+c
  logtext=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r')
  grep -qxF "$1" <<<"$logtext"
}
# builder_up: the album builder with the keyboard (its F5 and Ctrl+B go to it).
builder_up() {
  showing '^Set filenames$' || return 1
  focused "$shown" || { xdotool windowfocus "$shown" 2>/dev/null; return 1; }
}
# cover_fetched: the cover the grabber downloads, whole, in the program's Temp folder.
cover_fetched() {
  local f
  for f in "$app"/Temp/*.jpg; do cmp -s "$f" "$scratch/sites/guide/cover_album_big.jpg" && return 0; done
  return 1
}

music=$HOME/Album
album_folder "$music" 3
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
# A copy, so that a page can be broken later.
cp -r "$here/../data/web/sites" "$scratch/sites"
cp "$scratch/sites/guide/result.html" "$scratch/sites/guide/result.html.orig"
coproc WEB { exec /usr/bin/python3 "$here/../support/web_fixture_server.py" --root "$scratch/sites" --log "$scratch/web.log"; }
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
  select_rows 189 3/3
  import -window root "$out/x11_album_list.png"
  # The key goes where the input focus is: the main window, asserted before the press.
  focus_on "$wid" || fail "the main window never took the focus"
  key shift+F5
  grabber=""
  if ! wait_until 60 grabbed '^(WebGrabber|Blue Sky Songs - The Testers)$'; then
    fail "no web grabber (the focus on $(xdotool getwindowfocus getwindowname 2>/dev/null), the windows: $(
      for w in $(windows); do xdotool getwindowname "$w" 2>/dev/null; done | tr '\n' '|'))"
    import -window root "$out/x11_album_no_grabber.png"
  else
    # The automatic road on the fixture site: search, result page, album page; the
    # grabber's caption becomes the album's once it read the album page.
    wait_until 30 requested /album.html 0 || fail "the grabber never asked for the album page"
    wait_until 30 grabbed '^Blue Sky Songs - The Testers$' || fail "the grabber did not take the album page"
    rest "$grabber"
    import -window root "$out/x11_album_grabber.png"
    # "Album Cover Art" ticked only now: the album found gets its cover all the same.
    wclick "$grabber" 348 87
    wait_until 30 cover_fetched || fail "ticking the cover fetched no cover"
    rest "$grabber"
    import -window root "$out/x11_album_grabber_cover.png"
    # Its OK, asked of the grabber's window wherever it opened.
    wclick "$grabber" 654 553
    wait_until 30 unmapped "$grabber" || fail "the grabber's OK left it open"
    wait_until 30 builder_up || fail "the builder did not come back after the grabber"
    rest root
    import -window root "$out/x11_album_builder.png"
    key ctrl+b
    choose_all
    import -window root "$out/x11_album_built.png"
    want=$'Morning Light.mp3|The Testers|Blue Sky Songs|Morning Light|1\nOpen Road.mp3|The Testers|Blue Sky Songs|Open Road|3\nPaper Moon.mp3|The Testers|Blue Sky Songs|Paper Moon|5'
    wait_until 60 built || fail "after the build: $got"
    covers=$(pictures)
    [[ "$covers" == $'cover\ncover\ncover' ]] || fail "the cover ticked after the search is not in the files: $covers"

    # A result page cut short: the grabber names the album it found no link for, its address
    # box loads what is typed there, and its OK leaves the builder's rows (their titles,
    # written back by a second build over files whose titles were changed meanwhile).
    sed "/album.html/,\$d" "$scratch/sites/guide/result.html.orig" >"$scratch/sites/guide/result.html"
    retitle
    wait_until 30 builder_up || fail "no builder to search again from"
    key F5
    wait_until 60 grabbed '^(WebGrabber|Music guide: results)$' || fail "F5 in the builder opened no grabber"
    wait_until 30 requested /result.html 1 || fail "the grabber never asked for the result page again"
    # The log's text, through the clipboard.
    wait_until 30 log_says 'Album link not found: The Testers - Blue Sky Songs' ||
      fail "no word of the missing link: $logtext"
    import -window root "$out/x11_album_not_found.png"
    # "Web Page", the address box, an address typed and Enter.
    bios=$(requests /bio.html)
    wclick "$grabber" 40 185
    wclick "$grabber" 530 210
    key ctrl+a
    xdotool type --delay 20 "http://127.0.0.1:$(port guide)/bio.html"
    key Return
    wait_until 30 requested /bio.html "$bios" || fail "Enter in the address box loaded nothing"
    rest "$grabber"
    import -window root "$out/x11_album_address.png"
    wclick "$grabber" 97 185
    wclick "$grabber" 654 553
    if wait_until 10 shown_focused '^Get Album$'; then
      import -window root "$out/x11_album_no_tracks.png"
      key Return
      wait_until 10 gone_named '^Get Album$' || fail "Return left the word that nothing was found open"
    else
      fail "no word that nothing was found"
      import -window root "$out/x11_album_no_tracks.png"
    fi
    wait_until 30 builder_up || fail "the builder did not come back after the empty search"
    key ctrl+b
    choose_all
    wait_until 60 built || fail "the builder lost its rows to an empty search: $got"
    # The music guide answering 500 (its search page as the error's body): the grabber names
    # the site, the page and the status, submits nothing, and its status bar says the search
    # failed; its Cancel keeps the rows.
    echo 500 >"$scratch/sites/guide/h.htm.status"
    searches=$(grep -c '"/h.htm"' "$scratch/web.log")
    results=$(grep -c '"/result.html"' "$scratch/web.log")
    wait_until 30 builder_up || fail "no builder to search again from"
    key F5
    wait_until 60 grabbed '^(WebGrabber|Music guide: search)$' || fail "F5 in the builder opened no grabber"
    wait_until 30 requested /h.htm "$searches" || fail "the grabber never asked for the search page again"
    # The log is read through the clipboard until it names the failure (or a minute passes).
    failure="Music guide: http://127.0.0.1:$(port guide)/h.htm answered HTTP status 500"
    logged() {
      wclick "$grabber" 300 400
      key ctrl+a ctrl+c
      logtext=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r\n')
      grep -qF "$failure" <<<"$logtext"
    }
    wait_until 60 logged || fail "no word of the site's 500: $logtext"
    import -window root "$out/x11_album_failed.png"
    [[ $(grep -c '"/result.html"' "$scratch/web.log") -eq $results ]] || fail "the 500 page's form was submitted"
    rm -f "$scratch/sites/guide/h.htm.status"
    wclick "$grabber" 736 553
    wait_until 30 unmapped "$grabber" || fail "the grabber's Cancel left it open"
    wait_until 30 builder_up || fail "the builder did not come back after Cancel"
    # The builder's Close.
    xdotool mousemove 412 556 click 1
    wait_until 30 gone_named '^Set filenames$' || fail "the builder's Close left it open"
  fi
  import -window root "$out/x11_album_end.png"
  stop
fi

[[ $failures -eq 0 ]] && echo "x11 album: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
