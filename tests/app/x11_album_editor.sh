#!/usr/bin/env bash
# The album builder's full tag editor from the real program under an X display (run it under
# xvfb-run): three fixture MP3s, each with a composer and a band of its own (mutagen). F5 lists
# them, clicks select them, Shift+F5 (Get Album) opens the builder and its web grabber on the
# fixture music-guide site, whose Cancel keeps the files as rows. A double-click on the first
# row opens the editor, which must show that file's composer (copied out through the
# clipboard); a new composer typed there and its OK clicked, then Ctrl+B builds the album with every field
# chosen. mutagen reads the new composer from that file and the other files' composers and
# bands as they were (a row that lost a field would have emptied it in the build).
# Screenshots go to OUT for a person to look at.
#   x11_album_editor.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 album editor"
source "$(dirname "$(realpath "$0")")/x11_program.sh"
key() { xdotool key --clearmodifiers "$@"; }
# tags: "name|composer|band" of each MP3 in the folder, read by mutagen.
tags() {
  /usr/bin/python3 - "$music" <<'PY'
import os, sys
from mutagen.id3 import ID3
for name in sorted(os.listdir(sys.argv[1])):
    t = ID3(os.path.join(sys.argv[1], name))
    print("%s|%s|%s" % (name, t.get("TCOM"), t.get("TPE2")))
PY
}
built() { got=$(tags); [[ "$got" == "$want" ]]; }
grabbed() { showing "$1" && grabber=$shown; }
builder_up() {
  showing '^Set filenames$' || return 1
  builder=$shown
  focused "$shown" || { xdotool windowfocus "$shown" 2>/dev/null; return 1; }
}
# box_text: the focused box's whole text, copied out through the clipboard (sets boxtext).
box_text() {
  key ctrl+a ctrl+c
  boxtext=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r')
  [[ -n "$boxtext" ]]
}

music=$HOME/Album
album_folder "$music" 3
/usr/bin/python3 - "$music" <<'PY'
import os, sys
from mutagen.id3 import ID3, TPE1, TALB, TCOM, TPE2
for name in sorted(os.listdir(sys.argv[1])):
    t = ID3(os.path.join(sys.argv[1], name))
    stem = os.path.splitext(name)[0]
    t.setall("TPE1", [TPE1(encoding=3, text="The Testers")])
    t.setall("TALB", [TALB(encoding=3, text="Blue Sky Songs")])
    t.setall("TCOM", [TCOM(encoding=3, text="Composer of " + stem)])
    t.setall("TPE2", [TPE2(encoding=3, text="Band of " + stem)])
    t.save(v2_version=3)
PY
before=$(tags)

cp -r "$here/../data/web/sites" "$scratch/sites"
coproc WEB { exec /usr/bin/python3 "$here/../support/web_fixture_server.py" --root "$scratch/sites" --log "$scratch/web.log"; }
ports=""
read -r -t 30 ports <&"${WEB[0]}" || true
port() { /usr/bin/python3 -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$ports" "$1"; }
if [[ -z "$ports" ]]; then
  fail "the fixture sites did not start"
  exit 1
fi
export TAGVANE_SITES="http://127.0.0.1:$(port guide)/;http://127.0.0.1:$(port cddb)/"

if start_on "$music"; then
  select_rows 189
  key shift+F5
  grabber=""
  if ! wait_until 60 grabbed '^(WebGrabber|Blue Sky Songs - The Testers)$'; then
    fail "no web grabber"
    import -window root "$out/x11_album_editor_no_grabber.png"
  else
    # The grabber's Cancel: the builder keeps the files as its rows.
    rest "$grabber"
    wclick "$grabber" 736 553
    wait_until 30 unmapped "$grabber" || fail "the grabber's Cancel left it open"
    wait_until 30 builder_up || fail "the builder did not come back after Cancel"
    rest "$builder"
    import -window root "$out/x11_album_editor_rows.png"
    # A double-click on the first row: the full tag editor.
    xdotool mousemove --window "$builder" 120 120 click --repeat 2 --delay 80 1
    if ! wait_until 30 shown_focused '^Editor$'; then
      fail "a double-click on a row opened no editor"
      import -window root "$out/x11_album_editor_no_editor.png"
    else
      editor=$shown
      rest "$editor"
      import -window root "$out/x11_album_editor_open.png"
      wclick "$editor" 300 300
      wait_until 10 box_text || fail "no text in the composer box"
      first=${boxtext#Composer of }
      [[ "$boxtext" == "Composer of "* && -f "$music/$first.mp3" ]] ||
        fail "the editor shows no composer of a file: '$boxtext'"
      xtype "New Composer"
      import -window root "$out/x11_album_editor_typed.png"
      wclick "$editor" 339 420
      wait_until 30 unmapped "$editor" || fail "OK left the editor open"
    fi
    wait_until 30 builder_up || fail "the builder did not come back after the editor"
    key ctrl+b
    wait_until 60 showing '^Tag Fields$' || fail "Ctrl+B showed no field chooser"
    chooser=$shown
    wclick "$chooser" 271 94
    wclick "$chooser" 204 262
    wait_until 60 unmapped "$chooser" || fail "the field chooser's OK left it open"
    want=$(sed "s/^\(${first:-none}\.mp3\)|Composer of [^|]*|/\1|New Composer|/" <<<"$before")
    wait_until 60 built || fail "after the build: $got (wanted $want)"
    import -window root "$out/x11_album_editor_built.png"
    xdotool mousemove 412 556 click 1
    wait_until 30 gone_named '^Set filenames$' || fail "the builder's Close left it open"
  fi
  stop
fi

[[ $failures -eq 0 ]] && echo "x11 album editor: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
