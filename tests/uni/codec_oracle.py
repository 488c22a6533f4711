#!/usr/bin/python3
"""Answers conversion and text-model questions with Python's own codecs and re.

Reads one request per line from the file named on the command line and prints one
answer per line. Texts travel as hex: UTF-16 texts as their UTF-16-LE bytes.

  u8enc U      UTF-8 of U (lone surrogates kept, "surrogatepass")
  u8dec B      the UTF-16 of UTF-8 bytes B, or ERR when Python refuses them
  u7enc U      Python's UTF-7 of U
  u7dec B      the UTF-16 of UTF-7 bytes B, or ERR
  cp C U       U encoded in codec C (characters it lacks left out) and decoded again:
               "bytes utf16"
  breaks S U   U with every CR LF, CR, LF and U+2028 written as LF (S 0), CR LF (1), CR (2)
  rich C U     1 when U, encoded in codec C (lacking characters as "?") and decoded again,
               then trimmed of characters up to the space, starts with {\\rtf in any case
               and is all ASCII, else 0
  lines B      the lines a text file B holds, joined by U+0001 (see LinesOf)
  save U...    FF FE and UTF-16-LE of the lines (hex, comma separated) each ending in CR LF
"""
import re
import sys


def u16(hexs):
    return bytes.fromhex(hexs).decode("utf-16-le", "surrogatepass")


def hx(text):
    return text.encode("utf-16-le", "surrogatepass").hex()


def split_lines(text):
    """The list's own rule: a zero ends the text; CR, then LF, then U+2028, each at most
    once, make one break; a final break adds no empty line."""
    text = text.split("\0", 1)[0]
    lines = []
    i = 0
    while i < len(text):
        m = re.compile(r"[^\r\n\u2028]*").match(text, i)
        lines.append(m.group(0))
        i = m.end()
        for ch in "\r\n\u2028":
            if i < len(text) and text[i] == ch:
                i += 1
    return lines


def lines_of(data):
    if data[:2] == b"\xff\xfe":
        body = data[2:]
        text = body[: len(body) // 2 * 2].decode("utf-16-le", "surrogatepass")
    elif data[:2] == b"\xfe\xff":
        body = data[2:]
        text = body[: len(body) // 2 * 2].decode("utf-16-be", "surrogatepass")
    elif data[:3] == b"\xef\xbb\xbf":
        text = data[3:].decode("utf-8")
    else:
        text = data.decode("utf-8", "replace")
    return split_lines(text)


def answer(parts):
    op = parts[0]
    parts = parts + ["", ""]  # an empty text travels as no field at all
    if op == "u8enc":
        return u16(parts[1]).encode("utf-8", "surrogatepass").hex()
    if op == "u8dec":
        try:
            return hx(bytes.fromhex(parts[1]).decode("utf-8"))
        except UnicodeDecodeError:
            return "ERR"
    if op == "u7enc":
        return u16(parts[1]).encode("utf-7").hex()
    if op == "u7dec":
        try:
            return hx(bytes.fromhex(parts[1]).decode("utf-7"))
        except UnicodeDecodeError:
            return "ERR"
    if op == "cp":
        data = u16(parts[2]).encode(parts[1], "ignore")
        return data.hex() + " " + hx(data.decode(parts[1]))
    if op == "breaks":
        brk = ["\n", "\r\n", "\r"][int(parts[1])]
        return hx(re.sub("\r\n|\r|\n|\u2028", brk, u16(parts[2])))
    if op == "rich":
        t = u16(parts[2]).encode(parts[1], "replace").decode(parts[1])
        t = t.strip("".join(chr(c) for c in range(33)))
        return "1" if t[:5].lower() == "{\\rtf" and all(ord(c) < 128 for c in t) else "0"
    if op == "lines":
        return hx("\u0001".join(lines_of(bytes.fromhex(parts[1]))))
    if op == "save":
        lines = [u16(h) for h in parts[1].split(",")] if parts[1] else []
        return (b"\xff\xfe" + "".join(l + "\r\n" for l in lines).encode("utf-16-le", "surrogatepass")).hex()
    return "?"


def main():
    with open(sys.argv[1], encoding="ascii") as f:
        for line in f:
            print(answer(line.rstrip("\n").split(" ")))


if __name__ == "__main__":
    main()
