#!/usr/bin/python3
"""Reads an M3U playlist the main window wrote and checks it against the fixture's model
(scan_fixture.py: mutagen and ffprobe), never the program's own code.

  playlist_check.py PLAYLIST FOLDER MODE EXTINF
      EXTINF 1: "#EXTM3U" first, then "#EXTINF:<seconds>,<artist> - <title>" before each
      path; 0: path lines only. Every line ends in CR LF; every path, joined to the
      playlist's folder by os.path, must name a file of the model. Prints the files named,
      one per line, in playlist order (or the first fault, exit 1).
  playlist_check.py relpath PLAYLIST FILE...
      posixpath.relpath(FILE, dirname(PLAYLIST)) for each FILE, one per line.
"""
import importlib.util
import os
import posixpath
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("scan_fixture", os.path.join(HERE, "scan_fixture.py"))
scan_fixture = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(scan_fixture)


def fail(text):
    print(text)
    sys.exit(1)


def check(playlist, folder, mode, extinf):
    data = open(playlist, "rb").read()
    if not data.endswith(b"\r\n"):
        fail("the last line has no CR LF")
    lines = data[:-2].decode("utf-8").split("\r\n")
    if any("\n" in l or "\r" in l for l in lines):
        fail("a line end other than CR LF")
    model = {r["aFullFileName"]: r for r in scan_fixture.model_rows(folder, 0, mode, True)}
    base = os.path.dirname(playlist)
    if extinf:
        if lines[0] != "#EXTM3U":
            fail("no #EXTM3U header: %r" % lines[0])
        lines = lines[1:]
        if len(lines) % 2:
            fail("an #EXTINF line without its path")
        pairs = [(lines[i], lines[i + 1]) for i in range(0, len(lines), 2)]
    else:
        if any(l.startswith("#") for l in lines):
            fail("an extended line where none belongs")
        pairs = [(None, l) for l in lines]
    for info, path in pairs:
        full = os.path.normpath(os.path.join(base, path))
        if full not in model:
            fail("%r names no file of the folder (%s)" % (path, full))
        row = model[full]
        if info is not None:
            want = "#EXTINF:%d,%s - %s" % (row["aTime"] or 0, row["aArtist"], row["aTitle"])
            if info != want:
                fail("%s: %r, the model says %r" % (path, info, want))
        print(full)


if __name__ == "__main__":
    if sys.argv[1] == "relpath":
        for f in sys.argv[3:]:
            print(posixpath.relpath(f, posixpath.dirname(sys.argv[2])))
    else:
        check(sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1")
