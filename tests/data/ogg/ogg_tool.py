#!/usr/bin/python3
"""Makes, tags and lists Ogg Vorbis files for the tests with independent tools.

  make FILE (oggenc|ffmpeg) [SECONDS]  a sine tone encoded by the named encoder
  tag FILE [--picture BYTES] NAME=VALUE...
                                       replaces the comments through mutagen; a name may
                                       repeat; --picture adds a METADATA_BLOCK_PICTURE
  rawentry FILE NAME                   turns the stored "NAME=..." entry into one
                                       without '=' (NAME_...), page checksums redone
  dump FILE                            vendor and comments as read by mutagen, one per
                                       line: "vendor<TAB>hex" then "NAME<TAB>hex(value)"
Texts are UTF-8; hex keeps every byte exact through the pipe.
"""
import base64, io, math, os, struct, subprocess, sys, tempfile, wave

import mutagen.oggvorbis
from mutagen.flac import Picture
from mutagen.ogg import OggPage


def make(path, encoder, seconds=1.0):
    rate = 44100
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "tone.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(rate)
            frames = bytearray()
            for i in range(int(rate * seconds)):
                v = int(8000 * math.sin(2 * math.pi * 440 * i / rate))
                frames += struct.pack("<hh", v, v // 2)
            w.writeframes(bytes(frames))
        if encoder == "oggenc":
            subprocess.run(["oggenc", "-Q", "-q", "2", "-o", path, wav], check=True)
        else:
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "libvorbis",
                            "-q:a", "2", path], check=True)


def tag(path, args):
    f = mutagen.oggvorbis.OggVorbis(path)
    f.tags.clear()
    i = 0
    while i < len(args):
        if args[i] == "--picture":
            size = int(args[i + 1])
            pic = Picture()
            pic.type = 3
            pic.mime = "image/jpeg"
            pic.desc = "cover"
            pic.data = bytes((n * 7 + 3) % 256 for n in range(size))
            f.tags.append(("METADATA_BLOCK_PICTURE", base64.b64encode(pic.write()).decode("ascii")))
            i += 2
            continue
        name, value = args[i].split("=", 1)
        f.tags.append((name, value))
        i += 1
    f.save()


def rawentry(path, name):
    pages = []
    with open(path, "rb") as fh:
        while True:
            try:
                pages.append(OggPage(fh))
            except EOFError:
                break
    old = name.encode() + b"="
    new = name.encode() + b"_"
    hits = 0
    for page in pages:
        packets = []
        for p in page.packets:
            hits += p.count(old)
            packets.append(p.replace(old, new))
        page.packets = packets
    if hits != 1:
        sys.exit("entry %s found %d times" % (name, hits))
    with open(path, "wb") as fh:
        for page in pages:
            fh.write(page.write())


def dump(path):
    f = mutagen.oggvorbis.OggVorbis(path)
    out = ["vendor\t" + f.tags.vendor.encode("utf-8").hex()]
    for name, value in f.tags:
        out.append(name + "\t" + value.encode("utf-8", "surrogateescape").hex())
    print("\n".join(out))


def main():
    cmd, path = sys.argv[1], sys.argv[2]
    if cmd == "make":
        make(path, sys.argv[3], float(sys.argv[4]) if len(sys.argv) > 4 else 1.0)
    elif cmd == "tag":
        tag(path, sys.argv[3:])
    elif cmd == "rawentry":
        rawentry(path, sys.argv[3])
    elif cmd == "dump":
        dump(path)
    else:
        sys.exit("unknown command " + cmd)


main()
