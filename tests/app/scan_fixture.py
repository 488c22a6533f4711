#!/usr/bin/python3
"""The main window's scan fixture: a folder of about thirty audio files in two levels of
sub-folders, made by independent encoders and tagged by mutagen; and the rows a scan of
it must give, read by mutagen, ffprobe and os.walk (never by the program's own code).

  scan_fixture.py make FOLDER
  scan_fixture.py model FOLDER TYPE MODE RECURSIVE
      TYPE the file-type number (0 all), MODE the MP3 tag mode (1 ID3v1,
      2 ID3v2), RECURSIVE 0 or 1. One JSON object per line, sorted by path.
  scan_fixture.py compare FOLDER TYPE MODE RECURSIVE SQLRUN DATABASE [GONE...]
      the table's rows (read by sqlrun) against the model; GONE files are expected by
      name with empty columns. Prints "ok N" or the first difference (exit 1).
  scan_fixture.py diff SNAPSHOT FOLDER TYPE MODE [KEEP]   the changes since a model output;
      KEEP gets the model of the folder as it is now
  scan_fixture.py retag FILE ARTIST TITLE   a new ID3v2 artist and title (MP3)
  scan_fixture.py serve   the commands above read from standard input, for a whole test
      process (see serve below)

Needs ffmpeg, ffprobe, lame, oggenc, flac and Debian's python3-mutagen.
"""
import contextlib
import csv
import hashlib
import importlib.util
import io
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import traceback

from mutagen import id3
from mutagen.apev2 import APEv2, APEBinaryValue, APENoHeaderError
import mutagen.asf as asf
import mutagen.flac
import mutagen.monkeysaudio
import mutagen.musepack
import mutagen.oggvorbis

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "engine_tool", os.path.join(HERE, "..", "data", "engine", "engine_tool.py"))
engine_tool = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(engine_tool)

PICTURE = b"\x89PNG\r\n\x1a\n" + bytes(range(64))

# name: (kind, tags). Kinds: mp3 (ID3v2.3), mp3v1 (ID3v1 only), mp3both, mp3none, junk
# (bytes that are no audio), ogg, flac (Vorbis comments and a PICTURE block), flacid3 (a few
# Vorbis comments, the rest in an ID3v2 tag in front), wma, ape, mpc, aac.
FILES = [
    ("01 Кино.mp3", "mp3", dict(artist="Кино", album="Группа крови", title="Звезда по имени Солнце", track="1",
                                 year="1988", genre="Rock", comment="Комментарий", picture=True)),
    ("02 Аквариум.mp3", "mp3", dict(artist="Аквариум", album="Табу", title="Сидя на красивом холме", track="02",
                                     year="1982", genre="Rock", lyrics="Строка один\nСтрока два")),
    ("03 old.mp3", "mp3v1", dict(artist="Old Artist", album="Old Album", title="Old Title", track="7",
                                 year="1999", genre="Pop", comment="Old Comment")),
    ("04 untagged.mp3", "mp3none", {}),
    ("05 noaudio.mp3", "junk", {}),
    ("06 LOUD.MP3", "mp3", dict(artist="AB", album="C", title="Upper case extension", track="10/12")),
    ("07 split.mp3", "mp3", dict(artist="A", album="BC", title="Split key", track="3")),
    ("08 no album.mp3", "mp3", dict(artist="Кино", title="Без альбома", track="5")),
    ("09 greatest.mp3", "mp3", dict(artist="Аквариум", album="Greatest", title="Hit one", track="05/12")),
    ("10 greatest.mp3", "mp3", dict(artist="Кино", album="Greatest", title="Hit two", track="4")),
    ("11 both.mp3", "mp3both", dict(artist="Both V2", album="Both Album", title="Both tags", track="2",
                                    v1=dict(artist="Both V1", album="V1 Album", title="V1 Title", track="9"))),
    ("坂本龍一.ogg", "ogg", dict(artist="坂本龍一", album="戦場のメリークリスマス", title="Merry Christmas", track="10/12",
                               year="1983", genre="Soundtrack")),
    ("12 plain.ogg", "ogg", dict(artist="Ogg Artist", title="Plain ogg", comment="o'b comment")),
    ("13 Björk.flac", "flac", dict(artist="Björk", album="Homogenic", title="Jóga", track="3", lyrics="Lyrics of Jóga",
                                   picture=True)),
    ("14 宇多田.wma", "wma", dict(artist="宇多田ヒカル", album="First Love", title="Automatic", track="1", year="1999")),
    ("15 sigur.ape", "ape", dict(artist="Sigur Rós", album="Ágætis byrjun", title="Svefn-g-englar", track="2")),
    ("16 aac.aac", "aac", dict(artist="周杰伦", album="范特西", title="双截棍", track="6")),
    ("17 pack.mpc", "mpc", dict(artist="Musepack Artist", album="Packed", title="Pack title", track="1")),
    ("18 vanishing.mp3", "mp3", dict(artist="Vanishing", title="Gone soon", track="8")),
    ("cover.jpg", "other", {}),
    ("readme.txt", "other", {}),
    ("Альбом/a1.mp3", "mp3", dict(artist="Кино", album="Группа крови", title="Кукушка", track="2", picture=True)),
    ("Альбом/a2.ogg", "ogg", dict(artist="Кино", album="Группа крови", title="Закрой за мной дверь", track="3",
                                  lyrics="Закрой за мной дверь, я ухожу")),
    ("Альбом/a3.flac", "flacid3", dict(artist="Björk", album="Post", title="Army of Me", track="1", year="1995")),
    ("Альбом/光/b1.mp3", "mp3", dict(artist="宇多田ヒカル", album="光", title="光", track="1")),
    ("Альбом/光/b2.mp3", "mp3", dict(artist="宇多田ヒカル", album="光", title="Simple and Clean", track="2")),
    ("Альбом/光/c.wma", "wma", dict(artist="WMA Artist", album="光", title="Windows Media", track="3")),
    ("Other/x.mp3", "mp3", dict(artist="X Artist", album="X Album", title="Ex", track="11")),
    ("Other/y.ape", "ape", dict(artist="Y Artist", album="Y Album", title="Why", track="12")),
    ("Other/z.mpc", "mpc", dict(artist="Z Artist", title="Zed", track="13")),
]

def type_extensions():
    """The file-type tabs' extensions as the program's extension table declares them
    (QUMA_AUDIO_EXTENSION_ROWS in engine/QUMA.h, read here, not copied): tab 0 is "All
    Music Files"."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "QUMA.h")
    with open(header, encoding="utf-8") as f:
        text = f.read()
    rows = text[text.index("QUMA_AUDIO_EXTENSION_ROWS[] = {"):]
    rows = rows[:rows.index("\n};")]
    tabs = {}
    for ext, tab, all_music in re.findall(r'\{"\.(\w+)",\s*\w+,\s*(?:true|false),\s*(\d+),\s*(true|false),', rows):
        tabs.setdefault(int(tab), []).append(ext)
        if all_music == "true":
            tabs.setdefault(0, []).append(ext)
    if not tabs:
        raise SystemExit("no rows read from the extension table of " + header)
    return {number: ";".join(exts) for number, exts in tabs.items()}


TYPE_EXTENSIONS = type_extensions()


def file_type(name):
    ext = os.path.splitext(name)[1].lower()
    for number, exts in TYPE_EXTENSIONS.items():
        if number and ext[1:] in exts.split(";"):
            return number
    return -10


def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def id3_frames(tags):
    tag = id3.ID3()
    names = {"artist": id3.TPE1, "album": id3.TALB, "title": id3.TIT2, "track": id3.TRCK, "year": id3.TYER,
             "genre": id3.TCON}
    for field, frame in names.items():
        if field in tags:
            tag.add(frame(encoding=1, text=tags[field]))
    if "comment" in tags:
        tag.add(id3.COMM(encoding=1, lang="eng", desc="", text=tags["comment"]))
    if "lyrics" in tags:
        tag.add(id3.USLT(encoding=1, lang="eng", desc="", text=tags["lyrics"]))
    if tags.get("picture"):
        tag.add(id3.APIC(encoding=0, mime="image/png", type=3, desc="", data=PICTURE))
    return tag


def append_id3v1(path, tags):
    """An ID3v1 block after the audio (mutagen's saves would write it from the ID3v2 values)."""
    with open(path, "ab") as f:
        f.write(id3.MakeID3v1(id3_frames(tags)))


def bases(folder):
    out = {}
    wav1 = os.path.join(folder, "mono.wav")
    wav2 = os.path.join(folder, "stereo.wav")
    run("ffmpeg", "-v", "error", "-y", *engine_tool.sine(3.3, 1), wav1)
    run("ffmpeg", "-v", "error", "-y", *engine_tool.sine(2.3, 2), wav2)
    out["mp3"] = os.path.join(folder, "base.mp3")
    run("lame", "--quiet", "-b", "128", wav1, out["mp3"])
    out["ogg"] = os.path.join(folder, "base.ogg")
    run("oggenc", "-Q", "-q", "3", "-o", out["ogg"], wav2)
    out["flac"] = os.path.join(folder, "base.flac")
    run("flac", "-s", "-f", "-o", out["flac"], wav2)
    out["wma"] = os.path.join(folder, "base.wma")
    run("ffmpeg", "-v", "error", "-y", "-i", wav2, "-c:a", "wmav2", "-b:a", "128k", "-f", "asf", out["wma"])
    out["aac"] = os.path.join(folder, "base.aac")
    run("ffmpeg", "-v", "error", "-y", "-i", wav2, "-c:a", "aac", "-b:a", "96k", "-f", "adts", out["aac"])
    return out


def make(folder):
    os.makedirs(folder, exist_ok=True)
    work = os.path.join(folder, ".work")
    os.makedirs(work, exist_ok=True)
    base = bases(work)
    for name, kind, tags in FILES:
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if kind in ("mp3", "mp3v1", "mp3both", "mp3none"):
            shutil.copy(base["mp3"], path)
            if kind == "mp3":
                id3_frames(tags).save(path, v1=0, v2_version=3)
            elif kind == "mp3v1":
                append_id3v1(path, tags)
            elif kind == "mp3both":
                id3_frames({k: v for k, v in tags.items() if k != "v1"}).save(path, v1=0, v2_version=3)
                append_id3v1(path, tags["v1"])
        elif kind == "junk":
            with open(path, "wb") as f:
                f.write(bytes((i * 37 + 11) % 251 for i in range(5000)))
        elif kind == "other":
            with open(path, "wb") as f:
                f.write(b"not audio\n")
        elif kind == "ogg":
            shutil.copy(base["ogg"], path)
            f = mutagen.oggvorbis.OggVorbis(path)
            names = {"artist": "ARTIST", "album": "ALBUM", "title": "TITLE", "track": "TRACKNUMBER", "year": "DATE",
                     "genre": "GENRE", "comment": "COMMENT", "lyrics": "LYRICS"}
            for field, key in names.items():
                if field in tags:
                    f[key] = tags[field]
            f.save()
        elif kind in ("flac", "flacid3"):
            shutil.copy(base["flac"], path)
            f = mutagen.flac.FLAC(path)
            own = tags if kind == "flac" else {k: v for k, v in tags.items() if k in ("title", "track")}
            for field, key in VORBIS_NAMES.items():
                if field in own:
                    f[key] = own[field]
            if own.get("picture"):
                picture = mutagen.flac.Picture()
                picture.type, picture.mime, picture.data = 3, "image/png", PICTURE
                f.add_picture(picture)
            f.save()
            if kind == "flacid3":
                # mutagen puts the ID3v2 tag in front of the "fLaC" marker.
                id3_frames({k: v for k, v in tags.items() if k not in own}).save(path, v1=0, v2_version=3)
        elif kind == "aac":
            shutil.copy(base[kind], path)
            id3_frames(tags).save(path, v1=0, v2_version=3)
        elif kind == "wma":
            shutil.copy(base["wma"], path)
            f = asf.ASF(path)
            names = {"artist": "Author", "album": "WM/AlbumTitle", "title": "Title", "track": "WM/TrackNumber",
                     "year": "WM/Year", "genre": "WM/Genre", "comment": "Description", "lyrics": "WM/Lyrics"}
            for field, key in names.items():
                if field in tags:
                    f.tags[key] = [asf.ASFUnicodeAttribute(tags[field])]
            f.save()
        elif kind in ("ape", "mpc"):
            with open(path, "wb") as out:
                out.write(engine_tool.monkey_header() if kind == "ape" else engine_tool.musepack_header())
            tag = APEv2()
            names = {"artist": "Artist", "album": "Album", "title": "Title", "track": "Track", "year": "Year",
                     "genre": "Genre", "comment": "Comment", "lyrics": "Lyrics"}
            for field, key in names.items():
                if field in tags:
                    tag[key] = tags[field]
            if tags.get("picture"):
                tag["APIC"] = APEBinaryValue(engine_tool.picture_body(PICTURE))
            tag.save(path)
    shutil.rmtree(work)


def leading_number(track):
    head = track.split("/")[0]
    try:
        return int(head)
    except ValueError:
        return 0


def round_half_up(x):
    return int(math.floor(x + 0.5))


# ffprobe's answers keyed by the file's bytes: the tests model the same folder many times and
# change a few files in between, and one ffprobe start costs more than the whole tag reading.
# The same bytes give the same answer, so a changed file is always probed anew.
PROBE_CACHE = os.path.join(tempfile.gettempdir(), "tagvane-ffprobe-%d" % os.getuid())


def ffprobe(path):
    with open(path, "rb") as f:
        key = hashlib.sha256(f.read()).hexdigest()
    cached = os.path.join(PROBE_CACHE, key + ".json")
    try:
        with open(cached, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        pass
    answer = ffprobe_file(path)
    os.makedirs(PROBE_CACHE, exist_ok=True)
    # Written whole, then renamed: tests running side by side may probe the same bytes.
    fd, temp = tempfile.mkstemp(dir=PROBE_CACHE)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        json.dump(answer, f)
    os.replace(temp, cached)
    return answer


def ffprobe_file(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                          "stream=sample_rate,bit_rate:format=duration", "-of", "json", path],
                         capture_output=True, text=True)
    if out.returncode != 0:
        return None
    data = json.loads(out.stdout)
    streams = data.get("streams") or []
    if not streams:
        return None
    s = streams[0]
    return {"rate": int(s.get("sample_rate", 0)), "bitrate": int(s.get("bit_rate", 0) or 0),
            "seconds": float(data.get("format", {}).get("duration", 0) or 0)}


def id3v1_fields(path):
    with open(path, "rb") as f:
        f.seek(0, 2)
        if f.tell() < 128:
            return None
        f.seek(-128, 2)
        frames = id3.ParseID3v1(f.read(128))
    if not frames:
        return None
    out = {}
    names = {"TPE1": "artist", "TALB": "album", "TIT2": "title", "TDRC": "year", "TRCK": "track", "TCON": "genre"}
    for frame_id, frame in frames.items():
        if frame_id in names:
            out[names[frame_id]] = str(frame.text[0]) if frame_id != "TCON" else frame.genres[0]
        elif frame_id.startswith("COMM"):
            out["comment"] = str(frame.text[0])
    return out


def id3v2_fields(path):
    # Only a tag at the start counts (mutagen would offer an ID3v1 tag in its place, and
    # would fill the frames an ID3v2 tag lacks from an ID3v1 tag beside it).
    with open(path, "rb") as f:
        if f.read(3) != b"ID3":
            return None
    try:
        tag = id3.ID3(path, translate=False, load_v1=False)
    except (id3.ID3NoHeaderError, mutagen.MutagenError):
        return None
    names = {"artist": "TPE1", "album": "TALB", "title": "TIT2", "track": "TRCK", "year": "TYER", "genre": "TCON"}
    out = {}
    for field, frame_id in names.items():
        frames = tag.getall(frame_id)
        if frames:
            out[field] = str(frames[0].text[0])
    # mutagen's own 2.3 saves keep the year as TDRC: it is the year when there is no TYER.
    if "year" not in out and tag.getall("TDRC"):
        out["year"] = str(tag.getall("TDRC")[0].text[0])
    comm = [f for f in tag.getall("COMM") if f.desc == ""]
    if comm:
        out["comment"] = str(comm[0].text[0])
    uslt = tag.getall("USLT")
    out["lyrics"] = str(uslt[0].text) if uslt else ""
    out["picture"] = bool(tag.getall("APIC"))
    return out


VORBIS_NAMES = {"artist": "ARTIST", "album": "ALBUM", "title": "TITLE", "track": "TRACKNUMBER", "year": "DATE",
                "genre": "GENRE", "comment": "COMMENT", "lyrics": "LYRICS"}


def own_fields(path, kind):
    """The format's own tag: Vorbis comments (Ogg, FLAC), WMA attributes, APEv2."""
    out = {}
    if kind == "flac":
        f = mutagen.flac.FLAC(path)
        for field, key in VORBIS_NAMES.items():
            if f.tags is not None and key in f.tags:
                out[field] = f.tags[key][0]
        out["picture"] = bool(f.pictures)
    elif kind == "ogg":
        f = mutagen.oggvorbis.OggVorbis(path)
        names = {"artist": "ARTIST", "album": "ALBUM", "title": "TITLE", "track": "TRACKNUMBER", "year": "DATE",
                 "genre": "GENRE", "comment": "COMMENT", "lyrics": "LYRICS"}
        for field, key in names.items():
            if key in f:
                out[field] = f[key][0]
    elif kind == "wma":
        f = asf.ASF(path)
        names = {"artist": "Author", "album": "WM/AlbumTitle", "title": "Title", "track": "WM/TrackNumber",
                 "year": "WM/Year", "genre": "WM/Genre", "comment": "Description", "lyrics": "WM/Lyrics"}
        for field, key in names.items():
            if key in f.tags:
                out[field] = str(f.tags[key][0].value)
    else:
        try:
            tag = APEv2(path)
        except APENoHeaderError:
            return None
        names = {"artist": "Artist", "album": "Album", "title": "Title", "track": "Track", "year": "Year",
                 "genre": "Genre", "comment": "Comment", "lyrics": "Lyrics"}
        for field, key in names.items():
            if key in tag:
                out[field] = str(tag[key])
        out["picture"] = "APIC" in tag
    return out


def model_row(path, mode):
    ext = os.path.splitext(path)[1].lower()
    ftype = file_type(path)
    row = {"aFullFileName": path, "aFileType": ftype, "aArtist": "", "aAlbum": "", "aTitle": "", "aYear": "",
           "aGenre": "", "aComment": "", "aTrack": "", "aTrackNum": 0, "aExistsArt": False, "aExistsLyrics": False,
           "aFilesize": None, "aSamplerate": None, "aTime": None, "aBitrate": None}
    probe = ffprobe(path) if ext in (".mp3", ".ogg", ".flac", ".wma", ".aac") else None
    fields = None
    # No audio: the stream columns stay empty, while a tag written into the file is read.
    noaudio = False
    if ext == ".mp3":
        # Without an ID3v2 tag, ID3v2 mode shows the ID3v1 tag, else the APEv2 tag.
        fields = id3v1_fields(path) if mode == 1 else (
            id3v2_fields(path) or id3v1_fields(path) or own_fields(path, "mpc"))
        noaudio = probe is None
    elif ext == ".flac":
        # The comments; an ID3v2 tag in front only where they say nothing.
        fields = own_fields(path, "flac")
        behind = id3v2_fields(path) or {}
        for field, value in behind.items():
            if not fields.get(field):
                fields[field] = value
    elif ext == ".aac":
        fields = id3v2_fields(path)
    elif ext == ".ogg":
        fields = own_fields(path, "ogg")
    elif ext == ".wma":
        fields = own_fields(path, "wma")
    elif ext in (".ape", ".mpc"):
        fields = own_fields(path, ext[1:])
        info = (mutagen.monkeysaudio.MonkeysAudio if ext == ".ape" else mutagen.musepack.Musepack)(path).info
        probe = {"rate": info.sample_rate, "bitrate": 0, "seconds": info.length}
    fields = fields or {}
    for field in ("artist", "album", "title", "year", "genre", "comment"):
        row["a" + field.capitalize()] = fields.get(field, "")
    row["aTrack"] = fields.get("track", "")[:12]
    row["aTrackNum"] = leading_number(row["aTrack"])
    row["aExistsArt"] = bool(fields.get("picture", False))
    row["aExistsLyrics"] = bool(fields.get("lyrics", ""))
    if noaudio:
        return row
    row["aFilesize"] = round_half_up(os.path.getsize(path) / 1024)
    if probe:
        row["aSamplerate"] = probe["rate"]
        row["aTime"] = round_half_up(probe["seconds"])
        if ext == ".mp3":
            row["aBitrate"] = probe["bitrate"] // 1000
        elif ext == ".flac":
            # The average over the audio frames, as mutagen gives it.
            row["aBitrate"] = round_half_up(mutagen.flac.FLAC(path).info.bitrate / 1000)
        else:
            # Each format reports its own figure here (a sample width, a nominal rate): compared
            # for MPEG audio only.
            del row["aBitrate"]
    return row


def model_rows(folder, ftype, mode, recursive):
    exts = TYPE_EXTENSIONS[ftype].split(";")
    rows = []
    for root, dirs, files in os.walk(folder):
        if not recursive:
            dirs[:] = []
        for name in files:
            if os.path.splitext(name)[1].lower()[1:] in exts:
                rows.append(model_row(os.path.join(root, name), mode))
    return sorted(rows, key=lambda r: r["aFullFileName"])


def model(folder, ftype, mode, recursive):
    for row in model_rows(folder, ftype, mode, recursive):
        print(json.dumps(row, ensure_ascii=False))


def table_rows(sqlrun, database):
    out = subprocess.run([sqlrun, database, "-"], input=b"SELECT * FROM qorTRACK", capture_output=True)
    if out.returncode != 0:
        raise SystemExit("sqlrun: " + out.stderr.decode())
    lines = list(csv.reader(io.StringIO(out.stdout.decode(), newline="")))
    return [dict(zip(lines[0], r)) for r in lines[1:] if r]


def compare(folder, ftype, mode, recursive, sqlrun, database, gone):
    expected = model_rows(folder, ftype, mode, recursive)
    for path in gone:
        row = model_row(os.path.join(folder, "readme.txt"), mode)
        row["aFullFileName"] = path
        row["aFileType"] = file_type(path)
        for key in ("aFilesize", "aSamplerate", "aTime", "aBitrate"):
            row[key] = None
        expected.append(row)
    actual = {r["aFullFileName"]: r for r in table_rows(sqlrun, database)}
    if sorted(actual) != sorted(r["aFullFileName"] for r in expected):
        print("files differ:\n table %s\n model %s" % (sorted(actual), sorted(r["aFullFileName"] for r in expected)))
        return 1
    for row in expected:
        got = actual[row["aFullFileName"]]
        for key, want in row.items():
            have = got[key]
            if want is None:
                ok = have in ("", "0")
            elif isinstance(want, bool):
                ok = have == ("true" if want else "false")
            else:
                ok = have == str(want)
            if not ok:
                print("%s: %s is %r, the model says %r" % (row["aFullFileName"], key, have, want))
                return 1
    print("ok %d" % len(expected))
    return 0


def diff(snapshot, folder, ftype, mode, keep=None):
    """The model's changes since a snapshot (the model's output): one line per changed value,
    "name<TAB>key<TAB>value", names relative to the folder, sorted. Sizes are left out (a
    tag that grows moves them). With keep, the model read now is written there, as model
    would write it: the next snapshot."""
    with open(snapshot, encoding="utf-8") as f:
        before = {r["aFullFileName"]: r for r in map(json.loads, f) if r}
    lines = []
    rows = model_rows(folder, ftype, mode, True)
    if keep:
        with open(keep, "w", encoding="utf-8") as f:
            for row in rows:
                f.write(json.dumps(row, ensure_ascii=False) + "\n")
    for row in rows:
        old = before.get(row["aFullFileName"], {})
        for key, value in row.items():
            if key != "aFilesize" and old.get(key) != value:
                lines.append("%s\t%s\t%s" % (os.path.relpath(row["aFullFileName"], folder), key, value))
    for line in sorted(lines):
        print(line)


def retag(path, artist, title):
    tag = id3.ID3(path)
    tag.setall("TPE1", [id3.TPE1(encoding=1, text=artist)])
    tag.setall("TIT2", [id3.TIT2(encoding=1, text=title)])
    tag.save(path, v1=0, v2_version=3)


def main(argv):
    """Runs one command (the arguments after the script's name); returns its exit status."""
    if argv[0] == "make":
        make(argv[1])
    elif argv[0] == "model":
        model(argv[1], int(argv[2]), int(argv[3]), argv[4] == "1")
    elif argv[0] == "compare":
        return compare(argv[1], int(argv[2]), int(argv[3]), argv[4] == "1", argv[5], argv[6], argv[7:])
    elif argv[0] == "diff":
        diff(argv[1], argv[2], int(argv[3]), int(argv[4]), argv[5] if len(argv) > 5 else None)
    elif argv[0] == "retag":
        retag(argv[1], argv[2], argv[3])
    else:
        print("unknown command %r" % argv[0])
        return 2
    return 0


def serve():
    """Answers commands for a whole test process (tests/support/ScriptServer.h): the argument
    count on a line, each argument's byte length on a line and its bytes; answered by
    "STATUS LENGTH" on a line and what the command printed. Python's start and mutagen's
    import are paid once, not at each of the hundreds of calls a test program makes."""
    requests = sys.stdin.buffer
    answers = os.fdopen(os.dup(1), "wb")
    # What the tools a command starts print goes nowhere, never into the answers.
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    while True:
        count = requests.readline()
        if not count:
            return
        argv = [requests.read(int(requests.readline())).decode() for _ in range(int(count))]
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed), contextlib.redirect_stderr(printed):
            try:
                status = main(argv)
            except SystemExit as e:
                if isinstance(e.code, int) or e.code is None:
                    status = e.code or 0
                else:
                    print(e.code)
                    status = 1
            except Exception:  # a failed command fails its call, not the calls after it
                traceback.print_exc()
                status = 1
        data = printed.getvalue().encode()
        answers.write(b"%d %d\n" % (status, len(data)))
        answers.write(data)
        answers.flush()


if __name__ == "__main__":
    if sys.argv[1] == "serve":
        serve()
    else:
        sys.exit(main(sys.argv[1:]))
