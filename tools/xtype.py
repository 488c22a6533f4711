#!/usr/bin/env python3
"""Types a text on the X display, as xdotool type would, for the X11 checks.

usage: xtype.py [--delay MS] TEXT

xdotool types a letter its keymap lacks (an accented or Cyrillic one) by binding a spare key
to it, pressing the key and binding it back at once: a program busy on a loaded machine reads
the keymap after the binding went and gets no letter ("Fünf" arrives as "Fnf"). Here every
character of TEXT the keymap lacks gets a spare key of its own, bound on both levels to
that character and left bound, so the keymap a program reads, whenever it reads it, has
them all; then the keys (with Shift for a key's second level) go down and up through the
XTest extension into the focused window, DELAY milliseconds apart (40 by default). A key
bound by an earlier run is used again; once no key is spare, one whose letter this text
does not need.
"""
import ctypes
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def keysym(ch):
    code = ord(ch)
    # Latin-1's keysyms are its code points; every other character has its Unicode keysym.
    if 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF:
        return code
    return 0x01000000 | code


def main(argv):
    delay = 40
    if len(argv) == 3 and argv[0] == "--delay":
        delay = int(argv[1])
        argv = argv[2:]
    if len(argv) != 1:
        sys.exit(__doc__)
    text = argv[0]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("xtype.py: no display")
    low, high = ctypes.c_int(), ctypes.c_int()
    x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
    count = high.value - low.value + 1
    per = ctypes.c_int()
    table = x11.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
    rows = {low.value + i: [table[i * per.value + j] for j in range(per.value)] for i in range(count)}
    x11.XFree(table)
    # A character on the first level of a key is that key; on the second, Shift and it.
    first, second = {}, {}
    for code, syms in sorted(rows.items()):
        if len(syms) >= 1 and syms[0]:
            first.setdefault(syms[0], code)
        if len(syms) >= 2 and syms[1]:
            second.setdefault(syms[1], code)
    shift = first.get(0xFFE1)
    spare = [code for code, syms in rows.items() if not any(syms)]
    wanted = {keysym(ch) for ch in text}
    # Keys an earlier run bound (both levels one letter of its own) whose letter is not wanted
    # now: used again once no key is left empty, as those letters were typed long ago.
    spent = [code for code, syms in rows.items()
             if len(syms) >= 2 and syms[0] == syms[1] and not any(syms[2:]) and
             (syms[0] >= 0x01000000 or 0xA0 <= syms[0] <= 0xFF) and syms[0] not in wanted]
    keys = {}
    for ch in dict.fromkeys(text):
        sym = keysym(ch)
        if sym in first:
            keys[ch] = (first[sym], False)
            continue
        if sym in second and shift:
            keys[ch] = (second[sym], True)
            continue
        if not spare and not spent:
            sys.exit("xtype.py: no spare key for " + repr(ch))
        code = spare.pop() if spare else spent.pop()
        both = (ctypes.c_ulong * 2)(sym, sym)
        x11.XChangeKeyboardMapping(display, code, 2, both, 1)
        keys[ch] = (code, False)
    x11.XSync(display, 0)
    for ch in text:
        code, shifted = keys[ch]
        if shifted:
            xtst.XTestFakeKeyEvent(display, shift, 1, 0)
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        if shifted:
            xtst.XTestFakeKeyEvent(display, shift, 0, 0)
        x11.XFlush(display)
        time.sleep(delay / 1000.0)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main(sys.argv[1:])
