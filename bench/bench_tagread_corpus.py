#!/usr/bin/python3
"""Writes the tag-reading benchmark's corpus: COUNT small files in a mix of MP3 (ID3v2.3
and ID3v1), FLAC, Ogg Vorbis, WMA, AAC (ADTS) and Musepack, tagged through mutagen with
texts in several scripts, a cover picture on every fourth file.

  bench_tagread_corpus.py FOLDER COUNT [KINDS]

KINDS, a comma-separated subset of the formats (e.g. "mp3"), limits the mix.

The folder gets the files and a ".complete" marker naming COUNT and the generator's
version; an existing complete corpus of that size and version is left as it is. Needs ffmpeg, lame, flac, oggenc, mpcenc and
Debian's python3-mutagen (run with /usr/bin/python3).
"""
import base64, math, os, shutil, struct, subprocess, sys, tempfile, wave

from mutagen import id3
from mutagen.apev2 import APEv2, APEValue, BINARY
from mutagen.asf import ASF, ASFByteArrayAttribute, ASFDWordAttribute
from mutagen.flac import FLAC, Picture
from mutagen.oggvorbis import OggVorbis

FORMATS = ["mp3", "flac", "ogg", "wma", "aac", "mpc"]
VERSION = "2"  # bumped whenever the files made change, so that an old corpus is remade

NAMES = ["Ana María Núñez", "Кино", "Аквариум", "坂本龍一", "宇多田ヒカル", "Μίκης Θεοδωράκης",
         "Sigur Rós", "周杰伦", "Øystein Sunde", "Фёдор Шаляпин", "Ελευθερία Αρβανιτάκη", "Björk"]
ALBUMS = ["Группа крови", "Ágætis byrjun", "戦場のメリークリスマス", "Homogenic", "Ζορμπάς", "Мой друг"]
GENRES = ["Rock", "Jazz", "Pop", "Electronic", "Folk", "Classical"]


def tone(folder):
    wav = os.path.join(folder, "tone.wav")
    rate = 44100
    with wave.open(wav, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for i in range(rate // 2):
            v = int(6000 * math.sin(2 * math.pi * 330 * i / rate))
            frames += struct.pack("<hh", v, -v)
        w.writeframes(bytes(frames))
    return wav


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def bases(folder):
    wav = tone(folder)
    out = {f: os.path.join(folder, "base." + f) for f in FORMATS}
    run("lame", "--quiet", "-b", "128", wav, out["mp3"])
    run("flac", "--silent", "-f", "-o", out["flac"], wav)
    run("oggenc", "-Q", "-q", "3", "-o", out["ogg"], wav)
    run("ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "wmav2", "-b:a", "128k", out["wma"])
    run("ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", "128k", "-f", "adts", out["aac"])
    run("mpcenc", "--silent", "--overwrite", wav, out["mpc"])
    return out


def cover(i):
    size = 2000 + (i * 7919) % 18000
    return b"\xff\xd8\xff\xe0" + bytes((n * 31 + i) % 256 for n in range(size)) + b"\xff\xd9"


def apic_body(data):
    return b"\x00image/jpeg\x00\x03\x00" + data


def fields(i):
    return {
        "title": "%s %d" % (ALBUMS[(i * 5) % len(ALBUMS)], i),
        "artist": NAMES[i % len(NAMES)],
        "album": ALBUMS[i % len(ALBUMS)],
        "track": "%d/20" % (i % 20 + 1),
        "year": str(1960 + i % 60),
        "genre": GENRES[i % len(GENRES)],
    }


def tag_id3(path, f, pic, v1):
    tags = id3.ID3()
    tags.add(id3.TIT2(encoding=1, text=f["title"]))
    tags.add(id3.TPE1(encoding=1, text=f["artist"]))
    tags.add(id3.TALB(encoding=1, text=f["album"]))
    tags.add(id3.TRCK(encoding=0, text=f["track"]))
    tags.add(id3.TDRC(encoding=0, text=f["year"]))
    tags.add(id3.TCON(encoding=0, text=f["genre"]))
    if pic:
        tags.add(id3.APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=pic))
    tags.update_to_v23()
    tags.save(path, v2_version=3, v1=2 if v1 else 0)


def tag(path, kind, i):
    f = fields(i)
    pic = cover(i) if i % 4 == 0 else None
    if kind in ("mp3", "aac"):
        tag_id3(path, f, pic, v1=(kind == "mp3"))
    elif kind == "flac":
        x = FLAC(path)
        for k, key in (("title", "TITLE"), ("artist", "ARTIST"), ("album", "ALBUM"),
                       ("track", "TRACKNUMBER"), ("year", "DATE"), ("genre", "GENRE")):
            x[key] = f[k]
        if pic:
            p = Picture()
            p.type, p.mime, p.data = 3, "image/jpeg", pic
            x.add_picture(p)
        x.save()
        # The program reads FLAC through its ID3v2 tag; the same texts go there.
        tag_id3(path, f, None, v1=False)
    elif kind == "ogg":
        x = OggVorbis(path)
        for k, key in (("title", "TITLE"), ("artist", "ARTIST"), ("album", "ALBUM"),
                       ("track", "TRACKNUMBER"), ("year", "DATE"), ("genre", "GENRE")):
            x[key] = f[k]
        if pic:
            p = Picture()
            p.type, p.mime, p.data = 3, "image/jpeg", pic
            x["METADATA_BLOCK_PICTURE"] = base64.b64encode(p.write()).decode("ascii")
        x.save()
    elif kind == "wma":
        x = ASF(path)
        x["Title"], x["Author"], x["WM/AlbumTitle"] = f["title"], f["artist"], f["album"]
        x["WM/TrackNumber"] = [ASFDWordAttribute(int(f["track"].split("/")[0]))]
        x["WM/Year"], x["WM/Genre"] = f["year"], f["genre"]
        if pic:
            body = apic_body(pic)
            n = len(body)
            size = n + 10
            header = b"ID3\x03\x00\x00" + bytes((size >> s) & 0x7F for s in (21, 14, 7, 0))
            x["ID3"] = [ASFByteArrayAttribute(header + b"APIC" + struct.pack(">I", n) + b"\x00\x00" + body)]
        x.save()
    elif kind == "mpc":
        x = APEv2()
        for k, key in (("title", "Title"), ("artist", "Artist"), ("album", "Album"),
                       ("track", "Track"), ("year", "Year"), ("genre", "Genre")):
            x[key] = f[k]
        if pic:
            x["APIC"] = APEValue(apic_body(pic), BINARY)
        x.save(path)


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    kinds = sys.argv[3].split(",") if len(sys.argv) > 3 else FORMATS
    marker = os.path.join(folder, ".complete")
    stamp = "%d files, version %s" % (count, VERSION)
    if kinds != FORMATS:
        stamp += ", " + ",".join(kinds)
    if os.path.exists(marker) and open(marker).read().strip() == stamp:
        return
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with tempfile.TemporaryDirectory() as tmp:
        base = bases(tmp)
        for i in range(count):
            kind = kinds[i % len(kinds)]
            path = os.path.join(folder, "%05d.%s" % (i, kind))
            shutil.copyfile(base[kind], path)
            tag(path, kind, i)
            if (i + 1) % 1000 == 0:
                print("corpus: %d of %d files" % (i + 1, count), file=sys.stderr)
    with open(marker, "w") as fh:
        fh.write(stamp)


main()
