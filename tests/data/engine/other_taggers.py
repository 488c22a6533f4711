#!/usr/bin/python3
"""Tags as other taggers write them, made by mutagen over an existing audio file, and
what mutagen reads back from them.

  other_taggers.py ape KEY FILE     removes every tag, then writes an APEv2 tag with the
                                    title "Orig Title" under KEY (any spelling) and
                                    ARTIST "Orig Artist"
  other_taggers.py apedump FILE     "key<TAB>value" per APEv2 text item, in file order
  other_taggers.py tpe1 FILE        removes every tag, then writes a version 2.3 tag:
                                    TIT2 "Orig Title" and two TPE1 frames, "piman", "jzig"
  other_taggers.py tyer24 FILE      removes every tag, then writes a version 2.4 tag:
                                    TIT2 "Orig Title", TYER "2004", TDAT "0506"
  other_taggers.py frames24 ID=VALUE... FILE
                                    removes every tag, then writes a version 2.4 tag of
                                    one frame per pair (WXXX: the URL, no description)
  other_taggers.py v1track0 FILE    removes every tag, then writes an ID3v1.1 tag (title
                                    "Orig Title", track byte 0) and no ID3v2 tag
  other_taggers.py leading FILE     keeps the stream, writes an APEv2 tag (Title "Orig
                                    Title"), then an ID3v2 tag in front and an ID3v1 tag
                                    behind it with the same title
  other_taggers.py front [ape] FILE keeps the stream, writes (with "ape") an APEv2 tag of
                                    Title "Orig Title" and Artist "APE Artist", then an
                                    ID3v2.3 tag in front: TIT2 "ID3 Title", TPE1 "ID3
                                    Artist", TALB "ID3 Album", a COMM "ID3 Comment", an
                                    APIC front cover (PICTURE) and a PRIV frame
  other_taggers.py picture x        the hex of that picture's data
  other_taggers.py vorbis FILE      replaces an Ogg Vorbis or FLAC file's comments by
                                    encoder=x, artist=y, Title=Orig Title
  other_taggers.py vorbisdump FILE  "name<TAB>value" per comment, in file order
  other_taggers.py id3dump FILE     "FRAME<TAB>value|value..." per ID3v2 frame as mutagen
                                    reads it untranslated, sorted; "none" without a tag;
                                    then "v1title<TAB>..." and "v1track<TAB>..." from an
                                    ID3v1 tag
"""
import sys

PICTURE = b"\x89PNG\r\n\x1a\n" + bytes(range(48))

from mutagen import id3
from mutagen.apev2 import APEv2, APENoHeaderError
import mutagen.apev2
import mutagen.flac
import mutagen.oggvorbis
from mutagen.id3._tags import save_frame, ID3SaveConfig


def strip(path):
    id3.delete(path, delete_v1=True, delete_v2=True)
    try:
        mutagen.apev2.delete(path)
    except APENoHeaderError:
        pass


def synchsafe(n):
    return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])


def put_id3v2(path, version, frames):
    """A tag of these frames, each made by mutagen, in front of the file."""
    config = ID3SaveConfig(version, "/" if version == 3 else None)
    body = b"".join(save_frame(f, config=config) for f in frames) + bytes(64)
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(b"ID3" + bytes([version, 0, 0]) + synchsafe(len(body)) + body + data)


def main():
    command, path = sys.argv[1], sys.argv[-1]
    if command == "ape":
        strip(path)
        tag = APEv2()
        tag[sys.argv[2]] = "Orig Title"
        tag["ARTIST"] = "Orig Artist"
        tag.save(path)
    elif command == "apedump":
        try:
            tag = APEv2(path)
        except APENoHeaderError:
            return
        for key, value in tag.items():
            if value.kind == mutagen.apev2.TEXT:
                print("%s\t%s" % (key, str(value)))
    elif command == "tpe1":
        strip(path)
        put_id3v2(path, 3, [id3.TIT2(encoding=0, text="Orig Title"), id3.TPE1(encoding=0, text="piman"),
                            id3.TPE1(encoding=0, text="jzig")])
    elif command == "tyer24":
        strip(path)
        put_id3v2(path, 4, [id3.TIT2(encoding=3, text="Orig Title"), id3.TYER(encoding=0, text="2004"),
                            id3.TDAT(encoding=0, text="0506")])
    elif command == "frames24":
        strip(path)
        frames = []
        for pair in sys.argv[2:-1]:
            name, value = pair.split("=", 1)
            if name == "WXXX":
                frames.append(id3.WXXX(encoding=3, desc="", url=value))
            else:
                frames.append(id3.Frames[name](encoding=3, text=value))
        put_id3v2(path, 4, frames)
    elif command == "v1track0":
        strip(path)
        tag = id3.ID3()
        tag.add(id3.TIT2(encoding=0, text="Orig Title"))
        tag.save(path, v1=2)
        id3.delete(path, delete_v1=False, delete_v2=True)
    elif command == "leading":
        strip(path)
        ape = APEv2()
        ape["Title"] = "Orig Title"
        ape["Artist"] = "Orig Artist"
        ape.save(path)
        tag = id3.ID3()
        tag.add(id3.TIT2(encoding=0, text="Orig Title"))
        tag.add(id3.TPE1(encoding=0, text="Orig Artist"))
        tag.save(path, v1=2, v2_version=3)
    elif command == "picture":
        print(PICTURE.hex())
    elif command == "front":
        strip(path)
        if sys.argv[2] == "ape":
            ape = APEv2()
            ape["Title"] = "Orig Title"
            ape["Artist"] = "APE Artist"
            ape.save(path)
        tag = id3.ID3()
        tag.add(id3.TIT2(encoding=0, text="ID3 Title"))
        tag.add(id3.TPE1(encoding=1, text="ID3 Artist"))
        tag.add(id3.TALB(encoding=0, text="ID3 Album"))
        tag.add(id3.COMM(encoding=0, lang="eng", desc="", text="ID3 Comment"))
        tag.add(id3.APIC(encoding=0, mime="image/png", type=3, desc="", data=PICTURE))
        tag.add(id3.PRIV(owner="tagvane.test", data=b"\x01\x02"))
        tag.save(path, v1=0, v2_version=3)
    elif command in ("vorbis", "vorbisdump"):
        f = (mutagen.flac.FLAC if path.endswith(".flac") else mutagen.oggvorbis.OggVorbis)(path)
        if command == "vorbis":
            f.tags.clear()
            for pair in (("encoder", "x"), ("artist", "y"), ("Title", "Orig Title")):
                f.tags.append(pair)
            f.save()
        else:
            for name, value in f.tags:
                print("%s\t%s" % (name, value))
    elif command == "id3dump":
        try:
            tag = id3.ID3(path, translate=False, load_v1=False)
            lines = sorted("%s\t%s" % (frame.FrameID, "|".join(str(t) for t in frame.text))
                           for frame in tag.values() if hasattr(frame, "text"))
            print("\n".join(lines))
        except id3.ID3NoHeaderError:
            print("none")
        with open(path, "rb") as f:
            f.seek(-128, 2)
            v1 = id3.ParseID3v1(f.read(128))
        if v1:
            print("v1title\t%s" % v1["TIT2"].text[0] if "TIT2" in v1 else "v1title\t")
            print("v1track\t%s" % v1["TRCK"].text[0] if "TRCK" in v1 else "v1track\t")
    else:
        raise SystemExit("unknown command " + command)


main()
