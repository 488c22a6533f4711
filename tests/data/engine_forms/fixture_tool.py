#!/usr/bin/python3
"""Fixture tags written by mutagen and pictures made and read by PIL, for the export and
extraction window tests.

  fixture_tool.py tag FILE FIELD=HEX...  FIELD: title album artist year track comment
                                         lyrics picture (HEX: the UTF-8 value; for
                                         picture the path of a JPEG); an empty value
                                         removes the field's frames
  fixture_tool.py jpeg FILE R G B        an 8x8 JPEG of one colour
  fixture_tool.py pixels FILE            "WxH MODE" and the hex of the decoded pixels
"""
import io
import sys

from mutagen import id3
from PIL import Image

TEXT = {"title": id3.TIT2, "album": id3.TALB, "artist": id3.TPE1, "year": id3.TYER, "track": id3.TRCK}


def tag(path, pairs):
    # Read and written as they are, in the tag's own version: the fixtures keep their
    # frames untranslated.
    try:
        t = id3.ID3(path, translate=False)
        version = t.version[1] if t.version[1] in (3, 4) else 4
    except id3.ID3NoHeaderError:
        t = id3.ID3()
        version = 3
    for pair in pairs:
        field, value = pair.split("=", 1)
        value = bytes.fromhex(value).decode("utf-8")
        frame_id = {"comment": "COMM", "lyrics": "USLT", "picture": "APIC"}.get(field)
        if frame_id is None:
            frame_id = TEXT[field].__name__
        t.delall(frame_id)
        if not value:
            continue
        if field == "comment":
            t.add(id3.COMM(encoding=1, lang="eng", desc="", text=value))
        elif field == "lyrics":
            t.add(id3.USLT(encoding=1, lang="eng", desc="", text=value))
        elif field == "picture":
            with open(value, "rb") as f:
                t.add(id3.APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=f.read()))
        else:
            t.add(TEXT[field](encoding=1, text=value))
    t.save(path, v2_version=version)


def jpeg(path, r, g, b):
    Image.new("RGB", (8, 8), (int(r), int(g), int(b))).save(path, "JPEG", quality=95)


def pixels(path):
    with open(path, "rb") as f:
        image = Image.open(io.BytesIO(f.read()))
        image.load()
    print("%dx%d %s" % (image.size[0], image.size[1], image.mode))
    print(image.tobytes().hex())


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "tag":
        tag(sys.argv[2], sys.argv[3:])
    elif command == "jpeg":
        jpeg(*sys.argv[2:6])
    elif command == "pixels":
        pixels(sys.argv[2])
