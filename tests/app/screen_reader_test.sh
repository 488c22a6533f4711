#!/usr/bin/env bash
# The X11 checks' screen reader (screen_reader.py, asked through reader_ask in x11_program.sh)
# against xdotool and xwd on windows a painter started here makes (Xlib through ctypes):
#   - named: the ids xdotool search --onlyvisible --name lists, in its order, for captions of
#     the program's kinds (a trailing space, any case, a caption in _NET_WM_NAME alone, which
#     xdotool does not match), with an unmapped window left out;
#   - pixels: a window's hash changes when xwd's dump of it changes and holds while it holds;
#     a window that has gone answers "!";
#   - focus: the window xdotool getwindowfocus names, after xdotool gave the focus to one;
#   - askers: a question whose asker went before it read (a subshell that ended) leaves no
#     answer behind: the next look gets its own, with many looks from subshells between; a
#     question with another reader's token gets none.
# Run on a display of its own (tools/xvfb.sh).
#   screen_reader_test.sh
set -uo pipefail
here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d)
out=$scratch
pid=0
painter=0
reader=0
source "$here/program_wait.sh"
# The reader's part of x11_program.sh, without the program's copy and start.
eval "$(sed -n '/^# The screen reader (screen_reader.py)/,/^# settled WID/p' "$here/x11_program.sh")"
cleanup() {
  # Only the painter and the reader this script started.
  if ((painter > 0)) && kill -0 "$painter" 2>/dev/null; then kill "$painter"; wait "$painter" 2>/dev/null; fi
  reader_stop
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "screen reader: $*"; failures=$((failures + 1)); }

# The painter: makes the windows, prints their ids, then takes commands from its input:
# "paint N" fills window N's left half, "close N" destroys it; "ok" after each, once the
# server has done it.
mkfifo "$scratch/to_painter" "$scratch/from_painter"
exec {to_painter}<>"$scratch/to_painter" {from_painter}<>"$scratch/from_painter"
/usr/bin/python3 -c "$(cat <<'EOF'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
P, ul = ctypes.c_void_p, ctypes.c_ulong
x.XOpenDisplay.restype = P
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ul
x.XDefaultRootWindow.argtypes = [P]
x.XCreateSimpleWindow.restype = ul
x.XCreateSimpleWindow.argtypes = [P, ul, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ul, ul]
x.XInternAtom.restype = ul
x.XInternAtom.argtypes = [P, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [P, ul, ul, ul, ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
x.XMapWindow.argtypes = [P, ul]
x.XDestroyWindow.argtypes = [P, ul]
x.XDefaultGC.restype = P
x.XDefaultGC.argtypes = [P, ctypes.c_int]
x.XSetForeground.argtypes = [P, P, ul]
x.XFillRectangle.argtypes = [P, ul, P, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint]
x.XSync.argtypes = [P, ctypes.c_int]
d = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(d)
utf8 = x.XInternAtom(d, b"UTF8_STRING", 0)
net_name, wm_name = x.XInternAtom(d, b"_NET_WM_NAME", 0), x.XInternAtom(d, b"WM_NAME", 0)
string = x.XInternAtom(d, b"STRING", 0)
wins = []
# caption (WM_NAME), caption (_NET_WM_NAME) or None, mapped
for n, (plain, net, mapped) in enumerate([
        ("Norlith Tagvane 2 ", None, True), ("Norlith Tagvane", None, True),
        ("norlith tagvane", None, True), ("Norlith Tagvane", None, False),
        ("Options", "Настройки", True), ("About", None, True)]):
    w = x.XCreateSimpleWindow(d, root, 20 + 60 * n, 20 + 40 * n, 200, 120, 0, 0, 0xFFFFFF)
    x.XChangeProperty(d, w, wm_name, string, 8, 0, plain.encode(), len(plain))
    if net:
        x.XChangeProperty(d, w, net_name, utf8, 8, 0, net.encode(), len(net.encode()))
    if mapped:
        x.XMapWindow(d, w)
    wins.append(w)
x.XSync(d, 0)
print(" ".join(str(w) for w in wins), flush=True)
gc = x.XDefaultGC(d, 0)
for line in sys.stdin:
    what, n = line.split()
    w = wins[int(n)]
    if what == "paint":
        x.XSetForeground(d, gc, 0x3366CC)
        x.XFillRectangle(d, w, gc, 0, 0, 100, 120)
    else:
        x.XDestroyWindow(d, w)
    x.XSync(d, 0)
    print("ok", flush=True)
EOF
)" <&"$to_painter" >&"$from_painter" &
painter=$!
painter_says() {
  local line
  until read -r -t 1 -u "$from_painter" line; do kill -0 "$painter" 2>/dev/null || return 1; done
  echo "$line"
}
read -r -a wins <<<"$(painter_says)"
((${#wins[@]} == 6)) || { fail "the painter made no windows"; exit 1; }
painter_do() { echo "$1 $2" >&"$to_painter" && [[ $(painter_says) == ok ]]; }
reader_start || { fail "the reader did not start: $(cat "$scratch/screen_reader.log")"; exit 1; }

# named: as xdotool lists them (decimal ids, its order).
for regex in '^Norlith Tagvane 2 $' '^Norlith Tagvane$' 'tagvane' '^Options$' '^Настройки$' '' '^nothing$'; do
  want=$(xdotool search --onlyvisible --name "$regex" 2>/dev/null)
  find_named "$regex"
  [[ $found == "$want" ]] || fail "named '$regex': '${found//$'\n'/ }', xdotool lists '${want//$'\n'/ }'"
done

# pixels: changes with xwd's dump, holds while it holds.
xwd_hash() { xwd -silent -id "$1" | md5sum; }
w=${wins[1]}
look "$w" || fail "no look at a mapped window: '$look_hash'"
first=$look_hash x1=$(xwd_hash "$w")
look "$w" && [[ $look_hash == "$first" && $(xwd_hash "$w") == "$x1" ]] || fail "an unchanged window looked different"
painter_do paint 1 || fail "the painter did not paint"
look "$w" && [[ $look_hash != "$first" && $(xwd_hash "$w") != "$x1" ]] ||
  fail "a painted window looked as before: '$look_hash'"
reader_ask pixels root && [[ $reader_answer == "0,0 640x480 "* ]] || fail "the screen looked '$reader_answer'"
painter_do close 5 || fail "the painter did not close a window"
reader_ask pixels "${wins[5]}" && [[ $reader_answer == "!" ]] || fail "a window that went answered '$reader_answer'"

# focus: as xdotool names it.
for w in "${wins[4]}" "${wins[0]}"; do
  xdotool windowfocus --sync "$w" 2>/dev/null
  want=$(xdotool getwindowfocus 2>/dev/null)
  reader_ask focus && [[ $reader_answer == "$want" && $want == "$w" ]] ||
    fail "the focus on $w: the reader says '$reader_answer', xdotool '$want'"
done

# askers: one that goes before reading, then many looks in subshells; each gets its own.
{
  exec {gone}<>"/dev/tcp/127.0.0.1/$reader_port"
  printf '%s named ^About$\n' "$reader_token" >&"$gone"
  exec {gone}>&-
} 2>/dev/null
for n in 1 2 3 4 5 6 7 8; do
  a=$(find_named '^Norlith Tagvane 2 $' && echo "$found")
  [[ $a == "${wins[0]}" ]] || fail "look $n in a subshell got '$a'"
  reader_ask pixels "${wins[5]}" && [[ $reader_answer == "!" ]] || fail "look $n got '$reader_answer'"
done
# Another token (a check whose reader ended, its port since another's): no answer.
token=$reader_token
reader_token=0123
reader_ask named '' && fail "a question with another token was answered '$reader_answer'"
reader_token=$token

[[ $failures -eq 0 ]] && echo "screen reader: ok"
[[ $failures -eq 0 ]]
