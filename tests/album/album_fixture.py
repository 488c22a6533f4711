#!/usr/bin/env python3
"""Fixture of the album builder's tests, made and read back without the program's code.

make DIR   "01 - Song One.mp3" .. "12 - Song Twelve.mp3": lame streams tagged by eyeD3
           (ID3v2.3: title, artist, album, track, year, genre, comment) with a cover of
           their own (PIL, a different colour each); "13 - Ogg Song.ogg" (oggenc, Vorbis
           comments), "14 - Flac Song.flac" (flac, Vorbis comments), "15 - Untagged.mp3"
           (lame, no tag), "16 - Broken.ogg" (no audio at all), "new_cover.png".
read FILE  one JSON object of what mutagen reads: the text fields by name, the covers'
           SHA-256 list ("pictures") and the lyrics.
"""
import hashlib
import json
import os
import subprocess
import sys

from PIL import Image

NAMES = ["One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Eleven", "Twelve"]


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wav(path):
    run("ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ac", "1", "-ar",
        "22050", path)


def make(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    tone = p("tone.wav")
    wav(tone)
    for i, name in enumerate(NAMES, 1):
        mp3 = p("%02d - Song %s.mp3" % (i, name))
        run("lame", "--quiet", "-b", "32", tone, mp3)
        cover = p("cover%02d.jpg" % i)
        Image.new("RGB", (16, 16), (20 * i, 255 - 20 * i, 7 * i)).save(cover, "JPEG")
        run("eyeD3", "--no-color", "-Q", "--to-v2.3", "-t", "Song " + name, "-a", "Old Artist", "-A", "Old Album",
            "-n", str(i), "-Y", "1999", "-G", "Rock", "-c", "old note", "--add-image", cover + ":FRONT_COVER", mp3)
        os.remove(cover)
        # eyeD3 writes no ID3v2.3 year frame of its own.
        from mutagen.id3 import ID3, TYER
        tags = ID3(mp3)
        tags.add(TYER(encoding=0, text="1999"))
        tags.save(v2_version=3, v1=0)
    run("oggenc", "-Q", "-t", "Ogg Song", "-a", "Ogg Artist", "-l", "Ogg Album", "-N", "13", "-o", p("13 - Ogg Song.ogg"),
        tone)
    run("flac", "-s", "-T", "TITLE=Flac Song", "-T", "ARTIST=Flac Artist", "-T", "TRACKNUMBER=14", "-o",
        p("14 - Flac Song.flac"), tone)
    run("lame", "--quiet", "-b", "32", tone, p("15 - Untagged.mp3"))
    with open(p("16 - Broken.ogg"), "wb") as f:
        f.write(b"this is no audio file at all\n" * 40)
    Image.new("RGB", (12, 12), (1, 2, 250)).save(p("new_cover.png"), "PNG")
    os.remove(tone)


def read(path):
    import mutagen
    out = {"pictures": [], "lyrics": ""}
    if path.endswith(".mp3"):
        from mutagen.id3 import ID3
        try:
            tags = ID3(path)
        except Exception:
            print(json.dumps(out, ensure_ascii=False))
            return
        names = {"TIT2": "title", "TPE1": "artist", "TALB": "album", "TRCK": "track", "TCON": "genre",
                 "TYER": "year", "TDRC": "year"}
        for frame, key in names.items():
            if frame in tags:
                out[key] = str(tags[frame].text[0])
        comments = [f for f in tags.getall("COMM") if f.desc == ""]
        if comments:
            out["comment"] = str(comments[0].text[0])
        out["pictures"] = [hashlib.sha256(f.data).hexdigest() for f in tags.getall("APIC")]
        lyrics = tags.getall("USLT")
        if lyrics:
            out["lyrics"] = lyrics[0].text
    else:
        f = mutagen.File(path)
        for key in ("title", "artist", "album", "tracknumber", "genre", "date", "comment"):
            if f.tags and key in f.tags:
                out[{"tracknumber": "track", "date": "year"}.get(key, key)] = f.tags[key][0]
    print(json.dumps(out, sort_keys=True, ensure_ascii=False))


if __name__ == "__main__":
    {"make": make, "read": read}[sys.argv[1]](sys.argv[2])
