#!/usr/bin/python3
"""Looks at the X display for one X11 check, so that its polls start no process.

Started once by x11_program.sh (reader_start); listens on a TCP port of 127.0.0.1, written
with a token of its own ("PORT TOKEN" and a newline) to the file named by its one argument
once it takes connections. Each question comes on a connection of its own (bash's /dev/tcp,
no process started): one line, "TOKEN QUESTION", answered with one line, then the
connection closes. A question with another token (an asker whose reader ended, its port
since taken by another check's) is closed unanswered. An answer can thus only reach the shell
that asked, whichever subshell that is, and a question whose asker has gone is lost with
its connection, not read by the next asker.

  named REGEX  the viewable windows whose caption matches REGEX (extended, any case), as
               xdotool search --onlyvisible --name lists them: their ids in decimal, apart by
               a space (an empty line for none).
  pixels WID   a hash of the window's pixels (WID "root": the whole screen) with the place
               and size of its part on the screen, as xwd's dump of it would differ.
  focus        the focused window in decimal, as xdotool getwindowfocus gives it.

Each answers "!" when the window cannot be read (gone, unmapped, off the screen). The
pixels come through libX11 (ctypes) and the server's shared memory: a whole window is a few
megabytes, which xwd writes through a pipe and md5sum reads again.

Ends when the check's shell that started it has gone, or with the display.
"""
import ctypes
import ctypes.util
import hashlib
import os
import re
import select
import socket
import sys

Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
IS_VIEWABLE = 2
ANY_PROPERTY_TYPE = 0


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


class ShmSegment(ctypes.Structure):
    _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int), ("shmaddr", ctypes.c_void_p),
                ("readOnly", ctypes.c_int)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
P = ctypes.c_void_p


def declare(lib, name, args, result=ctypes.c_int):
    f = getattr(lib, name)
    f.argtypes, f.restype = args, result


class Screen:
    def __init__(self):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        ul, i = ctypes.c_ulong, ctypes.c_int
        declare(x, "XOpenDisplay", [ctypes.c_char_p], P)
        declare(x, "XDefaultRootWindow", [P], ul)
        declare(x, "XConnectionNumber", [P])
        declare(x, "XPending", [P])
        declare(x, "XNextEvent", [P, P])
        declare(x, "XTranslateCoordinates", [P, ul, ul, i, i, P, P, P])
        declare(x, "XGetGeometry", [P, ul] + [P] * 7)
        declare(x, "XGetImage", [P, ul, i, i, ctypes.c_uint, ctypes.c_uint, ul, i], ctypes.POINTER(XImage))
        declare(x, "XDestroyImage", [ctypes.POINTER(XImage)])
        declare(x, "XSetErrorHandler", [ERROR_HANDLER], P)
        declare(x, "XFree", [P])
        declare(x, "XQueryTree", [P, ul] + [P] * 4)
        declare(x, "XGetWindowAttributes", [P, ul, P])
        declare(x, "XInternAtom", [P, ctypes.c_char_p, i], ul)
        declare(x, "XGetWindowProperty", [P, ul, ul, ctypes.c_long, ctypes.c_long, i, ul] + [P] * 5)
        declare(x, "XGetInputFocus", [P, P, P])
        declare(x, "XScreenCount", [P])
        declare(x, "XRootWindow", [P, i], ul)
        declare(x, "XDefaultVisual", [P, i], P)
        declare(x, "XDefaultDepth", [P, i])
        declare(x, "XDefaultScreen", [P])
        declare(x, "XSync", [P, i])
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("screen_reader.py: no display")
        # A window that has gone is an answer ("!"), not the end: Xlib's default handler
        # would end the process.
        self.handler = ERROR_HANDLER(lambda display, event: 0)
        x.XSetErrorHandler(self.handler)
        self.fd = x.XConnectionNumber(self.display)
        self.event = ctypes.create_string_buffer(192)  # an XEvent: 24 longs
        self.wm_name = x.XInternAtom(self.display, b"WM_NAME", 0)
        self.wm_state = x.XInternAtom(self.display, b"WM_STATE", 0)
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

    def on_screen(self, win, w, h):
        """The part of the window on the screen, as xwd clips it: (x, y, w, h) in the
        window, or None when none of it is (or the window has gone)."""
        root = self.x.XDefaultRootWindow(self.display)
        if win == root:
            return 0, 0, w, h
        at_x, at_y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self.x.XTranslateCoordinates(self.display, win, root, 0, 0, ctypes.byref(at_x),
                                            ctypes.byref(at_y), ctypes.byref(child)):
            return None
        screen = self.size(root)
        if not screen:
            return None
        left, top = max(0, -at_x.value), max(0, -at_y.value)
        right, bottom = min(w, screen[0] - at_x.value), min(h, screen[1] - at_y.value)
        if right <= left or bottom <= top:
            return None
        return left, top, right - left, bottom - top

    def grab(self, win, x, y, w, h):
        """The rectangle's pixels as rows of 32-bit pixels (valid until the next grab), or
        None."""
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

    def tree(self, win):
        """The window's parent and children (bottom to top); (0, []) when it has gone."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, win, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(n)):
            return 0, []
        try:
            return parent.value, [children[k] for k in range(n.value)]
        finally:
            if children:
                self.x.XFree(children)

    def viewable(self, win):
        attributes = XWindowAttributes()
        return bool(self.x.XGetWindowAttributes(self.display, win, ctypes.byref(attributes))) and \
            attributes.map_state == IS_VIEWABLE

    def property(self, win, atom):
        """The window's property ATOM as (type, format, bytes), or None when it has none."""
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        n, left, value = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.x.XGetWindowProperty(self.display, win, atom, 0, 1 << 16, 0, ANY_PROPERTY_TYPE,
                                     ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(n),
                                     ctypes.byref(left), ctypes.byref(value)) != 0:
            return None
        try:
            if kind.value == 0:
                return None
            size = {8: 1, 16: ctypes.sizeof(ctypes.c_short), 32: ctypes.sizeof(ctypes.c_long)}.get(fmt.value, 0)
            return kind.value, fmt.value, ctypes.string_at(value.value, n.value * size) if value.value else b""
        finally:
            if value.value:
                self.x.XFree(value)

    def name(self, win):
        """The caption as xdotool matches it: WM_NAME alone (a window with only _NET_WM_NAME
        has none); "" for none."""
        found = self.property(win, self.wm_name)
        return found[2].decode("utf-8", "replace") if found and found[1] == 8 else ""

    def named(self, pattern):
        """The viewable windows whose name matches PATTERN, in xdotool search's order: each
        screen's root, then a window's children before their children."""
        found = []

        def match(win):
            if self.viewable(win) and pattern.search(self.name(win)):
                found.append(win)

        def search(win):
            children = self.tree(win)[1]
            for child in children:
                match(child)
            for child in children:
                search(child)

        for screen in range(self.x.XScreenCount(self.display)):
            root = self.x.XRootWindow(self.display, screen)
            match(root)
            search(root)
        return found

    def focus(self):
        """The focused window as xdotool getwindowfocus gives it: the first of the window
        with the input focus and its ancestors that a window manager marked (WM_STATE), else
        that window itself."""
        win, revert = ctypes.c_ulong(), ctypes.c_int()
        self.x.XGetInputFocus(self.display, ctypes.byref(win), ctypes.byref(revert))
        w = win.value
        while w > 1:
            if self.property(w, self.wm_state):
                return w
            w = self.tree(w)[0]
        return win.value

    def pump(self):
        """Takes what the server sent (events every client gets, such as a keymap's change):
        left queued they would keep the connection readable and the loop would spin. On a
        closed connection Xlib's I/O error handler ends the process."""
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, self.event)


def rows_of(image, w, h):
    """The image's pixels, 4 bytes each, row after row with no padding; None for another
    pixel size."""
    if image.bits_per_pixel != 32:
        return None
    rows = (ctypes.c_char * (image.bytes_per_line * image.height)).from_address(image.data)
    if image.bytes_per_line == 4 * w:
        return memoryview(rows).cast("B")
    line = image.bytes_per_line
    return b"".join(rows[r * line:r * line + 4 * w] for r in range(h))


class Shm:
    """The X server's shared memory (MIT-SHM): the server copies the pixels into this
    process's memory, no megabytes through the socket. Off when the server lacks it."""

    def __init__(self, x, display):
        self.x, self.display, self.segment, self.capacity, self.on = x, display, None, 0, False
        try:
            self.xext = ctypes.CDLL(ctypes.util.find_library("Xext") or "libXext.so.6")
            self.libc = ctypes.CDLL(None, use_errno=True)
        except OSError:
            return
        e, ul = self.xext, ctypes.c_ulong
        declare(e, "XShmQueryExtension", [P])
        declare(e, "XShmCreateImage", [P, P, ctypes.c_uint, ctypes.c_int, P, ctypes.POINTER(ShmSegment),
                                       ctypes.c_uint, ctypes.c_uint], ctypes.POINTER(XImage))
        declare(e, "XShmAttach", [P, ctypes.POINTER(ShmSegment)])
        declare(e, "XShmDetach", [P, ctypes.POINTER(ShmSegment)])
        declare(e, "XShmGetImage", [P, ul, ctypes.POINTER(XImage), ctypes.c_int, ctypes.c_int, ul])
        declare(self.libc, "shmget", [ctypes.c_int, ctypes.c_size_t, ctypes.c_int])
        declare(self.libc, "shmat", [ctypes.c_int, P, ctypes.c_int], P)
        declare(self.libc, "shmdt", [P])
        declare(self.libc, "shmctl", [ctypes.c_int, ctypes.c_int, P])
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
        attached = addr not in (None, ctypes.c_void_p(-1).value)
        segment = ShmSegment(0, shmid, addr, 0)
        ok = attached and self.xext.XShmAttach(self.display, ctypes.byref(segment))
        if ok:
            self.x.XSync(self.display, 0)
        # Removed once both sides have let go of it, however this process ends.
        self.libc.shmctl(shmid, ipc_rmid, None)
        if not ok:
            if attached:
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
        if not self.on or not self.reserve(w * h * 4):
            return None
        image = self.xext.XShmCreateImage(self.display, self.visual, self.depth, Z_PIXMAP, None,
                                          ctypes.byref(self.segment), w, h)
        if not image:
            return None
        try:
            image.contents.data = self.segment.shmaddr
            # Fails (BadMatch) for a window of another depth.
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

    def pixels(self, wid):
        win = self.screen.window(wid)
        size = self.screen.size(win)
        rect = self.screen.on_screen(win, *size) if size else None
        data = self.screen.grab(win, *rect) if rect else None
        if data is None:
            return "!"
        return "%d,%d %dx%d %s" % (rect + (hashlib.md5(data).hexdigest(),))

    def named(self, regex):
        try:
            pattern = re.compile(regex, re.IGNORECASE)
        except re.error:
            return "!"
        return " ".join(str(w) for w in self.screen.named(pattern))

    def answer(self, line):
        question, _, argument = line.rstrip("\r\n").partition(" ")
        try:
            if question == "named":
                return self.named(argument)
            if question == "pixels" and argument:
                return self.pixels(argument)
            if question == "focus":
                return str(self.screen.focus())
        except (ValueError, OSError):
            pass
        return "!"


def serve(reader, port_file):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    token = os.urandom(8).hex()
    with open(port_file + ".new", "w") as f:
        f.write("%d %s\n" % (listener.getsockname()[1], token))
    os.rename(port_file + ".new", port_file)
    parent = os.getppid()
    while os.getppid() == parent:
        ready, _, _ = select.select([listener, reader.screen.fd], [], [], 5)
        if reader.screen.fd in ready:
            reader.screen.pump()
        if listener in ready:
            asker, _ = listener.accept()
            with asker:
                # An asker writes its line at once; one that never does is let go.
                asker.settimeout(30)
                try:
                    line = asker.makefile("rb").readline().decode("utf-8", "replace")
                    whose, _, question = line.partition(" ")
                    if whose == token and line.endswith("\n"):
                        asker.sendall((reader.answer(question) + "\n").encode())
                except OSError:
                    pass  # the asker went (a subshell ended before it read)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit("usage: screen_reader.py PORT_FILE")
    serve(Reader(), sys.argv[1])
