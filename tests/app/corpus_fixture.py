#!/usr/bin/python3
"""The corpus a new user's folder holds, made by independent tools (ffmpeg, metaflac,
mpcenc, mutagen), and the check of the program's own CSV and HTML exports of it against
what mutagen and ffprobe read from the same files.

  corpus_fixture.py make FOLDER
  corpus_fixture.py roads FOLDER
      the files of the main roads' checks (ROADS below)
  corpus_fixture.py road STEP FOLDER
      what mutagen reads after the main road's STEP (see road()); prints one line per
      difference (exit 1) or "ok STEP"
  corpus_fixture.py check FOLDER CSV HTML [SQLRUN DATABASE]
      every file's title, artist, album, year, track, genre and comment, its duration
      (within 1 %, the program shows whole seconds), bit rate (within 2 %) and sample rate
      against the readers, in both exports and in the track list's rows (read by
      tools/sqlrun); the HTML names a picture exactly when its first file has one, and it
      lies beside the report with that file's bytes; prints one line per difference (exit 1)
      or "ok N".

The CSV is the comma format with captions and every field checked; the HTML comes from
TEMPLATE (below), written into the program's "Templates" folder by the test.
"""
import csv
import html.parser
import os
import re
import struct
import subprocess
import sys

from mutagen import id3
from mutagen.apev2 import APEv2, APENoHeaderError
import mutagen.flac
import mutagen.musepack

# The front cover, made by ffmpeg so that its bytes are a real picture.
COVER = "cover.png"

# name: kind, the Vorbis comments or frames the tools write (a list is several values).
FLAC_COMMENTS = {"TITLE": "Café au lait", "ARTIST": ["Кино", "坂本龍一"], "ALBUM": "戦場のメリークリスマス",
                 "DATE": "1983", "TRACKNUMBER": "4/12", "GENRE": "Soundtrack", "COMMENT": "Комментарий 注釈"}
FILES = [
    ("01 vorbis.flac", "flac"),
    ("02 id3 in front.flac", "flacid3"),
    ("03 tdrc.mp3", "tdrc"),
    ("04 v1 only.mp3", "v1"),
    ("05 ape only.mp3", "ape"),
    ("06 sv7.mpc", "sv7"),
    ("07 sv8.mpc", "sv8"),
    ("08 short.mp3", "junk200"),
    ("09 no audio.mp3", "junk4000"),
]

# The main roads of a user's folder (x11_corpus.sh): several values of one Vorbis comment,
# ID3v2 text that every reader must read alike, three tags on one MP3, track totals kept
# apart, and formats that track numbering leaves alone.
ROADS = [
    ("01 two artists.ogg", "ogg2"),
    ("02 utf16.mp3", "utf16"),
    ("03 three tags.mp3", "three"),
    ("04 totals.ogg", "oggtotal"),
    ("05 totals.flac", "flactotal"),
    ("06 sv8.mpc", "sv8"),
]
# The title the quick editor gives "02 utf16.mp3": nothing of it is in Windows-1252's
# Latin-1 half but the letters.
ROAD_TITLE = "Don\u2019t Stop \u2014 Live \u20ac5 \u201cq\u201d"

TEMPLATE = """<html><head>
<!-- {charset} -->
<title>{page_title}</title></head><body>
<p>{image}</p>
<table>
<!-- {repeat_begin} -->
<tr><td>{file_name}</td><td>{artist}</td><td>{album}</td><td>{title}</td><td>{track}</td><td>{year}</td><td>{genre}</td><td>{comment}</td><td>{time}</td><td>{bitrate}</td><td>{sample_rate}</td></tr>
<!-- {repeat_end} -->
</table>
</body></html>
"""
HTML_COLUMNS = ["File Name", "Artist", "Album", "Title", "Track", "Year", "Genre", "Comment", "Time", "Bitrate",
                "Sample Rate"]


def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def mp3(path, *extra):
    run("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-ac", "2",
        "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0", *extra, path)


def flac(path):
    run("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=330:duration=3.5", "-ac", "2",
        "-c:a", "flac", path)


def sv7_header(frames):
    # Stream version 7 (no encoder writes it any more): 44.1 kHz, profile "Standard".
    return b"MP+\x07" + struct.pack("<II", frames, 0xA << 20) + bytes(40000)


def ape_tag(path, values):
    tag = APEv2()
    for key, value in values.items():
        tag[key] = value
    tag.save(path)


def make(folder):
    os.makedirs(folder, exist_ok=True)
    cover = os.path.join(folder, COVER)
    run("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", cover)
    for name, kind in FILES:
        path = os.path.join(folder, name)
        if kind == "flac":
            flac(path)
            tags = []
            for key, value in FLAC_COMMENTS.items():
                for v in value if isinstance(value, list) else [value]:
                    tags.append("--set-tag=%s=%s" % (key, v))
            run("metaflac", "--remove-all-tags", *tags, "--import-picture-from=3|image/png|||" + cover, path)
        elif kind == "flacid3":
            flac(path)
            run("metaflac", "--set-tag=TITLE=Army of Me", "--set-tag=TRACKNUMBER=1", path)
            tag = id3.ID3()
            tag.add(id3.TPE1(encoding=1, text="Björk"))
            tag.add(id3.TALB(encoding=1, text="Post"))
            tag.add(id3.TIT2(encoding=1, text="Not this title"))
            tag.add(id3.TYER(encoding=1, text="1995"))
            tag.save(path, v1=0, v2_version=3)  # in front of "fLaC"
        elif kind == "tdrc":
            mp3(path)
            tag = id3.ID3()
            tag.add(id3.TIT2(encoding=1, text="Год в TDRC"))
            tag.add(id3.TPE1(encoding=1, text="Аквариум"))
            tag.add(id3.TALB(encoding=1, text="Равноденствие"))
            tag.add(id3.TDRC(encoding=1, text="1987"))
            tag.add(id3.TRCK(encoding=1, text="2/9"))
            tag.add(id3.TCON(encoding=1, text="Rock"))
            tag.add(id3.COMM(encoding=1, lang="rus", desc="", text="Комментарий"))
            tag.save(path, v1=0, v2_version=3)
        elif kind == "v1":
            mp3(path)
            frames = {"TIT2": id3.TIT2(text="Old Title"), "TPE1": id3.TPE1(text="Old Artist"),
                      "TALB": id3.TALB(text="Old Album"), "TDRC": id3.TDRC(text="1999"), "TRCK": id3.TRCK(text="7"),
                      "TCON": id3.TCON(text="Pop"), "COMM": id3.COMM(lang="eng", desc="", text="Old Comment")}
            with open(path, "ab") as f:
                f.write(id3.MakeID3v1(frames))
        elif kind == "ape":
            mp3(path)
            ape_tag(path, {"Title": "Ape Title", "Artist": "Ape Artist", "Album": "Ape Album", "Year": "2003",
                           "Track": "5", "Genre": "Jazz", "Comment": "Ape comment"})
        elif kind == "sv7":
            with open(path, "wb") as f:
                f.write(sv7_header(200))
            ape_tag(path, {"Title": "Seven", "Artist": "Musepack", "Album": "Stream versions", "Year": "2004",
                           "Track": "6"})
        elif kind == "sv8":
            wav = path + ".wav"
            run("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                "-ac", "2", wav)
            run("mpcenc", "--silent", "--overwrite", wav, path)
            os.remove(wav)
            ape_tag(path, {"Title": "Eight", "Artist": "Musepack", "Album": "Stream versions", "Year": "2008",
                           "Track": "7", "Genre": "Electronic"})
        elif kind.startswith("junk"):
            size = int(kind[4:])
            text = b"This file holds no audio at all. "
            with open(path, "wb") as f:
                f.write((text * (size // len(text) + 1))[:size])
    os.remove(cover)


def vorbis(path):
    run("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=550:duration=3", "-ac", "2",
        "-c:a", "libvorbis", "-q:a", "3", path)


def picture_comment(cover):
    import base64
    p = mutagen.flac.Picture()
    p.type, p.mime, p.desc = 3, "image/png", "Front"
    with open(cover, "rb") as f:
        p.data = f.read()
    return base64.b64encode(p.write()).decode("ascii")


def make_roads(folder):
    import mutagen.oggvorbis
    os.makedirs(folder, exist_ok=True)
    cover = os.path.join(folder, COVER)
    run("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", cover)
    for name, kind in ROADS:
        path = os.path.join(folder, name)
        if kind in ("ogg2", "oggtotal"):
            vorbis(path)
            f = mutagen.oggvorbis.OggVorbis(path)
            if kind == "ogg2":
                f["TITLE"] = "Ogg Title"
                f["ARTIST"] = ["Ogg Artist A", "Ogg Artist B"]
                f["GENRE"] = ["Rock", "Jazz"]
                f["METADATA_BLOCK_PICTURE"] = [picture_comment(cover)]
            else:
                f["TITLE"] = "Ogg Totals"
                f["TRACKNUMBER"] = "3"
                f["TRACKTOTAL"] = "12"
            f.save()
        elif kind == "utf16":
            mp3(path)
            tag = id3.ID3()
            tag.add(id3.TIT2(encoding=1, text="Old title"))
            tag.add(id3.TALB(encoding=1, text="Album \u2013 live"))
            tag.add(id3.TPE1(encoding=1, text="Artist \u2013 one"))
            tag.add(id3.COMM(encoding=1, lang="eng", desc="", text="Comment \u2013 x"))
            tag.add(id3.USLT(encoding=1, lang="eng", desc="", text="Lyrics \u2013 y"))
            tag.save(path, v1=0, v2_version=3)
        elif kind == "three":
            mp3(path)
            tag = id3.ID3()
            tag.add(id3.TIT2(encoding=1, text="ID3 Title"))
            tag.add(id3.TPE1(encoding=1, text="ID3 Artist"))
            tag.add(id3.TALB(encoding=1, text="ID3 Album"))
            tag.save(path, v1=2, v2_version=3)
            # mutagen appends the APEv2 tag behind the ID3v1 tag, as some programs leave them.
            ape_tag(path, {"Title": "APE Title", "Artist": "APE Artist", "Album": "APE Album"})
        elif kind == "flactotal":
            flac(path)
            run("metaflac", "--set-tag=TITLE=Flac Totals", "--set-tag=TRACKNUMBER=3", "--set-tag=TRACKTOTAL=12", path)
        elif kind == "sv8":
            wav = path + ".wav"
            run("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                "-ac", "2", wav)
            run("mpcenc", "--silent", "--overwrite", wav, path)
            os.remove(wav)
            ape_tag(path, {"Title": "Eight", "Track": "6"})
    os.remove(cover)


def raw_frames(path):
    """The frames of a version 2.3 tag as its bytes hold them: identifier → body (read
    here, not by mutagen, so that a re-encoded frame shows even where the text is alike)."""
    with open(path, "rb") as f:
        head = f.read(10)
        if head[:3] != b"ID3":
            return {}
        size = (head[6] << 21) | (head[7] << 14) | (head[8] << 7) | head[9]
        body = f.read(size)
    frames, pos = {}, 0
    while pos + 10 <= len(body) and body[pos:pos + 1] not in (b"\0", b""):
        frame_id = body[pos:pos + 4].decode("latin-1")
        length = struct.unpack(">I", body[pos + 4:pos + 8])[0]
        frames.setdefault(frame_id, body[pos + 10:pos + 10 + length])
        pos += 10 + length
    return frames


def road(step, folder, before=None):
    """What mutagen (and the frame bytes) must say after a step of the main road."""
    import mutagen.oggvorbis
    problems = []
    path = lambda name: os.path.join(folder, name)
    if step == "artist":
        f = mutagen.oggvorbis.OggVorbis(path("01 two artists.ogg"))
        want = {"TITLE": ["Ogg Title"], "ARTIST": ["Solo Artist"], "GENRE": ["Rock", "Jazz"]}
        for key, value in want.items():
            if f.get(key) != value:
                problems.append("%s is %r, not %r" % (key, f.get(key), value))
        if len(f.get("METADATA_BLOCK_PICTURE", [])) != 1:
            problems.append("the picture comment is gone")
    elif step == "title":
        file = path("02 utf16.mp3")
        tag = id3.ID3(file)
        if tag.version != (2, 3, 0):
            problems.append("version %r" % (tag.version,))
        have = {key: (int(tag[key].encoding), str(tag[key])) for key in tag.keys()}
        want = {"TIT2": (1, ROAD_TITLE), "TALB": (1, "Album \u2013 live"), "TPE1": (1, "Artist \u2013 one"),
                "COMM::eng": (1, "Comment \u2013 x"), "USLT::eng": (1, "Lyrics \u2013 y")}
        if have != want:
            problems.append("mutagen reads %r" % have)
        if before:
            old = raw_frames(before)
            for frame_id, body in raw_frames(file).items():
                if frame_id != "TIT2" and body != old.get(frame_id):
                    problems.append("%s was rewritten: %r" % (frame_id, body))
    elif step == "deleted":
        file = path("03 three tags.mp3")
        with open(file, "rb") as f:
            data = f.read()
        if data[:3] == b"ID3":
            problems.append("an ID3v2 tag is left")
        if data[-128:-125] == b"TAG":
            problems.append("an ID3v1 tag is left")
        if ape_fields(file) or b"APETAGEX" in data:
            problems.append("an APEv2 tag is left")
    elif step == "tracks":
        f = mutagen.oggvorbis.OggVorbis(path("04 totals.ogg"))
        have = (f.get("TRACKNUMBER"), f.get("TRACKTOTAL"))
        if have != (["01/01"], ["01"]):
            problems.append("04 totals.ogg: TRACKNUMBER, TRACKTOTAL are %r" % (have,))
        g = mutagen.flac.FLAC(path("05 totals.flac"))
        if (g.get("TRACKNUMBER"), g.get("TRACKTOTAL")) != (["3"], ["12"]):
            problems.append("05 totals.flac: %r" % ((g.get("TRACKNUMBER"), g.get("TRACKTOTAL")),))
    for p in problems:
        print(p)
    if not problems:
        print("ok " + step)
    return 1 if problems else 0


# ---------------------------------------------------------------------------------------
# What the independent readers say.


def ffprobe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                          "stream=sample_rate,bit_rate:format=duration", "-of", "csv=p=0:s=|", path],
                         capture_output=True, text=True)
    lines = [l for l in out.stdout.splitlines() if l.strip()]
    if out.returncode != 0 or len(lines) < 2:
        return None
    rate, bitrate = lines[0].split("|")[:2]
    return {"rate": int(rate), "bitrate": int(bitrate) / 1000 if bitrate not in ("", "N/A") else None,
            "seconds": float(lines[1])}


def id3v2_fields(path):
    with open(path, "rb") as f:
        if f.read(3) != b"ID3":
            return {}
    tag = id3.ID3(path, translate=False, load_v1=False)
    out = {}
    for field, frame in (("title", "TIT2"), ("artist", "TPE1"), ("album", "TALB"), ("track", "TRCK"),
                         ("year", "TYER"), ("genre", "TCON")):
        if tag.getall(frame):
            out[field] = str(tag.getall(frame)[0].text[0])
    if "year" not in out and tag.getall("TDRC"):
        out["year"] = str(tag.getall("TDRC")[0].text[0])
    comm = [f for f in tag.getall("COMM") if f.desc == ""]
    if comm:
        out["comment"] = str(comm[0].text[0])
    return out


def id3v1_fields(path):
    with open(path, "rb") as f:
        f.seek(0, 2)
        if f.tell() < 128:
            return {}
        f.seek(-128, 2)
        frames = id3.ParseID3v1(f.read(128)) or {}
    out = {}
    names = {"TIT2": "title", "TPE1": "artist", "TALB": "album", "TDRC": "year", "TRCK": "track"}
    for key, frame in frames.items():
        if key in names:
            out[names[key]] = str(frame.text[0])
        elif key == "TCON":
            out["genre"] = frame.genres[0]
        elif key.startswith("COMM"):
            out["comment"] = str(frame.text[0])
    return out


def ape_fields(path):
    try:
        tag = APEv2(path)
    except APENoHeaderError:
        return {}
    names = {"Title": "title", "Artist": "artist", "Album": "album", "Year": "year", "Track": "track",
             "Genre": "genre", "Comment": "comment"}
    return {field: str(tag[key]) for key, field in names.items() if key in tag}


def expected(path):
    """The values a user must see: the tag fields and the stream figures (None: none)."""
    ext = os.path.splitext(path)[1].lower()
    want = {"fields": {}, "seconds": 0.0, "bitrate": 0, "rate": 0}
    if ext == ".flac":
        f = mutagen.flac.FLAC(path)
        names = {"TITLE": "title", "ARTIST": "artist", "ALBUM": "album", "DATE": "year", "TRACKNUMBER": "track",
                 "GENRE": "genre", "COMMENT": "comment"}
        fields = {field: f.tags[key][0] for key, field in names.items() if f.tags and key in f.tags}
        # An ID3v2 tag in front only where the comments say nothing.
        for field, value in id3v2_fields(path).items():
            fields.setdefault(field, value)
        probe = ffprobe(path)
        want.update(fields=fields, seconds=probe["seconds"], rate=probe["rate"], bitrate=f.info.bitrate / 1000)
    elif ext == ".mp3":
        want["fields"] = id3v2_fields(path) or id3v1_fields(path) or ape_fields(path)
        probe = ffprobe(path)
        if probe:
            want.update(seconds=probe["seconds"], rate=probe["rate"], bitrate=probe["bitrate"])
    elif ext == ".mpc":
        info = mutagen.musepack.Musepack(path).info
        want.update(fields=ape_fields(path), seconds=info.length, rate=info.sample_rate, bitrate=info.bitrate / 1000)
    return want


# ---------------------------------------------------------------------------------------
# The program's exports.


def seconds_of(text):
    total = 0
    for part in text.split(":"):
        total = total * 60 + int(part or 0)
    return total


class Rows(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.cell, self.images = [], None, []

    def handle_starttag(self, tag, attrs):
        if tag == "img":
            self.images.append(dict(attrs).get("src") or "")
        elif tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def compare(source, name, row, want, problems):
    def bad(what, have, should):
        problems.append("%s %s: %s is %r, the readers say %r" % (source, name, what, have, should))

    fields = want["fields"]
    for field in ("title", "artist", "album", "year", "track", "genre", "comment"):
        caption = field.capitalize()
        if caption in row and row[caption] != fields.get(field, ""):
            bad(caption, row[caption], fields.get(field, ""))
    shown = seconds_of(row["Time"])
    if abs(shown - want["seconds"]) > 0.5 + 0.01 * want["seconds"]:
        bad("Time", row["Time"], want["seconds"])
    bitrate = int(row["Bitrate"] or 0)
    if want["bitrate"] is not None and abs(bitrate - want["bitrate"]) > 0.02 * want["bitrate"] + 0.5:
        bad("Bitrate", row["Bitrate"], want["bitrate"])
    if int(row["Sample Rate"] or 0) != want["rate"]:
        bad("Sample Rate", row["Sample Rate"], want["rate"])
    if "File Size" in row and not want["rate"] and int(row["File Size"] or 0) != 0:
        bad("File Size", row["File Size"], 0)


def pictures_of(path):
    """The pictures a file holds, as mutagen reads them (FLAC blocks, ID3v2 frames)."""
    out = []
    try:
        out += [p.data for p in mutagen.flac.FLAC(path).pictures]
    except Exception:
        pass
    try:
        out += [f.data for f in id3.ID3(path).getall("APIC")]
    except Exception:
        pass
    return out


def check(folder, csv_file, html_file, sqlrun=None, database=None):
    names = sorted(name for name, _ in FILES)
    wants = {name: expected(os.path.join(folder, name)) for name in names}
    problems = []
    with open(csv_file, encoding="utf-8", newline="") as f:
        lines = list(csv.reader(f))
    header, rows = lines[0], [dict(zip(lines[0], r)) for r in lines[1:] if r]
    if sorted(r.get("File Name", "") for r in rows) != names:
        problems.append("CSV files: %s" % sorted(r.get("File Name", "") for r in rows))
    for row in rows:
        if row.get("File Name") in wants:
            compare("CSV", row["File Name"], row, wants[row["File Name"]], problems)
            if row["File Path"] != os.path.join(folder, row["File Name"]):
                problems.append("CSV %s: File Path is %r" % (row["File Name"], row["File Path"]))
    parser = Rows()
    with open(html_file, "rb") as f:
        page = f.read()
    # The page is in the charset its meta line names (characters outside it as references).
    charset = re.search(rb'charset=([-\w]+)', page)
    parser.feed(page.decode(charset.group(1).decode() if charset else "utf-8"))
    rows = [dict(zip(HTML_COLUMNS, r)) for r in parser.rows if len(r) == len(HTML_COLUMNS)]
    if sorted(r["File Name"] for r in rows) != names:
        problems.append("HTML files: %s" % sorted(r["File Name"] for r in rows))
    for row in rows:
        if row["File Name"] in wants:
            compare("HTML", row["File Name"], row, wants[row["File Name"]], problems)
    if rows:
        # The album picture is the first file's: named only when that file has one, and then
        # beside the report as the file holds it.
        pictures = pictures_of(os.path.join(folder, rows[0]["File Name"]))
        if len(parser.images) != (1 if pictures else 0):
            problems.append("HTML pictures: %r, the first file has %d" % (parser.images, len(pictures)))
        for src in parser.images:
            path = os.path.join(os.path.dirname(html_file), src)
            if not os.path.isfile(path):
                problems.append("HTML picture %r is not beside the report" % src)
            else:
                with open(path, "rb") as f:
                    if f.read() not in pictures:
                        problems.append("HTML picture %r is none of the first file's" % src)
    if sqlrun:
        table = subprocess.run([sqlrun, database, "-"], input=b"SELECT * FROM qorTRACK", capture_output=True)
        lines = list(csv.reader(table.stdout.decode().splitlines()))
        rows = [dict(zip(lines[0], r)) for r in lines[1:] if r] if lines else []
        if sorted(os.path.basename(r["aFullFileName"]) for r in rows) != names:
            problems.append("list files: %s" % sorted(r["aFullFileName"] for r in rows))
        for r in rows:
            name = os.path.basename(r["aFullFileName"])
            if name not in wants:
                continue
            row = {caption: r["a" + caption] for caption in ("Title", "Artist", "Album", "Year", "Track", "Genre",
                                                             "Comment")}
            row.update({"Time": r["aTime"], "Bitrate": r["aBitrate"], "Sample Rate": r["aSamplerate"],
                        "File Size": r["aFilesize"]})
            compare("list", name, row, wants[name], problems)
    for p in problems:
        print(p)
    if not problems:
        print("ok %d" % len(names))
    return 1 if problems else 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "roads":
        make_roads(sys.argv[2])
    elif sys.argv[1] == "road":
        sys.exit(road(*sys.argv[2:]))
    elif sys.argv[1] == "check":
        sys.exit(check(*sys.argv[2:]))
    elif sys.argv[1] == "template":
        sys.stdout.write(TEMPLATE)
