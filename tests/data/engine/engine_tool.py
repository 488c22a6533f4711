#!/usr/bin/python3
"""Audio files of every kind the engine handles, made by independent encoders and
filled with every tag field by mutagen; and what mutagen reads back from them.

  engine_tool.py make KIND FILE    KIND: mp3v1 mp3v2 ogg wma wmv asf ape mpc aac flac
  engine_tool.py dump KIND FILE... "field=hex of the UTF-8 value" per field present,
                                   sorted; "picture" is the picture data itself; with
                                   several files, each file's lines after "#FILE"
  engine_tool.py stream KIND FILE  "rate=", "channels=", "length=", "bits=", "samples="
                                   and "version=" as the independent reader has them
  engine_tool.py names             "FORMAT<TAB>field<TAB>name" for the names used here
                                   (FORMAT: id3 vorbis asf ape)

The Monkey's Audio and Musepack streams are headers written here (no encoder for the
first; the second's encoder writes a stream version the reader does not take).
"""
import base64
import io
import struct
import subprocess
import sys

from mutagen import id3
from mutagen.apev2 import APEv2, APEBinaryValue, APENoHeaderError
import mutagen.asf as asf
import mutagen.flac
import mutagen.monkeysaudio
import mutagen.musepack
import mutagen.oggvorbis

PICTURE = b"\x89PNG\r\n\x1a\n" + bytes(range(64))
# The old values, one per field. ID3v1 files get plain ASCII ones.
VALUES = {
    "album": "Альбом старый", "artist": "Исполнитель", "band": "Band Ω", "bpm": "120",
    "comment": "Комментарий", "composer": "Composer é", "conductor": "Conductor ü",
    "copyright": "(c) 2001 Ñ", "group": "Group γ", "genre": "Rock", "language": "rus",
    "link": "http://example.org/old", "lyricist": "Lyricist л", "lyrics": "Lyrics старые",
    "oralbum": "Orig Album", "orartist": "Orig Artist", "orlyricist": "Orig Lyricist",
    "recdate": "2001-02-03", "remixed": "Remixer р", "subtitle": "Subtitle с", "title": "Название",
    "track": "3/12", "year": "2001",
}
ASCII = {"album": "Old Album", "artist": "Old Artist", "title": "Old Title", "comment": "Old Comment",
         "year": "2001", "track": "3", "genre": "Rock"}

ID3_TEXT = {"album": "TALB", "artist": "TPE1", "band": "TPE2", "bpm": "TBPM", "composer": "TCOM",
            "conductor": "TPE3", "copyright": "TCOP", "group": "TIT1", "genre": "TCON", "language": "TLAN",
            "lyricist": "TEXT", "oralbum": "TOAL", "orartist": "TOPE", "orlyricist": "TOLY",
            "recdate": "TRDA", "remixed": "TPE4", "subtitle": "TIT3", "title": "TIT2", "track": "TRCK",
            "year": "TYER"}
VORBIS = {"album": "ALBUM", "artist": "ARTIST", "band": "BAND", "bpm": "BPM", "comment": "COMMENT",
          "composer": "COMPOSER", "conductor": "CONDUCTOR", "copyright": "COPYRIGHT", "group": "CGDESCR",
          "genre": "GENRE", "language": "LANGUAGE", "link": "LINK", "lyricist": "LYRICIST", "lyrics": "LYRICS",
          "oralbum": "ORALBUM", "orartist": "ORARTIST", "orlyricist": "ORLYRICIST", "recdate": "RECDATE",
          "remixed": "REMIXED", "subtitle": "SUBTITLE", "title": "TITLE", "track": "TRACKNUMBER", "year": "DATE"}
ASF = {"album": "WM/AlbumTitle", "artist": "Author", "band": "WM/AlbumArtist", "bpm": "WM/BeatsPerMinute",
       "comment": "Description", "composer": "WM/Composer", "conductor": "WM/Conductor",
       "copyright": "Copyright", "group": "WM/ContentGroupDescription", "genre": "WM/Genre",
       "language": "WM/Language", "link": "WM/AudioFileURL", "lyricist": "WM/Writer", "lyrics": "WM/Lyrics",
       "oralbum": "WM/OriginalAlbumTitle", "orartist": "WM/OriginalArtist", "orlyricist": "WM/OriginalLyricist",
       "recdate": "WM/RecordDate", "remixed": "WM/Remixed", "subtitle": "WM/SubTitle", "title": "Title",
       "track": "WM/TrackNumber", "year": "WM/Year"}
APE = {"album": "Album", "artist": "Artist", "band": "Band", "bpm": "BPM", "comment": "Comment",
       "composer": "Composer", "conductor": "Conductor", "copyright": "Copyright", "group": "CG Descr",
       "genre": "Genre", "language": "Language", "link": "File", "lyricist": "Lyricist", "lyrics": "Lyrics",
       "oralbum": "Debut Album", "orartist": "Or Artist", "orlyricist": "Or Lyricist", "recdate": "Record Date",
       "remixed": "Remixed", "subtitle": "Subtitle", "title": "Title", "track": "Track", "year": "Year"}


def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def sine(seconds, channels, rate=44100):
    return ["-f", "lavfi", "-i", "sine=frequency=440:duration=%s:sample_rate=%d" % (seconds, rate),
            "-ac", str(channels)]


def picture_body(data):
    """The body of an ID3v2 picture frame: encoding, MIME type, picture type, description."""
    return b"\x00image/png\x00\x03\x00" + data


def picture_of_body(body):
    mime_end = body.index(b"\x00", 1)
    rest = body[mime_end + 2:]
    if body[0] in (1, 2):
        i = 0
        while rest[i:i + 2] != b"\x00\x00":
            i += 2
        return rest[i + 2:]
    return rest[rest.index(b"\x00") + 1:]


def id3_tag(values, with_picture=True):
    tag = id3.ID3()
    for field, frame in ID3_TEXT.items():
        if field in values:
            tag.add(getattr(id3, frame)(encoding=1, text=values[field]))
    if "comment" in values:
        tag.add(id3.COMM(encoding=1, lang="eng", desc="", text=values["comment"]))
    if "lyrics" in values:
        tag.add(id3.USLT(encoding=1, lang="eng", desc="", text=values["lyrics"]))
    if "link" in values:
        tag.add(id3.WXXX(encoding=0, desc="", url=values["link"]))
    if with_picture:
        tag.add(id3.APIC(encoding=0, mime="image/png", type=3, desc="", data=PICTURE))
    return tag


def monkey_header():
    # Descriptor and header of a version 3.99 file: 16-bit stereo 44.1 kHz, 3 frames of
    # 73728 blocks, the last one 1000 blocks.
    d = b"MAC " + struct.pack("<HHIIIIIII", 3990, 0, 52, 24, 12, 44, 60000, 0, 0) + b"\x5a" * 16
    h = struct.pack("<HHIIIHHI", 2000, 0, 73728, 1000, 3, 16, 2, 44100)
    return d + h + bytes(12) + bytes(60000)


def musepack_header():
    # Stream version 7, 44.1 kHz, profile "Standard", 200 frames.
    h = b"MP+\x07" + struct.pack("<II", 200, (0xA << 20) | (0 << 16))
    return h + bytes(20000)


def make(kind, path):
    values = ASCII if kind == "mp3v1" else VALUES
    if kind in ("mp3v1", "mp3v2"):
        wav = path + ".wav"
        run("ffmpeg", "-v", "error", "-y", *sine(3.3, 1), wav)
        run("lame", "--quiet", "-b", "128", wav, path)
        id3_tag(values, kind == "mp3v2").save(path, v1=2 if kind == "mp3v1" else 0, v2_version=3)
    elif kind == "ogg":
        wav = path + ".wav"
        run("ffmpeg", "-v", "error", "-y", *sine(2.3, 2), wav)
        run("oggenc", "-Q", "-q", "3", "-o", path, wav)
        f = mutagen.oggvorbis.OggVorbis(path)
        for field, name in VORBIS.items():
            f[name] = values[field]
        f.save()
    elif kind in ("wma", "wmv", "asf"):
        video = ["-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2.3", "-c:v", "wmv2"] if kind == "wmv" else []
        run("ffmpeg", "-v", "error", "-y", *video, *sine(2.3, 2), "-c:a", "wmav2", "-b:a", "128k", "-f", "asf", path)
        f = asf.ASF(path)
        for field, name in ASF.items():
            f.tags[name] = [asf.ASFUnicodeAttribute(values[field])]
        buf = io.BytesIO()
        holder = id3.ID3()
        holder.add(id3.APIC(encoding=0, mime="image/png", type=3, desc="", data=PICTURE))
        holder.save(buf, v2_version=3, padding=lambda info: 0)
        f.tags["ID3"] = [asf.ASFByteArrayAttribute(buf.getvalue())]
        f.save()
    elif kind in ("ape", "mpc"):
        with open(path, "wb") as out:
            out.write(monkey_header() if kind == "ape" else musepack_header())
        tag = APEv2()
        for field, name in APE.items():
            tag[name] = values[field]
        tag["APIC"] = APEBinaryValue(picture_body(PICTURE))
        tag.save(path)
    elif kind == "aac":
        run("ffmpeg", "-v", "error", "-y", *sine(2.3, 2), "-c:a", "aac", "-b:a", "96k", "-f", "adts", path)
        id3_tag(values).save(path, v1=0, v2_version=3)
    elif kind == "flac":
        wav = path + ".wav"
        run("ffmpeg", "-v", "error", "-y", *sine(2.3, 2), wav)
        run("flac", "-s", "-f", "-o", path, wav)
        f = mutagen.flac.FLAC(path)
        for field, name in VORBIS.items():
            f[name] = values[field]
        back = mutagen.flac.Picture()
        back.type, back.mime, back.data = 4, "image/png", PICTURE[:8] + b"back"
        front = mutagen.flac.Picture()
        front.type, front.mime, front.desc, front.data = 3, "image/png", "Обложка", PICTURE
        f.add_picture(back)
        f.add_picture(front)
        f.save()
    else:
        raise SystemExit("unknown kind " + kind)


def dump(kind, path):
    out = {}
    if kind == "mp3v1":
        with open(path, "rb") as f:
            f.seek(-128, 2)
            frames = id3.ParseID3v1(f.read(128)) or {}
        names = {"TPE1": "artist", "TALB": "album", "TIT2": "title", "TDRC": "year", "TRCK": "track", "TCON": "genre"}
        for frame_id, frame in frames.items():
            if frame_id in names:
                out[names[frame_id]] = str(frame.text[0]) if frame_id != "TCON" else frame.genres[0]
            elif frame_id.startswith("COMM"):
                out["comment"] = str(frame.text[0])
    elif kind == "flac":
        f = mutagen.flac.FLAC(path)
        for field, name in VORBIS.items():
            if f.tags is not None and name in f.tags:
                out[field] = f.tags[name][0]
        fronts = [p for p in f.pictures if p.type == 3] or f.pictures
        if fronts:
            out["picture"] = fronts[0].data
    elif kind in ("mp3v2", "aac"):
        try:
            tag = id3.ID3(path, translate=False)
        except id3.ID3NoHeaderError:
            tag = id3.ID3()
        for field, frame_id in ID3_TEXT.items():
            frames = tag.getall(frame_id)
            if frames:
                out[field] = str(frames[0].text[0]) if field != "genre" else frames[0].genres[0]
        for field, frame_id in (("comment", "COMM"), ("lyrics", "USLT")):
            blank = [f for f in tag.getall(frame_id) if f.desc == ""]
            if blank and str(blank[0].text if frame_id == "USLT" else blank[0].text[0]):
                out[field] = str(blank[0].text if frame_id == "USLT" else blank[0].text[0])
        links = [f for f in tag.getall("WXXX") if f.desc == ""]
        if links:
            out["link"] = links[0].url
        pictures = tag.getall("APIC")
        if pictures:
            out["picture"] = pictures[0].data
    elif kind == "ogg":
        f = mutagen.oggvorbis.OggVorbis(path)
        for field, name in VORBIS.items():
            if name in f:
                out[field] = f[name][0]
        pictures = []
        for value in f.get("METADATA_BLOCK_PICTURE", []):
            try:
                pictures.append(mutagen.flac.Picture(base64.b64decode(value)))
            except Exception:
                pass
        fronts = [p for p in pictures if p.type == 3] or pictures
        if fronts:
            out["picture"] = fronts[0].data
    elif kind in ("wma", "wmv", "asf"):
        f = asf.ASF(path)
        for field, name in ASF.items():
            if name in f.tags:
                out[field] = str(f.tags[name][0].value)
        if "ID3" in f.tags:
            pictures = id3.ID3(fileobj=io.BytesIO(f.tags["ID3"][0].value)).getall("APIC")
            if pictures:
                out["picture"] = pictures[0].data
    elif kind in ("ape", "mpc"):
        try:
            tag = APEv2(path)
        except APENoHeaderError:
            tag = {}
        for field, name in APE.items():
            if name in tag:
                out[field] = str(tag[name])
        if "APIC" in tag:
            out["picture"] = picture_of_body(tag["APIC"].value)
    for field in sorted(out):
        value = out[field]
        data = value if isinstance(value, bytes) else value.encode("utf-8")
        if data:
            print("%s=%s" % (field, data.hex()))


def stream(kind, path):
    if kind == "ape":
        i = mutagen.monkeysaudio.MonkeysAudio(path).info
        print("rate=%d\nchannels=%d\nlength=%r\nbits=%d\nversion=%r" % (
            i.sample_rate, i.channels, i.length, i.bits_per_sample, i.version))
    elif kind == "mpc":
        i = mutagen.musepack.Musepack(path).info
        print("rate=%d\nchannels=%d\nlength=%r\nversion=%d\nbitrate=%d" % (
            i.sample_rate, i.channels, i.length, i.version, i.bitrate))
    elif kind == "flac":
        f = mutagen.flac.FLAC(path)
        print("rate=%d\nchannels=%d\nlength=%r\nbitrate=%d\nvendor=%s" % (
            f.info.sample_rate, f.info.channels, f.info.length, f.info.bitrate, f.tags.vendor.encode("utf-8").hex()))
    elif kind == "ogg":
        f = mutagen.oggvorbis.OggVorbis(path)
        print("rate=%d\nchannels=%d\nlength=%r\nbitrate=%d\nvendor=%s" % (
            f.info.sample_rate, f.info.channels, f.info.length, f.info.bitrate, f.tags.vendor.encode("utf-8").hex()))


def names():
    for format, table in (("id3", ID3_TEXT), ("vorbis", VORBIS), ("asf", ASF), ("ape", APE)):
        for field, name in sorted(table.items()):
            print("%s\t%s\t%s" % (format, field, name))


if __name__ == "__main__":
    if sys.argv[1] == "names":
        names()
    elif sys.argv[1] == "dump" and len(sys.argv) > 4:
        for path in sys.argv[3:]:
            print("#" + path)
            dump(sys.argv[2], path)
    else:
        {"make": make, "dump": dump, "stream": stream}[sys.argv[1]](sys.argv[2], sys.argv[3])
