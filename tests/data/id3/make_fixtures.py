#!/usr/bin/python3
"""Writes the small hand-made ID3v2 files of this folder byte by byte.

Each file is a tag followed by a stand-in for audio data, so a test can check that the
audio bytes survive a save unchanged. Run it again to regenerate them."""
import struct
import zlib

AUDIO = bytes(range(256)) * 4


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def unsync(data):
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] == 0 or data[i + 1] >= 0xE0):
            out.append(0)
    return bytes(out)


def tag(version, flags, body, footer=False):
    head = b"ID3" + bytes([version, 0, flags]) + syncsafe(len(body))
    foot = (b"3DI" + bytes([version, 0, flags]) + syncsafe(len(body))) if footer else b""
    return head + body + foot


def f22(fid, body):
    return fid + struct.pack(">I", len(body))[1:] + body


def f23(fid, body, flags=b"\0\0"):
    return fid + struct.pack(">I", len(body)) + flags + body


def f24(fid, body, flags=b"\0\0"):
    return fid + syncsafe(len(body)) + flags + body


def write(name, data):
    with open(name, "wb") as f:
        f.write(data + AUDIO)


JPEG = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\xff\xd9"

write("v22.mp3", tag(2, 0,
    f22(b"TT2", b"\0Old Title")
    + f22(b"TP1", b"\x01" + "Старый".encode("utf-16"))
    + f22(b"TCO", b"\0(17)")
    + f22(b"COM", b"\0eng\0v22 comment")
    + f22(b"PIC", b"\0JPG\x03Front\0" + JPEG)
    + f22(b"TPA", b"\x001/2")
    + b"\0" * 16))

write("exthdr23.mp3", tag(3, 0x40,
    struct.pack(">I", 6) + b"\0\0" + b"\0\0\0\0"
    + f23(b"TIT2", b"\0Ext Title") + b"\0" * 8))

write("exthdr24.mp3", tag(4, 0x40,
    syncsafe(6) + b"\x01\x00"
    + f24(b"TIT2", b"\x03Ext Title 4") + b"\0" * 8))

# The whole 2.3 tag is unsynchronised: FF bytes in the title and the picture.
body = f23(b"TIT2", b"\0\xff\xe0\xff") + f23(b"APIC", b"\0image/jpeg\0\x03\0" + JPEG) + b"\0" * 8
write("unsync23.mp3", tag(3, 0x80, unsync(body)))

# 2.4: the picture alone is unsynchronised, with a data length indicator.
pic = b"\0image/jpeg\0\x03\0" + JPEG
write("unsync24.mp3", tag(4, 0,
    f24(b"TIT2", b"\x03Unsync 4")
    + f24(b"APIC", syncsafe(len(pic)) + unsync(pic), b"\0\x03") + b"\0" * 8))

title = b"\x01" + "Сжатый заголовок".encode("utf-16")
write("compressed23.mp3", tag(3, 0,
    f23(b"TIT2", struct.pack(">I", len(title)) + zlib.compress(title), b"\0\x80")
    + f23(b"TALB", b"\0Plain Album") + b"\0" * 8))

album = "圧縮されたアルバム".encode("utf-8")
write("compressed24.mp3", tag(4, 0,
    f24(b"TALB", syncsafe(len(album) + 1) + zlib.compress(b"\x03" + album), b"\0\x09")
    + f24(b"TIT2", b"\x03Title 4") + b"\0" * 8))

write("footer24.mp3", tag(4, 0x10,
    f24(b"TIT2", b"\x03Footer Title") + f24(b"TPE1", b"\x03Footer Artist"), footer=True))

# Frames the program cannot decode: an encrypted one and a grouped one (2.3), and a
# grouped, unsynchronised one with a data length indicator (2.4).
write("opaque23.mp3", tag(3, 0,
    f23(b"TIT2", b"\0Opaque 3")
    + f23(b"PRIV", b"\x80" + b"secret\xff\x00bytes", b"\0\x40")
    + f23(b"GRP1", b"\x05" + b"\0grouped", b"\0\x20") + b"\0" * 8))

raw = b"owner\0\xff\xe0data"
write("opaque24.mp3", tag(4, 0,
    f24(b"TIT2", b"\x03Opaque 4")
    + f24(b"PRIV", b"\x07" + syncsafe(len(raw)) + unsync(raw), b"\0\x43") + b"\0" * 8))
