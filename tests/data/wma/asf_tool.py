#!/usr/bin/python3
"""Makes, tags and lists Windows Media files for the tests with independent tools.

  make FILE (wma128|wma320|wmv)  one second of sine tone from ffmpeg (wmav2; the wmv
                                 also carries a small video stream)
  tag FILE NAME TYPE VALUE...    adds attributes through mutagen, keeping the others;
                                 TYPE is str, dword, qword, word, bool or bytes
                                 (VALUE hex for bytes); a repeated NAME adds a value
  dump FILE                      "info<TAB>length<TAB>bitrate<TAB>rate<TAB>channels",
                                 then "NAME<TAB>TYPE<TAB>VALUE" per attribute value
                                 (texts and bytes as hex)
  kid3 FILE                      "NAME<TAB>VALUE" (value as hex) per frame kid3-cli
                                 lists in the file's tag, empty ones left out
"""
import json, subprocess, sys

import mutagen.asf as asf

KINDS = {
    "wma128": ["-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "wmav2", "-b:a", "128k"],
    "wma320": ["-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ac", "2", "-c:a", "wmav2",
               "-b:a", "320k"],
    "wmv": ["-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
            "sine=frequency=440:duration=1", "-ac", "2", "-c:v", "wmv2", "-c:a", "wmav2", "-b:a", "128k"],
}

TYPES = {
    "str": lambda v: asf.ASFUnicodeAttribute(v),
    "dword": lambda v: asf.ASFDWordAttribute(int(v)),
    "qword": lambda v: asf.ASFQWordAttribute(int(v)),
    "word": lambda v: asf.ASFWordAttribute(int(v)),
    "bool": lambda v: asf.ASFBoolAttribute(v not in ("0", "false")),
    "bytes": lambda v: asf.ASFByteArrayAttribute(bytes.fromhex(v)),
}
NAMES = {asf.ASFUnicodeAttribute: "str", asf.ASFDWordAttribute: "dword", asf.ASFQWordAttribute: "qword",
         asf.ASFWordAttribute: "word", asf.ASFBoolAttribute: "bool", asf.ASFByteArrayAttribute: "bytes",
         asf.ASFGUIDAttribute: "guid"}


def main():
    cmd, path = sys.argv[1], sys.argv[2]
    if cmd == "make":
        subprocess.run(["ffmpeg", "-v", "error", "-y"] + KINDS[sys.argv[3]] + [path], check=True)
    elif cmd == "tag":
        f = asf.ASF(path)
        args = sys.argv[3:]
        added = {}
        for i in range(0, len(args), 3):
            name, kind, value = args[i:i + 3]
            added.setdefault(name, []).append(TYPES[kind](value))
        for name, values in added.items():
            f.tags[name] = values
        f.save()
    elif cmd == "dump":
        f = asf.ASF(path)
        i = f.info
        lines = ["info\t%.6f\t%d\t%d\t%d" % (i.length, i.bitrate, i.sample_rate, i.channels)]
        for name, values in f.tags.items():
            for value in values:
                kind = NAMES[type(value)]
                if kind == "str":
                    text = value.value.encode("utf-8", "surrogatepass").hex()
                elif kind in ("bytes", "guid"):
                    text = value.value.hex()
                else:
                    text = str(int(value.value))
                lines.append("%s\t%s\t%s" % (name, kind, text))
        print("\n".join(lines))
    elif cmd == "kid3":
        out = subprocess.run(["kid3-cli", "-c", '{"method":"get","params":["all",2]}', path], check=True,
                             capture_output=True, text=True).stdout
        frames = json.loads(out)["result"]["taggedFile"].get("tag2", {}).get("frames", [])
        print("\n".join("%s\t%s" % (f["name"], f["value"].encode("utf-8").hex()) for f in frames if f["value"]))
    else:
        sys.exit("unknown command " + cmd)


main()
