#!/usr/bin/python3
"""Reads the real program's window for the X11 checks, one process for a whole check.

Started once by x11_program.sh and asked a question a line on standard input; answers a line
on standard output. One connection to the display and one tesseract model for every poll,
where a process per look started xwd, or ImageMagick twice and tesseract with its model.

  named REGEX  the visible windows whose caption matches REGEX (extended, any case), in the
               order xdotool search --onlyvisible --name lists them: their ids, in
               decimal, apart by a space (an empty line for none).
  pixels WID   a hash of the window's pixels (WID "root": the whole screen), with the place
               and size of its part on the screen (the rest is left out, as xwd leaves it).
  shot WID PATH  the window's pixels as a PNG file at PATH (a screenshot); "ok".
  status WID   the main window's first status bar panel ("Selected: N / M") as the screen
               shows it: "N/M", or an empty line when it does not read so.

Each answers "!" when the window cannot be read (gone, unmapped, off the screen). The panel
is read again only when its pixels changed since the last read of that window: the same
pixels always read the same, so a poll over an unchanged panel costs one small grab. The
pixels come through libX11 (ctypes) and the server's shared memory: a whole window is a few
megabytes, which xwd or a reader in Python takes a tenth of a second of CPU to move.

  screen_reader.py              answers questions until its input ends
  screen_reader.py QUESTION...  answers the one question and ends
"""
import ctypes
import ctypes.util
import hashlib
import os
import re
import select
import sys

# One thread: tesseract's OpenMP pool spins on a loaded machine (seconds of CPU for one line).
# Set before anything loads OpenMP's runtime, which reads it once: PIL links it too.
os.environ["OMP_THREAD_LIMIT"] = "1"
# The panel: the window's bottom left corner, 170x18 at 8 from the left and 2 from the
# bottom whatever the window's size, three times enlarged pixel by pixel, in grey.
PANEL_W, PANEL_H, PANEL_X, PANEL_BOTTOM, SCALE = 170, 18, 8, 2, 3
# Only the panel's letters: a bold 0 reads as O otherwise.
LETTERS = "Selectd:0123456789/"
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the pixels' layout.
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
    ]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


class XTextProperty(ctypes.Structure):
    _fields_ = [("value", ctypes.c_void_p), ("encoding", ctypes.c_ulong), ("format", ctypes.c_int),
                ("nitems", ctypes.c_ulong)]


IS_VIEWABLE = 2
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class Screen:
    def __init__(self):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                             ctypes.c_int, ctypes.c_int] + [ctypes.c_void_p] * 3
        x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x.XSetErrorHandler.argtypes = [ERROR_HANDLER]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 4
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        x.XGetWMName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        x.XScreenCount.argtypes = [ctypes.c_void_p]
        x.XRootWindow.restype = ctypes.c_ulong
        x.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("screen_reader.py: no display")
        # A window that has gone is an answer ("!"), not the end: Xlib's default handler
        # would end the process.
        self.handler = ERROR_HANDLER(lambda display, event: 0)
        x.XSetErrorHandler(self.handler)
        self.fd = x.XConnectionNumber(self.display)
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.event = ctypes.create_string_buffer(192)  # an XEvent: 24 longs
        self.shm = Shm(x, self.display)

    def window(self, wid):
        return self.x.XDefaultRootWindow(self.display) if wid == "root" else int(wid, 0)

    def size(self, win):
        """(width, height) of the window, or None when it cannot be read."""
        root, at_x, at_y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        ok = self.x.XGetGeometry(self.display, win, ctypes.byref(root), ctypes.byref(at_x),
                                 ctypes.byref(at_y), ctypes.byref(w), ctypes.byref(h),
                                 ctypes.byref(border), ctypes.byref(depth))
        return (w.value, h.value) if ok else None

    def on_screen(self, win, x, y, w, h):
        """The part of the window's rectangle on the screen, as xwd clips it: (x, y, w, h) in
        the window, or None when none of it is (or the window has gone). The server grabs
        no pixels off the screen."""
        root = self.x.XDefaultRootWindow(self.display)
        if win == root:
            return x, y, w, h
        at_x, at_y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self.x.XTranslateCoordinates(self.display, win, root, 0, 0, ctypes.byref(at_x),
                                            ctypes.byref(at_y), ctypes.byref(child)):
            return None
        screen = self.size(root)
        if not screen:
            return None
        left, top = max(x, -at_x.value), max(y, -at_y.value)
        right = min(x + w, screen[0] - at_x.value)
        bottom = min(y + h, screen[1] - at_y.value)
        if right <= left or bottom <= top:
            return None
        return left, top, right - left, bottom - top

    def grab(self, win, x, y, w, h):
        """The pixels of the rectangle as 32-bit BGRX rows (a buffer valid until the next
        grab), or None. The rectangle must be on the screen (on_screen)."""
        rows = self.shm.grab(win, x, y, w, h)
        if rows is not None:
            return rows
        # Through the socket: no shared memory, or a window of another depth.
        image = self.x.XGetImage(self.display, win, x, y, w, h, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            rows = rows_of(image.contents, w, h)
            return None if rows is None else bytes(rows)
        finally:
            self.x.XDestroyImage(image)

    def children(self, win):
        """The window's children, bottom to top; none when it has gone."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, win, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(n)):
            return []
        try:
            return [children[i] for i in range(n.value)]
        finally:
            if children:
                self.x.XFree(children)

    def viewable(self, win):
        attributes = XWindowAttributes()
        return bool(self.x.XGetWindowAttributes(self.display, win, ctypes.byref(attributes))) and \
            attributes.map_state == IS_VIEWABLE

    def name(self, win):
        """The window's WM_NAME, "" when it has none."""
        text = XTextProperty()
        if not self.x.XGetWMName(self.display, win, ctypes.byref(text)) or not text.value:
            return ""
        try:
            return ctypes.string_at(text.value, text.nitems).decode("utf-8", "replace") if text.format == 8 else ""
        finally:
            self.x.XFree(text.value)

    def named(self, pattern):
        """The viewable windows whose name matches PATTERN, in xdotool search's order: every
        screen's root, then each window's children before their children."""
        found = []

        def match(win):
            if self.viewable(win) and pattern.search(self.name(win)):
                found.append(win)

        def search(win):
            children = self.children(win)
            for child in children:
                match(child)
            for child in children:
                search(child)

        for screen in range(self.x.XScreenCount(self.display)):
            root = self.x.XRootWindow(self.display, screen)
            match(root)
            search(root)
        return found

    def pump(self):
        """Takes what the server sent (events every client gets, such as a keymap's change,
        left queued would keep the connection readable and the wait for a question would
        spin); on a closed connection Xlib's I/O error handler ends the process."""
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, self.event)


def rows_of(i, w, h):
    """The image's pixels, 4 bytes each, row after row with no padding; None for another
    pixel size."""
    if i.bits_per_pixel != 32:
        return None
    rows = (ctypes.c_char * (i.bytes_per_line * i.height)).from_address(i.data)
    if i.bytes_per_line == 4 * w:
        return memoryview(rows).cast("B")
    return b"".join(rows[r * i.bytes_per_line:r * i.bytes_per_line + 4 * w] for r in range(h))


class ShmSegment(ctypes.Structure):
    _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int), ("shmaddr", ctypes.c_void_p),
                ("readOnly", ctypes.c_int)]


class Shm:
    """The X server's shared memory (MIT-SHM): the server copies the pixels into this
    process's memory, no megabytes through the socket. Off when the server lacks it."""

    def __init__(self, x, display):
        self.x, self.display, self.segment, self.capacity = x, display, None, 0
        try:
            self.xext = ctypes.CDLL(ctypes.util.find_library("Xext") or "libXext.so.6")
            self.libc = ctypes.CDLL(None, use_errno=True)
        except OSError:
            return
        e = self.xext
        e.XShmQueryExtension.argtypes = [ctypes.c_void_p]
        e.XShmCreateImage.restype = ctypes.POINTER(XImage)
        e.XShmCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                      ctypes.c_void_p, ctypes.POINTER(ShmSegment), ctypes.c_uint,
                                      ctypes.c_uint]
        e.XShmAttach.argtypes = [ctypes.c_void_p, ctypes.POINTER(ShmSegment)]
        e.XShmDetach.argtypes = [ctypes.c_void_p, ctypes.POINTER(ShmSegment)]
        e.XShmGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XImage),
                                   ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        x.XDefaultVisual.restype = ctypes.c_void_p
        x.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XDefaultScreen.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.libc.shmget.argtypes = [ctypes.c_int, ctypes.c_size_t, ctypes.c_int]
        self.libc.shmat.restype = ctypes.c_void_p
        self.libc.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        self.libc.shmdt.argtypes = [ctypes.c_void_p]
        self.libc.shmctl.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
        self.on = bool(e.XShmQueryExtension(display))
        screen = x.XDefaultScreen(display)
        self.visual, self.depth = x.XDefaultVisual(display, screen), x.XDefaultDepth(display, screen)

    def reserve(self, size):
        """A segment of at least SIZE bytes attached on both sides, or False."""
        if self.segment is not None and self.capacity >= size:
            return True
        self.release()
        ipc_private, ipc_creat, ipc_rmid = 0, 0o1000, 0
        shmid = self.libc.shmget(ipc_private, size, ipc_creat | 0o600)
        if shmid < 0:
            return False
        addr = self.libc.shmat(shmid, None, 0)
        segment = ShmSegment(0, shmid, addr, 0)
        ok = addr not in (None, ctypes.c_void_p(-1).value) and self.xext.XShmAttach(self.display, ctypes.byref(segment))
        if ok:
            self.x.XSync(self.display, 0)
        # Removed once both sides have let go of it, however this process ends.
        self.libc.shmctl(shmid, ipc_rmid, None)
        if not ok:
            if addr not in (None, ctypes.c_void_p(-1).value):
                self.libc.shmdt(addr)
            return False
        self.segment, self.capacity = segment, size
        return True

    def release(self):
        if self.segment is not None:
            self.xext.XShmDetach(self.display, ctypes.byref(self.segment))
            self.x.XSync(self.display, 0)
            self.libc.shmdt(self.segment.shmaddr)
            self.segment, self.capacity = None, 0

    def grab(self, win, x, y, w, h):
        if not getattr(self, "on", False) or not self.reserve(w * h * 4):
            return None
        image = self.xext.XShmCreateImage(self.display, self.visual, self.depth, Z_PIXMAP, None,
                                          ctypes.byref(self.segment), w, h)
        if not image:
            return None
        try:
            image.contents.data = self.segment.shmaddr
            # Fails (BadMatch) for a window of another depth or off the screen in part.
            if not self.xext.XShmGetImage(self.display, win, image, x, y, 0xFFFFFFFF):
                return None
            return rows_of(image.contents, w, h)
        finally:
            # The header only: the pixels are the segment's.
            image.contents.data = None
            self.x.XFree(image)


class Reader:
    def __init__(self):
        self.screen = Screen()
        self.ocr = None
        self.last = {}  # window -> (panel pixels, reading)

    def visible(self, win):
        """The window's pixels on the screen and their rectangle, or (None, None)."""
        size = self.screen.size(win)
        rect = self.screen.on_screen(win, 0, 0, *size) if size else None
        data = self.screen.grab(win, *rect) if rect else None
        return (data, rect) if data is not None else (None, None)

    def pixels(self, wid):
        data, rect = self.visible(self.screen.window(wid))
        if data is None:
            return "!"
        return "%d,%d %dx%d %s" % (rect + (hashlib.md5(data).hexdigest(),))

    def status(self, wid):
        win = self.screen.window(wid)
        size = self.screen.size(win)
        if not size:
            return "!"
        width, height = size
        w = min(PANEL_W, width - PANEL_X)
        y = max(0, height - PANEL_BOTTOM - PANEL_H)
        h = min(PANEL_H, height - PANEL_BOTTOM - y)
        if w <= 0 or h <= 0:
            return ""
        rect = self.screen.on_screen(win, PANEL_X, y, w, h)
        if not rect:
            return "!"
        _, _, w, h = rect
        data = self.screen.grab(win, *rect)
        if data is None:
            return "!"
        data = bytes(data)
        cached = self.last.get(win)
        if cached is not None and cached[0] == data:
            return cached[1]
        reading = self.read_panel(data, w, h)
        self.last[win] = (data, reading)
        return reading

    def read_panel(self, data, w, h):
        # Loaded at the first read: a check that never reads the panel pays nothing for them.
        import tesserocr
        from PIL import Image

        image = Image.frombytes("RGB", (w, h), data, "raw", "BGRX")
        image = image.resize((w * SCALE, h * SCALE), Image.NEAREST).convert("L")
        if self.ocr is None:
            self.ocr = tesserocr.PyTessBaseAPI(psm=tesserocr.PSM.SINGLE_LINE)
            self.ocr.SetVariable("tessedit_char_whitelist", LETTERS)
        self.ocr.SetImage(image)
        return selection("".join(self.ocr.GetUTF8Text().split()))

    def shot(self, wid, path):
        data, rect = self.visible(self.screen.window(wid))
        if data is None:
            return "!"
        from PIL import Image

        # Screenshots for a person to look at: the fastest compression.
        Image.frombytes("RGB", rect[2:], bytes(data), "raw", "BGRX").save(path, compress_level=1)
        return "ok"

    def named(self, regex):
        try:
            pattern = re.compile(regex, re.IGNORECASE)
        except re.error:
            return "!"
        return " ".join(str(w) for w in self.screen.named(pattern))

    def answer(self, line):
        line = line.rstrip("\n")
        if line.startswith("named "):
            return self.named(line[len("named "):])
        words = line.split(" ", 2)
        try:
            if len(words) == 2 and words[0] in ("status", "pixels"):
                return getattr(self, words[0])(words[1])
            if len(words) == 3 and words[0] == "shot":
                return self.shot(words[1], words[2])
        except (ValueError, OSError):
            pass
        return "!"


def selection(text):
    """ "N/M" when the panel's text reads "...Selected:N/M...", else "" (the last such, as a
    greedy match takes it)."""
    found = re.findall(r"Selected:([0-9]+)/([0-9]+)", text)
    return "%s/%s" % found[-1] if found else ""


def main():
    reader = Reader()
    if len(sys.argv) > 1:
        print(reader.answer(" ".join(sys.argv[1:])))
        return
    # Ends with its input, with the display, or once the script that started it has gone
    # (killed, its pipes still held open by the programs it started).
    parent = os.getppid()
    while os.getppid() == parent:
        ready, _, _ = select.select([sys.stdin, reader.screen.fd], [], [], 5)
        if reader.screen.fd in ready:
            reader.screen.pump()
        if sys.stdin in ready:
            line = sys.stdin.readline()
            if not line:
                return
            print(reader.answer(line), flush=True)


if __name__ == "__main__":
    main()
