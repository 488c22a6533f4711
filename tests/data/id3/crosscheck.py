#!/usr/bin/python3
"""Cross-checks of ID3v2 files with mutagen, for the tag tests.

  crosscheck.py read TAGDUMP FILE...  what tagdump reads equals what mutagen reads
  crosscheck.py keys FILE...          mutagen's frames of each FILE, as a JSON snapshot
                                      in FILE.json
  crosscheck.py mutagen FILE V ENC    writes a full test tag with mutagen: version V (3 or
                                      4), text encoding ENC (1 UTF-16, 3 UTF-8)
  crosscheck.py same FILE...          each FILE keeps every frame of its snapshot
                                      FILE.json (TIT2 excepted, the test edits it), parses
                                      without warnings and is version 2.4 when it was, else 2.3
Prints the differences, each after its file's name, and exits 1 when there are any. One
process takes all the files of a step: Python's start and mutagen's import cost more than
a file's check."""
import json
import subprocess
import sys
import warnings

from mutagen.id3 import ID3

BLANKS = "".join(chr(i) for i in range(33))

TEXT = {"TALB": "Album", "TPE1": "Artist", "TPE2": "Band", "TCOM": "Composer",
        "TPE3": "Conductor", "TCOP": "Copyright", "TIT1": "ContentGroup",
        "TENC": "EncodedBy", "TLAN": "Language", "TEXT": "Lyricist",
        "TOAL": "OrigAlbum", "TOPE": "OrigArtist", "TOLY": "OrigLyricist",
        "TPE4": "Remixer", "TIT3": "Subtitle", "TIT2": "Title", "TRCK": "Track"}


def clean(text):
    return text.strip(BLANKS)


def joined(frame):
    return clean("/".join(str(t) for t in frame.text))


def read(dump, path):
    dump = dump["id3v2"]
    ours = dump["fields"]
    raw = ID3(path, translate=False)
    problems = []

    def check(name, want):
        if ours.get(name) != want:
            problems.append(f"{name}: ours {ours.get(name)!r}, mutagen {want!r}")

    version = raw.version[1]
    for fid, name in TEXT.items():
        frame = raw.get(fid)
        check(name, joined(frame) if frame else "")
    tcon = raw.get("TCON")
    check("Genre", clean("/".join(tcon.genres)) if tcon else "")
    # A 2.3 tag without TYER takes its year from TDRC, which many writers put there.
    year = raw.get("TDRC") if version == 4 else raw.get("TYER") or raw.get("TDRC")
    if version > 2:
        check("Year", joined(year) if year else "")
    bpm = raw.get("TBPM")
    check("BPM", int(float(str(bpm))) if bpm else 0)
    links = [f for f in raw.getall("WXXX") if f.desc == ""]
    check("Link", clean(links[0].url) if links else "")

    for fid, key in (("COMM", "comments"), ("USLT", "lyrics")):
        theirs = sorted((f.lang, f.desc, "/".join(f.text) if fid == "COMM" else f.text)
                        for f in raw.getall(fid))
        mine = sorted((i["language"], i["description"], i["text"]) for i in dump[key] if i["id"])
        if mine != theirs:
            problems.append(f"{fid}: ours {mine!r}, mutagen {theirs!r}")
    if len(dump["pictures"]) != len(raw.getall("APIC")):
        problems.append(f"APIC: ours {len(dump['pictures'])}, mutagen {len(raw.getall('APIC'))}")
    return problems


def snapshot(path):
    tag = ID3(path)
    out = {}
    for key, frame in tag.items():
        if frame.FrameID == "APIC":
            out[key] = [frame.mime, frame.type, frame.desc, frame.data.hex()]
        elif frame.FrameID == "TCON":
            out[key] = frame.genres
        elif hasattr(frame, "url"):
            out[key] = [getattr(frame, "desc", ""), frame.url]
        elif hasattr(frame, "text"):
            out[key] = [str(t) for t in frame.text] if isinstance(frame.text, list) else frame.text
        else:
            out[key] = repr(frame)
    return out


def same(path):
    before_json = path + ".json"
    problems = []
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        tag = ID3(path)
    problems += [f"warning: {w.message}" for w in caught]
    with open(before_json, encoding="utf-8") as f:
        before = json.load(f)
    # A 2.4 tag stays 2.4; any other is saved as 2.3.
    if tag.version != (2, 4 if before.pop("_version", 3) == 4 else 3, 0):
        problems.append(f"version {tag.version}")
    after = snapshot(path)
    for key, value in before.items():
        if key.startswith("TIT2"):
            continue
        if key not in after:
            problems.append(f"lost {key}")
        elif after[key] != value:
            problems.append(f"{key}: before {value!r}, after {after[key]!r}")
    return problems


def write(path, version, enc):
    from mutagen.id3 import APIC, COMM, TALB, TBPM, TCON, TDRC, TIT2, TPE1, TPE2, TRCK, TXXX, USLT, WXXX
    tag = ID3()
    tag.add(TIT2(encoding=enc, text="Песня 歌"))
    tag.add(TPE1(encoding=enc, text="Исполнитель"))
    tag.add(TPE2(encoding=enc, text="日本のバンド"))
    tag.add(TALB(encoding=enc, text="Альбом"))
    tag.add(TCON(encoding=enc, text="(17)Rock"))
    tag.add(TRCK(encoding=enc, text="3/12"))
    tag.add(TBPM(encoding=enc, text="120"))
    tag.add(TDRC(encoding=enc, text="2004-05-06"))
    tag.add(TXXX(encoding=enc, desc="Каталог", text="CAT-001"))
    tag.add(WXXX(encoding=enc, desc="", url="http://example.org/a"))
    tag.add(COMM(encoding=enc, lang="eng", desc="", text="Комментарий"))
    tag.add(COMM(encoding=enc, lang="eng", desc="iTunNORM", text=" 00000A2B 00000C3D"))
    tag.add(COMM(encoding=enc, lang="jpn", desc="", text="コメント"))
    tag.add(USLT(encoding=enc, lang="eng", desc="", text="Строка один\nLine two"))
    tag.add(USLT(encoding=enc, lang="jpn", desc="歌詞", text="歌詞の行"))
    tag.add(APIC(encoding=enc, mime="image/png", type=3, desc="Обложка", data=b"\x89PNG\r\n\x1a\n" + bytes(range(256))))
    tag.save(path, v2_version=version)


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "mutagen":
        write(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        sys.exit(0)
    if mode == "keys":
        for path in sys.argv[2:]:
            frames = snapshot(path)
            frames["_version"] = ID3(path).version[1]
            with open(path + ".json", "w", encoding="utf-8") as f:
                json.dump(frames, f)
        sys.exit(0)
    if mode == "read":
        files = sys.argv[3:]
        dumps = json.loads(subprocess.run([sys.argv[2], *files], check=True, capture_output=True).stdout)
        if len(dumps) != len(files):
            sys.exit(f"tagdump read {len(dumps)} of {len(files)} files")
        found = [(path, read(dump, path)) for path, dump in zip(files, dumps)]
    else:
        found = [(path, same(path)) for path in sys.argv[2:]]
    for path, problems in found:
        for p in problems:
            print(f"{path}: {p}")
    sys.exit(1 if any(problems for _, problems in found) else 0)
