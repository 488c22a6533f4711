#!/usr/bin/env bash
# The real program started under an X display (run it under xvfb-run) on what an older build
# left: a track list ("Tracklist/Default.lst") without the newest column, a column layout
# ("column_default.hdr") without the newest list column, and a settings file without some
# keys and with one this build does not know.
#   - the start lists the rows without a scan and without an error (the output has no
#     exception), and a screenshot of the window goes to OUT for a person to look at;
#   - the track list then has the newest column on every row (tools/sqlrun), and the layout
#     the close stores has every column of this build as a first start shows them;
#   - an installed program with an older install's copy of "track_cfg.sql" in its data
#     folder makes its track list from the script it ships, with the newest column.
#   x11_old_data.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 old data"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

sqlrun=$(realpath "$(dirname "$binary")/../tools/sqlrun/sqlrun")
make_corpus=$(realpath "$here/../../bench/bench_tagread_corpus.py")
music=$HOME/Music
if ! /usr/bin/python3 "$make_corpus" "$music" 8 mp3,flac,ogg >"$scratch/corpus.log" 2>&1; then
  fail "no files: $(tail -3 "$scratch/corpus.log")"
  exit 1
fi
files=$(find "$music" -type f ! -name '.*' | wc -l)

# hdr COMMAND FILE: "drop" removes the last column from a stored layout; "show" prints its
# column captions, one a line, "*" after a shown one.
hdr() {
  /usr/bin/python3 - "$@" <<'EOF'
import struct, sys
command, name = sys.argv[1], sys.argv[2]
data = open(name, "rb").read()
pos = 0
def take(n):
    global pos
    pos += n
    return data[pos - n:pos]
def num():
    return struct.unpack("<i", take(4))[0]
start = pos
version = 0
if num() < 0:
    version = num()
else:
    pos -= 4
count_at = pos
count = num()
columns = []
for _ in range(count):
    begin = pos
    text = take(2 * num()).decode("utf-16-le")
    take(2 * num())  # hint
    fields = [num() for _ in range(10)]  # width .. bidi mode, then the options
    options = fields[-1]
    take(4 * ((2 if version > 0 else 0) + (1 if version > 1 else 0)))
    columns.append((begin, pos, text, options))
positions = [num() for _ in range(count)]
rest = data[pos:]
if command == "show":
    for _, _, text, options in columns:
        print(text + (" *" if options & 0x80 else ""))
elif command == "drop":
    last = count - 1
    body = data[:count_at] + struct.pack("<i", last) + data[columns[0][0]:columns[last][0]]
    body += b"".join(struct.pack("<i", p) for p in positions if p != last)
    open(name, "wb").write(body + rest)
EOF
}

# A first run writes the settings, then a scan of the folder the track list and the layout.
# listed: the scan's rows all in the track list and no progress window left.
listed() {
  [[ "$(list_rows)" == "$files" ]] && gone_named '^Norlith Tagvane$'
}
if start_on "$music"; then
  wait_until 60 listed || fail "the first scan listed $(list_rows) rows of $files files"
  stop
fi
layout=$(find "$app" -iname column_default.hdr | head -1)
list=$app/Tracklist/Default.lst
[[ -n "$layout" && -f "$list" ]] || { fail "the first run left no layout or no track list"; exit 1; }
# This build's columns as a first start shows them, the newest last.
first=$(hdr show "$layout")
newest=$(echo "$first" | tail -1)
# count STATEMENT: the one number an SQL count answers (CSV lines end in CR LF).
count() { printf '%s' "$1" | "$sqlrun" "$list" - 2>&1 | tail -1 | tr -d '\r'; }
rows=$(count 'SELECT COUNT(*) FROM qorTRACK')
[[ "$rows" == "$files" ]] || fail "the scan listed $rows rows of $files files"

# What an older build leaves.
printf 'ALTER TABLE qorTRACK DROP (aExistsLyrics)' | "$sqlrun" "$list" - >/dev/null || fail "cannot drop the column"
if printf 'SELECT aExistsLyrics FROM qorTRACK' | "$sqlrun" "$list" - >/dev/null 2>&1; then
  fail "the old track list still has the newest column"
fi
hdr drop "$layout"
[[ "$(hdr show "$layout" | tail -1)" != "$newest" ]] || fail "the old layout still has the newest column"
sed -i '/^Tracklist_ShowHint=/d; /^Case_Mode=/d' "$app/qor.ini"
printf 'Option_Of_A_Newer_Build=1\r\n' >>"$app/qor.ini"

if start; then
  # The whole screen wide, so that every shown column is in the picture.
  xdotool windowmove "$wid" 0 0 windowsize "$wid" 100% 90%
  read -r screen_w _ < <(xdotool getdisplaygeometry)
  # spread: the window at the left edge and the screen's width, repainted.
  spread() {
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    ((X <= 0 && WIDTH >= screen_w - 10)) && settled "$wid"
  }
  wait_until 10 spread || fail "the window did not take the screen's width"
  import -window root "$out/x11_old_data.png"
  stop
fi
grep -iE "exception|field not found|terminate" "$scratch/out.log" && fail "the start reported an error"
with=$(count 'SELECT COUNT(*) FROM qorTRACK WHERE aExistsLyrics IS NULL')
[[ "$with" == "$files" ]] || fail "the track list has not gained the newest column on its $files rows: $with"
columns=$(hdr show "$layout")
echo "$X11_NAME: the stored layout's columns: $(echo "$columns" | paste -sd,)"
[[ "$columns" == "$first" ]] || fail "the stored layout has not every column as a first start shows it"

# An installed program (bin/ and share/norlith-tagvane/) whose data folder holds an older
# install's copy of "track_cfg.sql": the program reads the script it ships, so the track
# list it makes has the newest column.
inst=$scratch/inst
mkdir -p "$inst/bin" "$inst/share/norlith-tagvane"
cp "$app/tagvane" "$inst/bin/"
for script in track_cfg.sql qor_database.sql tagvane-help.html; do cp "$app/$script" "$inst/share/norlith-tagvane/"; done
data=$XDG_DATA_HOME/norlith-tagvane
mkdir -p "$data"
grep -v 'aExistsLyrics' "$app/track_cfg.sql" >"$data/track_cfg.sql"
app=$inst/bin
list=$data/Tracklist/Default.lst
if start; then stop; fi
[[ -f "$list" ]] || fail "the installed program made no track list in $data"
[[ "$(count 'SELECT COUNT(aExistsLyrics) FROM qorTRACK')" == 0 ]] ||
  fail "the installed program's track list lacks the newest column"

exit $((failures > 0))
