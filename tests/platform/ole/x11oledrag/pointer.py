# Moves the X pointer through the given steps with the XTest extension, as a person
# would: "move X Y", "down", "up", "wait MS", and "until PATH" (waits for the file to
# appear: the programs say when they are ready for the next step). An "until" gives up once
# the processes it waits on sat idle for its guard (20 s, or "guard SECONDS"), or after ten
# times the guard of wall: those named by "watch PID" with every process they started but
# this one, and the X server (TAGVANE_XVFB_PID), as tests/support/IdleWait.h counts it.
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



def watched(roots):
    """The pids in roots, their descendants but this process, and the X server."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/" + name + "/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(") ") + 2:].split()
        children.setdefault(int(fields[1]), []).append(int(name))
    out = list(roots)
    for p in out:
        out.extend(c for c in children.get(p, []) if c != os.getpid())
    xvfb = int(os.environ.get("TAGVANE_XVFB_PID", "0") or 0)
    return out + ([xvfb] if xvfb > 0 else [])


def work(roots, seen):
    """Nanoseconds the watched threads ran or waited for a core since the last call (seen:
    tid -> total), and whether one of them waits on the disk."""
    total, disk, now = 0, False, {}
    for p in watched(roots):
        try:
            tids = os.listdir("/proc/%d/task" % p)
        except OSError:
            continue
        for tid in tids:
            try:
                with open("/proc/%d/task/%s/schedstat" % (p, tid)) as f:
                    run, wait = f.read().split()[:2]
                with open("/proc/%d/task/%s/stat" % (p, tid)) as f:
                    stat = f.read()
            except (OSError, ValueError):
                continue
            now[tid] = int(run) + int(wait)
            total += now[tid] - seen.get(tid, 0)
            disk = disk or stat[stat.rfind(") ") + 2:].startswith("D")
    seen.clear()
    seen.update(now)
    return total, disk


def wait_for(path, guard, roots):
    """Waits for path; False once the watched processes were idle for guard seconds."""
    seen = {}
    work(roots, seen)
    start = last = time.monotonic()
    idle = 0.0
    while not os.path.exists(path):
        time.sleep(0.2)
        t = time.monotonic()
        busy, disk = work(roots, seen)
        interval = t - last
        idle += max(0.0, interval - (interval if disk else busy / 1e9))
        last = t
        if idle >= guard or t - start >= 10 * guard:
            return False
    return True


display = x11.XOpenDisplay(None)
if not display:
    sys.exit("pointer.py: no display")
guard = 20  # idle seconds an "until" waits: a hang guard
roots = []
for step in sys.argv[1:]:
    word = step.split()
    if word[0] == "guard":
        guard = int(word[1])
        continue
    if word[0] == "watch":
        roots.append(int(word[1]))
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
        if not wait_for(word[1], guard, roots):
            sys.exit("pointer.py: " + word[1] + " did not appear")
        continue
    x11.XFlush(display)
    time.sleep(0.05)
x11.XCloseDisplay(display)
