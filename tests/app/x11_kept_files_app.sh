#!/usr/bin/env bash
# The window's own files between runs, through the real program under an X display (run it
# under xvfb-run): sizes no one can use are fitted and stored fitted (Main_Width=0, a column
# layout with a header height of 2147483647, read back by an independent parser of the
# layout stream); a layout cut short is kept as "column_default.hdr.damaged" and the user is
# told (a message box, and the note on the standard error); a named pipe or a link to
# /dev/zero as a layout, a mask list, the remembered folders, the track list or its folder
# file neither stops the start nor the close, and each is moved aside to NAME.refused; a
# "qor.ini" cut short or garbled is kept as "qor.ini.damaged" and told, one in UTF-16 read.
#   x11_kept_files_app.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 kept files app"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

# The layout stream's header height, read by its own walk of the stream (not the program's);
# "bad" when the stream is not whole.
hdr_height() {
  # Only a plain file: a pipe left where the layout goes (a start that never came) would
  # hold the read, and the check, forever.
  [[ -f "$1" ]] || return 0
  python3 - "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], 'rb').read()
try:
    at = 0
    def i():
        global at
        v = struct.unpack_from('<i', b, at)[0]; at += 4; return v
    assert i() == -1 and i() == 3
    n = i()
    for _ in range(n):
        for _ in range(2):
            length = i()
            at += 2 * length
        at += 13 * 4
    at += 4 * n + 8
    h = i()
    at += 12; at += 4; name = i(); at += name + 20
    print(h if at == len(b) else 'bad')
except Exception:
    print('bad')
PY
}
# dismiss_note: the message box that tells of files set aside is shown; Return closes it.
dismiss_note() {
  local box
  box=$(window_named '^Norlith Tagvane$' 30)
  if [[ -z "$box" ]]; then
    fail "no message told of the files set aside ($1)"
    return
  fi
  import -window "$box" "$out/note_$1.png" 2>/dev/null
  focus_on "$box"
  xdotool key --clearmodifiers Return
  wait_until 20 gone "$box" || fail "Return did not close the message ($1)"
}

# The first start writes the settings and the layout.
start && stop
setup=$(ls -d "$app"/[Ss]etup | head -1)
hdr=$setup/column_default.hdr
[[ "$(hdr_height "$hdr")" =~ ^[0-9]+$ ]] || fail "the first close wrote no whole layout"
cp "$hdr" "$scratch/good.hdr"

# Main_Width=0, Main_Height=0 and a header 2147483647 pixels high: fitted, and stored so.
sed -i "s|^Main_Width=.*|Main_Width=0\r|; s|^Main_Height=.*|Main_Height=0\r|" "$app/qor.ini"
python3 - "$hdr" <<'PY'
import struct, sys
p = sys.argv[1]; b = bytearray(open(p, 'rb').read()); at = 12
n = struct.unpack_from('<i', b, 8)[0]
for _ in range(n):
    for _ in range(2): at += 4 + 2 * struct.unpack_from('<i', b, at)[0]
    at += 13 * 4
at += 4 * n + 8
struct.pack_into('<i', b, at, 2147483647)
open(p, 'wb').write(b)
PY
[[ "$(hdr_height "$hdr")" == 2147483647 ]] || fail "the huge header height was not put in place"
if start; then
  read -r width height < <(xdotool getwindowgeometry --shell "$wid" | awk -F= '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print w, h}')
  ((width >= 400 && height >= 300)) || fail "Main_Width=0 made a window of ${width}x${height}"
  stop
fi
grep -q $'^Main_Width=0\r$' "$app/qor.ini" && fail "Main_Width=0 was stored again"
grep -q $'^Main_Height=0\r$' "$app/qor.ini" && fail "Main_Height=0 was stored again"
[[ "$(hdr_height "$hdr")" == 256 ]] || fail "the layout's header height is $(hdr_height "$hdr") after the close, not 256"

# A layout cut short by one byte: kept beside itself, the user told, a whole one written.
head -c -1 "$scratch/good.hdr" >"$hdr"
cp "$hdr" "$scratch/cut.hdr"
if start; then
  dismiss_note damaged
  stop
fi
cmp -s "$scratch/cut.hdr" "$hdr.damaged" || fail "the cut layout was not kept as column_default.hdr.damaged"
grep -q 'column_default.hdr.damaged' "$scratch/out.log" || fail "the note did not name the kept copy"
[[ "$(hdr_height "$hdr")" =~ ^[0-9]+$ ]] || fail "no whole layout was written after the damaged one"

# Pipes and a link to /dev/zero where the window reads its files: the start and the close
# go on, each is moved aside and the user told once.
rm -f "$hdr" "$setup/struct_list.dat" "$setup/folders.dat" "$app/Tracklist/Default.lst" \
  "$app/Tracklist/Default.lst.folder"
mkfifo "$hdr" "$setup/struct_list.dat" "$app/Tracklist/Default.lst.folder"
ln -s /dev/zero "$setup/folders.dat"
ln -s /dev/zero "$app/Tracklist/Default.lst"
# Newer than the settings, so that the start reads the list's folder file.
touch -h "$app/Tracklist/Default.lst.folder"
if start; then
  dismiss_note refused
  stop
fi
for f in "$hdr" "$setup/struct_list.dat" "$app/Tracklist/Default.lst.folder"; do
  [[ -p "$f.refused" ]] || fail "$(basename "$f"): the pipe was not moved to .refused"
  [[ -p "$f" ]] && fail "$(basename "$f") is still a pipe"
done
for f in "$setup/folders.dat" "$app/Tracklist/Default.lst"; do
  [[ -L "$f.refused" ]] || fail "$(basename "$f"): the link to /dev/zero was not moved to .refused"
done
[[ "$(hdr_height "$hdr")" =~ ^[0-9]+$ ]] || fail "no layout was written in place of the pipe"
[[ -f "$setup/struct_list.dat" && $(grep -c '' "$setup/struct_list.dat") -eq 15 ]] || fail "struct_list.dat was not written again with its defaults"
for name in column_default.hdr struct_list.dat folders.dat Default.lst Default.lst.folder; do
  grep -q "$name.refused" "$scratch/out.log" || fail "the note did not name $name"
done

# The settings file: one cut short in its last line, one holding a byte that is no text, one
# in UTF-16 (as Python's codec writes it). The first two are kept beside themselves byte for
# byte, the user told once naming the copy, and the close writes a whole file; the cut one
# keeps what it held before the cut (the window's width), the garbled one starts as a first
# start does. The UTF-16 one is read as it is, with no word.
ini=$app/qor.ini
win_width() { xdotool getwindowgeometry --shell "$wid" | awk -F= '/^WIDTH/{print $2}'; }
ini_value() { tr -d '\r' <"$ini" | sed -n "s/^$1=//p"; }
sed -i "s|^Main_Width=.*|Main_Width=640\r|" "$ini"
grep -q $'^Main_Width=640\r$' "$ini" || fail "the width was not put in place"
printf 'Zz_Last=12345' >>"$ini"
cp "$ini" "$scratch/cut.ini"
if start; then
  [[ "$(win_width)" == 640 ]] || fail "the cut settings file's width was not used: $(win_width)"
  dismiss_note ini_cut
  stop
fi
cmp -s "$scratch/cut.ini" "$ini.damaged" || fail "the cut settings file was not kept as qor.ini.damaged"
grep -q 'qor.ini.damaged' "$scratch/out.log" || fail "the note did not name qor.ini.damaged"
[[ "$(ini_value Main_Width)" == 640 ]] || fail "the close did not keep the width read before the cut"
[[ "$(tail -c 2 "$ini" | od -An -c | tr -d ' ')" == '\r\n' ]] || fail "the close wrote no whole settings file"
grep -q Zz_Last "$ini" && fail "the cut line was stored again"

sed -i "s|^Main_Height=.*|Main_Height=\xff\r|" "$ini"
cp "$ini" "$scratch/garbled.ini"
if start; then
  [[ "$(win_width)" == 800 ]] || fail "the garbled settings file did not start as a first start: width $(win_width)"
  dismiss_note ini_garbled
  import -window "$wid" "$out/garbled_settings.png" 2>/dev/null
  stop
fi
cmp -s "$scratch/garbled.ini" "$ini.damaged" || fail "the garbled settings file was not kept as qor.ini.damaged"
grep -q 'garbled' "$scratch/out.log" || fail "the note did not say the settings file is garbled"
[[ "$(ini_value Main_Width)" == 800 ]] || fail "the close after the garbled file stored width $(ini_value Main_Width)"

sed -i "s|^Main_Width=.*|Main_Width=640\r|" "$ini"
python3 -c 'import sys; t = open(sys.argv[1], "rb").read().decode("utf-8"); open(sys.argv[1], "wb").write(t.encode("utf-16"))' "$ini"
rm -f "$ini.damaged"
if start; then
  [[ "$(win_width)" == 640 ]] || fail "the UTF-16 settings file's width was not used: $(win_width)"
  stop
fi
[[ -e "$ini.damaged" ]] && fail "the UTF-16 settings file was set aside"
grep -q 'settings file' "$scratch/out.log" && fail "the UTF-16 settings file was reported: $(cat "$scratch/out.log")"
[[ "$(ini_value Main_Width)" == 640 ]] || fail "the UTF-16 file was not written back as UTF-8 with its width"

[[ $failures -eq 0 ]] && echo "x11 kept files: ok (messages in $out)"
[[ $failures -eq 0 ]]
