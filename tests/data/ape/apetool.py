#!/usr/bin/python3
"""APEv2 tags through mutagen, for the cross-checks of the APEv2 tests.

  apetool.py write FILE   tag FILE with a fixed set of items (text and binary, mixed-case keys)
  apetool.py dump FILE    print every item as "key<TAB>kind<TAB>hex of the value bytes", sorted
"""
import sys

from mutagen.apev2 import APEv2, APEBinaryValue, APENoHeaderError

KINDS = {0: "text", 1: "binary", 2: "external"}


def write(path):
    tag = APEv2()
    tag["Artist"] = "Исполнитель"
    tag["Title"] = "曲名のテスト \U0001F3B5"
    tag["Album"] = "Альбом"
    tag["Genre"] = "Rock"
    tag["Year"] = "2003"
    tag["Track"] = "3/12"
    tag["Comment"] = "Комментарий,日本語"
    tag["Record Date"] = "2003-04-05"
    tag["ReplayGain_Track_Gain"] = "-3.20 dB"
    tag["MixedCaseKey"] = "value"
    tag["COMPOSER"] = "Known key in capitals"
    tag["Performer"] = ["Первый", "Second"]
    tag["Cover Art (Front)"] = APEBinaryValue(b"front.jpg\x00\xff\xd8\xff\xe0" + bytes(range(256)))
    tag["APIC"] = APEBinaryValue(b"\x00image/png\x00\x03\x00\x89PNG\r\n\x1a\n" + bytes(40))
    tag.save(path)


def dump(path):
    try:
        tag = APEv2(path)
    except APENoHeaderError:
        return
    lines = []
    for key, value in tag.items():
        data = value.value if isinstance(value.value, bytes) else value.value.encode("utf-8")
        lines.append("%s\t%s\t%s" % (key, KINDS[value.kind], data.hex()))
    for line in sorted(lines):
        print(line)


if __name__ == "__main__":
    {"write": write, "dump": dump}[sys.argv[1]](sys.argv[2])
