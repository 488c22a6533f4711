#!/usr/bin/env python3
"""Fixture of the tag-editor tests, made and read back without the program's code.

make DIR   MP3 files made by ffmpeg and tagged by eyeD3 (both tags, only ID3v1, only
           ID3v2), one with an ID3v1 genre byte outside the standard list, one with a
           WebP cover (mutagen), an Ogg file, and pictures (PIL).
kinds DIR  a WMA file (ffmpeg, tagged by mutagen), a Monkey's Audio and a Musepack file
           (stream headers of tests/data/engine/engine_tool.py, APEv2 tags by mutagen).
id3 FILE   "key<TAB>value" lines: "v1.…" (the last 128 bytes parsed as ID3v1, or null) and "v2" (mutagen's
           frames of the ID3v2 tag: text frames as text, APIC as mime + SHA-256, or null).
ogg FILE   the same lines of the Vorbis comments as mutagen reads them.
"""
import hashlib
import os
import subprocess
import sys

from PIL import Image


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tone(path):
    codec = (["-c:a", "libvorbis"] if path.endswith(".ogg") else
             ["-c:a", "libmp3lame", "-b:a", "32k", "-id3v2_version", "0", "-write_xing", "0"])
    run("ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ac", "1", *codec, path)


V1 = ["--v1", "-t", "V1 Title", "-a", "V1 Artist", "-A", "V1 Album", "-Y", "1999", "-G", "Rock", "-n", "3",
      "-c", "v1 note"]
V2 = ["--v2", "--to-v2.3", "-t", "V2 Title", "-a", "V2 Artist", "-A", "V2 Album", "-G", "Jazz",
      "-n", "4", "-c", "v2 note"]


def make(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    for name, tags in [("01 both.mp3", [V1, V2]), ("02 v1only.mp3", [V1]), ("03 v2only.mp3", [V2]),
                       ("04 odd.mp3", [V1, V2]), ("05 webp.mp3", [V2]), ("06 plain.mp3", [V2])]:
        tone(p(name))
        if V2 in tags:
            run("eyeD3", "--no-color", "-Q", *V2, p(name))
            # eyeD3 writes no ID3v2.3 year frame of its own: mutagen adds it, before any
            # ID3v1 tag exists.
            from mutagen.id3 import ID3, TYER
            v2 = ID3(p(name), load_v1=False)
            v2.add(TYER(encoding=0, text="2004"))
            v2.save(v2_version=3, v1=0)
        if V1 in tags:
            run("eyeD3", "--no-color", "-Q", *V1, p(name))
    # An ID3v1 genre byte the standard list does not have.
    with open(p("04 odd.mp3"), "r+b") as f:
        f.seek(-1, os.SEEK_END)
        f.write(bytes([200]))
    Image.new("RGB", (24, 16), (200, 40, 40)).save(p("cover.png"))
    Image.new("RGB", (20, 12), (40, 40, 200)).save(p("cover.jpg"))
    Image.new("RGB", (10, 10), (40, 200, 40)).save(p("cover.webp"))
    from mutagen.id3 import ID3, APIC
    tags = ID3(p("05 webp.mp3"), load_v1=False)
    with open(p("cover.webp"), "rb") as f:
        tags.add(APIC(encoding=0, mime="image/webp", type=3, desc="", data=f.read()))
    tags.save(v2_version=3, v1=0)
    tone(p("07 song.ogg"))
    from mutagen.oggvorbis import OggVorbis
    o = OggVorbis(p("07 song.ogg"))
    o["title"] = "Ogg Title"
    o["artist"] = "Ogg Artist"
    o.save()


def kinds(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    import importlib.util
    here = os.path.dirname(os.path.abspath(__file__))
    spec = importlib.util.spec_from_file_location("engine_tool",
                                                  os.path.join(here, "..", "data", "engine", "engine_tool.py"))
    engine_tool = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(engine_tool)
    run("ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "wmav2",
        "-f", "asf", p("08 media.wma"))
    import mutagen.asf as asf
    w = asf.ASF(p("08 media.wma"))
    w.tags["Title"] = [asf.ASFUnicodeAttribute("WMA Title")]
    w.save()
    from mutagen.apev2 import APEv2
    for name, header in [("09 monkey.ape", engine_tool.monkey_header()),
                         ("10 pack.mpc", engine_tool.musepack_header())]:
        with open(p(name), "wb") as f:
            f.write(header)
        tag = APEv2()
        tag["Title"] = name[3:].split(".")[0].capitalize() + " Title"
        tag.save(p(name))


def id3(path):
    out = {"v1": None, "v2": None}
    with open(path, "rb") as f:
        f.seek(-128, os.SEEK_END)
        b = f.read(128)
    if b[:3] == b"TAG":
        text = lambda s: s.split(b"\0")[0].decode("latin-1").rstrip(" ")
        out["v1"] = {"title": text(b[3:33]), "artist": text(b[33:63]), "album": text(b[63:93]),
                     "year": text(b[93:97]), "comment": text(b[97:125]),
                     "track": b[126] if b[125] == 0 else 0, "genre": b[127]}
    from mutagen.id3 import ID3, ID3NoHeaderError
    try:
        tags = ID3(path, load_v1=False)
    except ID3NoHeaderError:
        tags = None
    if tags is not None:
        v2 = {}
        for key, frame in tags.items():
            if key.startswith("APIC"):
                v2["APIC"] = {"mime": frame.mime, "sha256": hashlib.sha256(frame.data).hexdigest(),
                              "size": len(frame.data)}
            elif key.startswith("COMM"):
                v2.setdefault("COMM", []).append(str(frame.text[0]) if frame.text else "")
            elif key.startswith("USLT"):
                v2["USLT"] = frame.text
            elif hasattr(frame, "text"):
                v2[key] = "/".join(str(t) for t in frame.text)
            elif hasattr(frame, "url"):
                v2[key] = frame.url
        out["v2"] = v2
    flat(out)


def flat(value, prefix=""):
    """One "key<TAB>value" line per leaf, keys joined by "."."""
    if isinstance(value, dict):
        for k in sorted(value):
            flat(value[k], prefix + ("." if prefix else "") + str(k))
    elif isinstance(value, list):
        print(prefix + "\t" + "|".join(str(v) for v in value))
    else:
        print(prefix + "\t" + ("" if value is None else str(value)))


def ogg(path):
    from mutagen.oggvorbis import OggVorbis
    o = OggVorbis(path)
    flat({k.lower(): v for k, v in o.tags.items()})


if __name__ == "__main__":
    {"make": make, "kinds": kinds, "id3": id3, "ogg": ogg}[sys.argv[1]](sys.argv[2])
