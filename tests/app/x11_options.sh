#!/usr/bin/env bash
# The options dialog of the real program under an X display (run it under xvfb-run): with
# "DoubleClickMode=1" stored and the dialog opening on its "Interface" page, F12 and OK
# (Return) without a change must leave "qor.ini" byte for byte as a run without the dialog
# writes it. A screenshot of the dialog goes to OUT for a person to look at.
#   x11_options.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 options"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

# The first start writes the settings; then the choices other than the defaults.
start && stop
sed -i "s|^DoubleClickMode=.*|DoubleClickMode=1\r|; s|^TabOptions=.*|TabOptions=4\r|; \
s|^Case_Mode=.*|Case_Mode=4\r|; s|^DefaultID3=.*|DefaultID3=1\r|" "$app/qor.ini"
# What a run without the dialog writes.
start && stop
cp "$app/qor.ini" "$out/before.ini"

if start; then
  if options_dialog; then
    import -window "$dialog" "$out/options.png" 2>/dev/null
    options_ok
  fi
  stop
fi
grep -q $'^DoubleClickMode=1\r$' "$app/qor.ini" || fail "DoubleClickMode is no longer 1"
if ! cmp -s "$out/before.ini" "$app/qor.ini"; then
  fail "OK without a change rewrote qor.ini:"
  diff <(tr -d '\r' <"$out/before.ini") <(tr -d '\r' <"$app/qor.ini")
fi

[[ $failures -eq 0 ]] && echo "x11 options: ok (screenshot in $out)"
[[ $failures -eq 0 ]]
