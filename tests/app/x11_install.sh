#!/usr/bin/env bash
# The program as a user installs it (run it under xvfb-run): `cmake --install` of the build
# that made TAGVANE_BINARY into a scratch prefix, then the installed desktop entry opened on
# two of three fixture MP3s with `gio launch`, with a fresh home and the XDG variables unset.
# The window must list their folder with those two selected; Web / DB > Database Viewer,
# through the menu, creates the catalogue; Ctrl+F8 saves the selected files into it as an
# album, read back by tools/sqlrun (the two titles, not the third). A second start with the
# folder opens a window of its own on a track list of its own. Data and settings must be
# under the home's ~/.local/share and ~/.config, and the prefix must be unchanged after it.
# Screenshots go to OUT for a person to look at.
#   x11_install.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 install"
source "$(dirname "$(realpath "$0")")/x11_program.sh"
key() { xdotool key --clearmodifiers "$@"; }
waitwin() { window_named "^$1\$"; }

# TAGVANE_BINARY is <build>/app/tagvane; its build folder holds the install rules and sqlrun.
build=$(dirname "$(dirname "$binary")")
sqlrun=$build/tools/sqlrun/sqlrun
[[ -x "$sqlrun" ]] || { fail "no $sqlrun"; exit 1; }
prefix=$scratch/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  fail "cmake --install failed: $(tail -3 "$scratch/install.log")"
  exit 1
fi
share=$prefix/share
for f in bin/tagvane share/norlith-tagvane/track_cfg.sql share/norlith-tagvane/qor_database.sql \
  share/norlith-tagvane/tagvane-help.html share/applications/norlith-tagvane.desktop; do
  [[ -f "$prefix/$f" ]] || fail "not installed: $f"
done
desktop-file-validate "$share/applications/norlith-tagvane.desktop" >"$scratch/validate.log" 2>&1 ||
  fail "the desktop entry is not valid: $(cat "$scratch/validate.log")"
grep -qx 'Exec=tagvane %F' "$share/applications/norlith-tagvane.desktop" || fail "the desktop entry takes no files"
# The desktop offers the program for audio files as soon as it is installed: the install
# refreshed the MIME cache of the prefix's applications, which gio reads through XDG_DATA_DIRS
# as it reads /usr/local/share on a user's machine (and offers only a program found on PATH).
[[ -s "$share/applications/mimeinfo.cache" ]] || fail "the install left no MIME cache in $share/applications"
for type in audio/flac audio/mpeg; do
  offered=$(PATH="$prefix/bin:$PATH" XDG_DATA_DIRS="$share:/usr/share" XDG_DATA_HOME="$scratch/no-data-home" gio mime "$type" 2>&1)
  grep -q 'norlith-tagvane.desktop' <<<"$offered" || fail "gio mime $type does not list the program: $offered"
done
# Each hicolor size holds a picture of that size (PIL reads it).
for size in 16 24 32 48 64 128 256; do
  got=$(/usr/bin/python3 -c 'import sys; from PIL import Image; print("%dx%d" % Image.open(sys.argv[1]).size)' \
    "$share/icons/hicolor/${size}x${size}/apps/norlith-tagvane.png" 2>&1)
  [[ "$got" == "${size}x${size}" ]] || fail "icon ${size}x${size}: $got"
done
listing() { (cd "$prefix" && find . -printf '%p %y %s %T@\n' | sort); }
before=$(listing)

# The installed program, not the portable copy: a fresh home, the XDG defaults.
app=$prefix/bin
unset XDG_DATA_HOME XDG_CONFIG_HOME
export PATH=$prefix/bin:$PATH
data=$HOME/.local/share/norlith-tagvane
config=$HOME/.config/norlith-tagvane

music=$HOME/Album
album_folder "$music" 3
/usr/bin/python3 - "$music" <<'EOF'
import os, sys
from mutagen.id3 import ID3, TPE1, TALB, TIT2
for name in sorted(os.listdir(sys.argv[1])):
    t = ID3(os.path.join(sys.argv[1], name))
    t.setall("TPE1", [TPE1(encoding=3, text="The Testers")])
    t.setall("TALB", [TALB(encoding=3, text="Blue Sky Songs")])
    t.setall("TIT2", [TIT2(encoding=3, text=os.path.splitext(name)[0])])
    t.save(v2_version=3)
EOF

# Opened from the desktop: gio starts the entry's Exec line with the two files. The window's
# process is this run's when its executable is the one in the scratch prefix.
gio launch "$share/applications/norlith-tagvane.desktop" "$music/Morning Light.mp3" "$music/Paper Moon.mp3" \
  >"$scratch/out.log" 2>&1 &
launcher=$!
# The launcher's work counts for the guards (program_wait.sh).
watch_pids+=("$launcher")
wid=$(waitwin 'Norlith Tagvane 2 ')
wait "$launcher" 2>/dev/null
if [[ -z "$wid" ]]; then
  fail "the desktop entry opened no main window: $(cat "$scratch/out.log")"
  exit 1
fi
found=$(xdotool getwindowpid "$wid" 2>/dev/null)
if [[ "$found" =~ ^[0-9]+$ ]] && ((found > 0)) && [[ "$(readlink "/proc/$found/exe")" == "$prefix/bin/tagvane" ]]; then
  pid=$found
else
  fail "the main window is not the installed program's (pid '$found')"
  exit 1
fi
# The first show and the scan of the folder.
wait_until 60 lists_folder "$music" "$data/Tracklist/Default.lst" || fail "the folder was not listed: $(listed_files "$data/Tracklist/Default.lst")"
rest "$wid"
import -window root "$out/x11_install_opened.png"
[[ -n "$(ls -A "$prefix/bin" | grep -vx tagvane)" ]] && fail "the program wrote beside itself: $(ls "$prefix/bin")"

# Web / DB > Database Viewer through the menu: Alt, W opens the menu, Up wraps to its last
# entry. Its first activation makes the default catalogue.
focus_on "$wid"
key alt
mark_windows
key w
wait_until 10 dropped || fail "Alt, W dropped no menu"
rest "$wid"
import -window root "$out/x11_install_menu.png"
key Up
key Return
# Its caption is the catalogue's path once it is open.
viewer=$(waitwin '(Tagvane DB Editor|.*/Database/Default.mbd)')
[[ -n "$viewer" ]] && rest "$viewer"
import -window root "$out/x11_install_viewer.png"
if [[ -z "$viewer" ]]; then
  fail "Web / DB > Database Viewer opened no catalogue window"
else
  focus_on "$viewer"
  key alt+F4
  wait_until 20 gone "$viewer" || fail "Alt+F4 did not close the catalogue window"
fi
catalogue=$data/Database/Default.mbd
[[ -f "$catalogue" ]] || fail "no catalogue under the data folder: $(find "$HOME" -maxdepth 4 | head -30)"
# Read on a copy (sqlrun_copy): a reader of the file itself holds off the program's writes,
# and the program then refuses to save ("being written by another program").
admin=$(printf 'SELECT vkDS FROM ADMIN;\n' | sqlrun_copy "$catalogue" 2>&1 | tr -d '\r')
[[ "$admin" == $'vkDS\nNorlith Tagvane Database' ]] || fail "the catalogue's identity row: $admin"

# Ctrl+F8 saves the selection (the two files the desktop gave) as an album; the builder
# closes by itself when it is done.
focus_on "$wid"
key ctrl+F8
# Until the catalogue holds the album and the builder has closed by itself.
stored_tracks() { tracks=$(printf 'SELECT TR_TITLE FROM TRACKS ORDER BY TR_TITLE;\n' | sqlrun_copy "$catalogue" 2>&1 | tr -d '\r'); }
saved() { stored_tracks && [[ "$tracks" == $'TR_TITLE\nMorning Light\nPaper Moon' ]] && ! has_named '^Set filenames$'; }
wait_until 30 saved
rest "$wid"
import -window root "$out/x11_install_saved.png"
stored_tracks
has_named '^Set filenames$' && fail "the album builder stayed open after saving"
[[ "$tracks" == $'TR_TITLE\nMorning Light\nPaper Moon' ]] || fail "the saved album's tracks (the selection): $tracks"
albums=$(printf 'SELECT ART_NAME, ALB_NAME FROM ARTISTS, ALBUMS WHERE ALBUMS.ID_ARTIST = ARTISTS.ID;\n' |
  sqlrun_copy "$catalogue" 2>&1 | tr -d '\r')
[[ "$albums" == $'ART_NAME,ALB_NAME\nThe Testers,Blue Sky Songs' ]] || fail "the saved album: $albums"

# A second start, the Exec line with the folder, opens a window of its own; while the first
# holds the default track list it lists into one of its own, gone when it closes.
lists() { (cd "$data/Tracklist" && ls -- *.lst 2>/dev/null | sort | tr '\n' ' '); }
"$prefix/bin/tagvane" "$music" >"$scratch/second.log" 2>&1 &
second=$!
watch_pids+=("$second")
second_wid=""
# second_up: the second window is shown, or the second program has ended (no use waiting).
second_up() {
  local w
  second_wid=""
  if find_named '^Norlith Tagvane 2 $'; then
    for w in $found; do [[ $w == "$wid" ]] || { second_wid=$w; break; }; done
  fi
  [[ -n "$second_wid" ]] || ended "$second"
}
wait_until 60 second_up
if [[ -z "$second_wid" ]]; then
  fail "a second start opened no window: $(cat "$scratch/second.log")"
else
  second_list() { [[ "$(lists)" =~ ^[0-9]+-[0-9]+\.lst\ Default\.lst\ $ ]]; }
  wait_until 30 second_list
  rest "$second_wid"
  import -window root "$out/x11_install_second.png"
  second_list || fail "the second window's track list: $(lists)"
  focus_on "$second_wid"
  key alt+F4
  wait_until 10 ended "$second"
  if kill -0 "$second" 2>/dev/null; then
    fail "Alt+F4 did not end the second program"
    kill "$second"
  fi
  wait "$second" 2>/dev/null
  [[ "$(lists)" == "Default.lst " ]] || fail "the second window left its track list: $(lists)"
fi
stop

# Data and settings in the home's XDG folders; the prefix as installed.
for f in "$config/qor.ini" "$data/Tracklist/Default.lst" "$catalogue"; do
  [[ -f "$f" ]] || fail "missing after the run: $f"
done
after=$(listing)
[[ "$after" == "$before" ]] || fail "the run changed the prefix: $(diff <(echo "$before") <(echo "$after") | head -20)"
find "$HOME" -path "$music" -prune -o -type f -print | sed "s|^$HOME/||" | sort >"$out/x11_install_home.txt"

[[ $failures -eq 0 ]] && echo "x11 install: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
