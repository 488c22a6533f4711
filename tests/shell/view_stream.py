#!/usr/bin/env python3
"""Reads a stream of the explorer's global view manager (version words on, version 3) by
its written layout (docs/formats.md, "Explorer view streams"), apart from the program:

  view_stream.py describe STREAM         prints what the stream holds, one line a record
  view_stream.py fixed STREAM ROOT OUT   writes a copy with what changes from run to run
                                         made fixed: every item's three times zero, and
                                         ROOT at the start of a custom path "<root>";
                                         prints what the copy holds

Any record that does not fit, and any byte left over, ends it with status 1.
"""
import struct
import sys

KINDS = {1: "Home", 2: "Computer", 3: "Trash", 4: "Volume", 5: "File", 6: "TrashItem"}
VERSION = 3


class Stream:
    def __init__(self, data, root=None):
        self.data = data
        self.pos = 0
        self.out = bytearray()
        self.root = root

    def take(self, n, copy=True):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError("record past the end at byte %d" % self.pos)
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        if copy:
            self.out += b
        return b

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def u8(self):
        return self.take(1)[0]

    def version(self, what):
        v = self.i32()
        if v != VERSION:
            raise ValueError("%s: version %d" % (what, v))

    def id_list(self):
        """An ID list record; its items as "Kind:name" joined by "/" ("Desktop" for the
        empty list, "-" for none)."""
        size = self.i32()
        if size <= 0:
            return "-"
        body = self.take(size, copy=False)
        names, at = [], 0
        while True:
            if at + 2 > size:
                raise ValueError("item past its list")
            cb = struct.unpack_from("<H", body, at)[0]
            if cb == 0:
                if at + 2 != size:
                    raise ValueError("bytes after the list's end")
                break
            if cb < 42 or at + cb > size:
                raise ValueError("item size %d" % cb)
            kind, flags, attributes, length = struct.unpack_from("<BBI", body, at + 2) + (
                struct.unpack_from("<H", body, at + 40)[0],)
            if kind not in KINDS or 42 + length != cb:
                raise ValueError("item kind %d, name length %d" % (kind, length))
            name = body[at + 42:at + cb].decode("utf-8")
            names.append("%s:%s" % (KINDS[kind], name) if name else KINDS[kind])
            # Times zeroed: bytes 16-39 of the item.
            body = body[:at + 16] + bytes(24) + body[at + 40:]
            at += cb
        self.out += body  # its size went out as read
        return "/".join(names) if names else "Desktop"

    def wide(self):
        n = self.i32()
        if n < 0:
            raise ValueError("negative text length")
        return self.take(2 * n).decode("utf-16-le")


def entry(s, depth):
    """One node storage entry, its children before its own fields (as written)."""
    s.version("entry")
    pidl = s.id_list()
    below = []
    if s.u8() == 1:
        s.version("entry list")
        count = s.i32()
        for _ in range(count):
            below.extend(entry(s, depth + 1))
    types, check, check_type = s.u8(), s.u8(), s.u8()
    n = s.i32()
    widths = struct.unpack("<%dH" % n, s.take(2 * n))
    n = s.i32()
    positions = struct.unpack("<%dH" % n, s.take(2 * n))
    n = s.i32()
    visible = tuple(s.take(n))
    if s.u8() != 0:
        raise ValueError("an entry with an object")
    line = "%sentry %s types=%d check=%d/%d" % ("  " * depth, pidl, types, check, check_type)
    if widths or positions or visible:
        line += " widths=%s positions=%s visible=%s" % (list(widths), list(positions), list(visible))
    return [line] + below


def view(s, lines):
    s.version("view")
    s.version("leaf list")
    for _ in range(s.i32()):
        s.version("leaf")
        expanded = s.u8()
        lines.append("  leaf %s %s" % ("expanded" if expanded else "collapsed", s.id_list()))
    lines.append("  selection folder %s" % s.id_list())
    for _ in range(s.i32()):
        lines.append("  selected %s" % s.id_list())
    lines.append("  custom root list %s" % s.id_list())
    lines.append("  top %s" % s.id_list())
    root_kind = s.u8()
    n = struct.unpack("<i", s.take(4, copy=False))[0]  # written again below
    if n < 0:
        raise ValueError("negative path length")
    path = s.take(2 * n, copy=False).decode("utf-16-le")
    if s.root and (path == s.root or path.startswith(s.root + "/")):
        path = "<root>" + path[len(s.root):]
    s.out += struct.pack("<i", len(path)) + path.encode("utf-16-le")
    lines.append("  root kind %d path %s" % (root_kind, path))
    lines.extend("  " + e for e in entry(s, 0))
    return s.wide()


def read(data, root=None):
    s = Stream(data, root)
    lines = []
    s.version("view manager")
    s.version("view list")
    count = s.i32()
    lines.append("views %d" % count)
    for _ in range(count):
        at = len(lines)
        name = view(s, lines)
        lines.insert(at, "view %s" % name)
    if s.pos != len(data):
        raise ValueError("%d bytes left over" % (len(data) - s.pos))
    return lines, bytes(s.out)


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "describe":
            lines, _ = read(open(argv[2], "rb").read())
            print("\n".join(lines))
        elif len(argv) == 5 and argv[1] == "fixed":
            lines, out = read(open(argv[2], "rb").read(), argv[3])
            open(argv[4], "wb").write(out)
            print("\n".join(lines))
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (ValueError, UnicodeDecodeError, struct.error) as e:
        print("view_stream.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
