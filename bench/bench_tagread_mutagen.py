#!/usr/bin/python3
"""The benchmark's mutagen reader: reads the tags and stream figures of every file named
in LIST (one path a line) and prints one line per file:
path, title, artist, album, track, year, genre, sample rate, channels, duration (ms),
separated by tabs; "-" for what it does not read, "!" when the file failed.

  bench_tagread_mutagen.py LIST
"""
import sys

from mutagen import id3
from mutagen.aac import AAC
from mutagen.asf import ASF
from mutagen.flac import FLAC
from mutagen.mp3 import MP3
from mutagen.musepack import Musepack
from mutagen.oggvorbis import OggVorbis


def first(tags, key):
    v = tags.get(key) if tags is not None else None
    if v is None:
        return ""
    if isinstance(v, list):
        v = v[0] if v else ""
    if hasattr(v, "text"):
        v = v.text[0] if v.text else ""
    elif hasattr(v, "value"):
        v = v.value
    return str(v)


def clean(s):
    return s.replace("\t", " ").replace("\n", " ")


def read(path):
    ext = path.rsplit(".", 1)[-1].lower()
    if ext == "mp3" or ext == "aac":
        audio = MP3(path) if ext == "mp3" else AAC(path)
        tags = audio.tags if ext == "mp3" else id3.ID3(path)
        keys = ("TIT2", "TPE1", "TALB", "TRCK", "TDRC", "TCON")
    elif ext == "flac":
        audio = FLAC(path)
        tags, keys = audio.tags, ("title", "artist", "album", "tracknumber", "date", "genre")
    elif ext == "ogg":
        audio = OggVorbis(path)
        tags, keys = audio.tags, ("title", "artist", "album", "tracknumber", "date", "genre")
    elif ext in ("wma", "wmv", "asf"):
        audio = ASF(path)
        tags, keys = audio.tags, ("Title", "Author", "WM/AlbumTitle", "WM/TrackNumber", "WM/Year", "WM/Genre")
    elif ext == "mpc":
        audio = Musepack(path)
        tags, keys = audio.tags, ("Title", "Artist", "Album", "Track", "Year", "Genre")
    else:
        return [path] + ["!"] * 9
    values = [clean(first(tags, k)) for k in keys]
    info = audio.info
    return [path] + values + [str(info.sample_rate), str(info.channels), str(int(round(info.length * 1000)))]


def main():
    out = []
    with open(sys.argv[1], encoding="utf-8") as fh:
        for line in fh:
            path = line.rstrip("\n")
            if not path:
                continue
            try:
                out.append("\t".join(read(path)))
            except Exception:
                out.append("\t".join([path] + ["!"] * 9))
    sys.stdout.write("\n".join(out) + "\n")


main()
