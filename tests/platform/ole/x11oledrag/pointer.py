# Moves the X pointer through the given steps with the XTest extension, as a person
# would: "move X Y", "down", "up", "wait MS", and "until PATH" (waits, at most 20 s,
# for the file to appear: the programs say when they are ready for the next step).
# Used by x11oledrag under Xvfb.
import ctypes
import os
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("pointer.py: no display")
guard = 20  # seconds an "until" waits: a hang guard, set by "guard SECONDS" for a busy machine
for step in sys.argv[1:]:
    word = step.split()
    if word[0] == "guard":
        guard = int(word[1])
        continue
    if word[0] == "move":
        xtst.XTestFakeMotionEvent(display, -1, int(word[1]), int(word[2]), 0)
    elif word[0] in ("down", "up"):
        xtst.XTestFakeButtonEvent(display, 1, word[0] == "down", 0)
    elif word[0] == "wait":
        x11.XFlush(display)
        time.sleep(int(word[1]) / 1000.0)
        continue
    elif word[0] == "until":
        x11.XFlush(display)
        deadline = time.time() + guard
        while not os.path.exists(word[1]):
            if time.time() > deadline:
                sys.exit("pointer.py: " + word[1] + " did not appear")
            time.sleep(0.02)
        continue
    x11.XFlush(display)
    time.sleep(0.05)
x11.XCloseDisplay(display)
