#!/usr/bin/env python3
# Prints the ID3v2 text of each frame asked for, one line each, as mutagen reads it: the
# genre's name for TCON, the comment without a description for COMM, an empty line for a
# frame the file lacks. mutagen reads a version 2.3 tag as 2.4 (TYER as TDRC).
#   id3_text.py FILE FRAME...
import sys

from mutagen.id3 import ID3


def text(tags, frame):
    if frame == "COMM":
        for f in tags.getall("COMM"):
            if f.desc == "":
                return str(f.text[0]) if f.text else ""
        return ""
    f = tags.get(frame)
    if frame == "TCON":
        return f.genres[0] if f and f.genres else ""
    return str(f.text[0]) if f and f.text else ""


if __name__ == "__main__":
    tags = ID3(sys.argv[1])
    for frame in sys.argv[2:]:
        print(text(tags, frame))
