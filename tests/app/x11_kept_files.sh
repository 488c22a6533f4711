#!/usr/bin/env bash
# The real program started under an X display (run it under xvfb-run) on settings files a
# failing disk or another user could leave: the registry store
# ($XDG_CONFIG_HOME/norlith-tagvane/registry) and "qor.ini" with a key nested 20,000 deep,
# "qor.ini" as a link to /dev/zero and the registry store as a named pipe.
#   - every start shows the main window and every close ends the program;
#   - a nested file is written back at the close no larger than it was, the deep key once;
#   - what is no file is moved aside (to "<name>.refused", kept as it was), one message
#     names both, and the close writes a fresh file in its place;
#   - the options' OK writes both files while the program runs.
#   x11_kept_files.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 kept files"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

registry=$XDG_CONFIG_HOME/norlith-tagvane/registry
# A first start and close write the usual settings in both files.
start && stop
ini=$(find "$app" "$XDG_CONFIG_HOME" -name qor.ini | head -1)
[[ -f "$registry" ]] || fail "the first close wrote no registry store"
[[ -n "$ini" ]] || { fail "the first close wrote no qor.ini"; exit 1; }

# The same path 20,000 levels deep in both files (a '\' in the registry store is written "\\").
deep=$(/usr/bin/python3 -c 'print("\\".join(["a"] * 20000))')
deep_reg=$(/usr/bin/python3 -c 'print("\\\\".join(["a"] * 20000))')
printf '\r\n[%s]\r\nv=1\r\n' "$deep" >>"$ini"
printf '[%s]\n"v"=dword:00000001\n' "$deep_reg" >>"$registry"
ini_before=$(stat -c %s "$ini")
registry_before=$(stat -c %s "$registry")
if start; then
  stop
  # A close may store a few values more than it read (the window's place): a kilobyte.
  ini_after=$(stat -c %s "$ini")
  registry_after=$(stat -c %s "$registry")
  ((ini_after <= ini_before + 1024)) || fail "qor.ini grew from $ini_before to $ini_after bytes"
  ((registry_after <= registry_before + 1024)) || fail "the registry grew from $registry_before to $registry_after bytes"
  [[ $(grep -c -F "[$deep]" "$ini") == 1 ]] || fail "qor.ini does not hold the deep section once"
  [[ $(grep -c -F "[$deep_reg]" "$registry") == 1 ]] || fail "the registry does not hold the deep key once"
fi

# qor.ini as a link to /dev/zero, the registry store as a named pipe.
rm -f "$ini" "$registry"
ln -s /dev/zero "$ini"
mkfifo "$registry"
if start; then
  import -window "$wid" "$out/kept_files.png" 2>/dev/null
  # One message names both files set aside; Return closes it.
  box=$(window_named '^Norlith Tagvane$' 30)
  if [[ -n "$box" ]]; then
    focus_on "$box"
    xdotool key --clearmodifiers Return
    wait_until 20 gone "$box" || fail "Return did not close the message"
  else
    fail "no message told of the files set aside"
  fi
  grep -q 'qor.ini.refused' "$scratch/out.log" || fail "the note did not name qor.ini.refused"
  grep -q 'registry.refused' "$scratch/out.log" || fail "the note did not name registry.refused"
  stop
  [[ "$(readlink "$ini.refused")" == /dev/zero ]] || fail "the link was not set aside as it was"
  [[ -p "$registry.refused" ]] || fail "the named pipe was not set aside"
  [[ -f "$ini" && ! -L "$ini" ]] || fail "the close wrote no fresh qor.ini"
  [[ -f "$registry" && ! -p "$registry" ]] || fail "the close wrote no fresh registry store"
  head -1 "$ini" | grep -q '^;Automatically generated file' || fail "the fresh qor.ini has no header"
fi
# The options' OK is a save point: both files are written there, while the program runs.
inode() { stat -c %i "$1" 2>/dev/null; }
rewritten() { [[ "$(inode "$ini")" != "$ini_inode" && "$(inode "$registry")" != "$registry_inode" ]]; }
if start; then
  ini_inode=$(inode "$ini")
  registry_inode=$(inode "$registry")
  if options_dialog && options_ok; then
    wait_until 20 rewritten || fail "the options' OK did not write qor.ini and the registry store"
    head -1 "$ini" | grep -q '^;Automatically generated file' || fail "the OK's qor.ini has no header"
  fi
  stop
fi
[[ $failures -eq 0 ]] && echo "$X11_NAME: ok (screenshot in $out)"
[[ $failures -eq 0 ]]
