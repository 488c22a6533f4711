#!/usr/bin/env python3
"""Writes column-layout streams of the older versions (-1 without marker, 0, 1, 2)
independently of the program's writer. Each holds two columns ("Name", "Größe")
shown in reverse order, option word 0x7F on the first column."""
import struct


def i32(v):
    return struct.pack('<i', v)


def wide(text):
    units = text.encode('utf-16-le')
    return i32(len(units) // 2) + units


def column(version, text, hint, width, options, tag, alignment, color):
    b = wide(text) + wide(hint)
    b += i32(width) + i32(20) + i32(400)          # Width, MinWidth, MaxWidth
    b += i32(0) + i32(-1) + i32(0)                # Style, ImageIndex, Layout
    b += i32(6) + i32(3) + i32(0)                 # Margin, Spacing, BiDiMode
    b += i32(options)
    if version > 0:
        b += i32(tag) + i32(alignment)
    if version > 1:
        b += i32(color)
    return b


def stream(version):
    b = b'' if version < 0 else i32(-1) + i32(version)
    b += i32(2)
    b += column(version, 'Name', 'file name', 120, 0x7F, 7, 1, 0x00112233)
    b += column(version, 'Größe', '', 60, 0xEF, 8, 2, 0x00445566)
    b += i32(1) + i32(0)                          # position map
    b += i32(1) + i32(0x00C0C0C0) + i32(21)       # AutoSizeIndex, Background, Height
    b += i32(0x040A) + i32(2)                     # Options, Style
    b += i32(0x000000FF) + i32(-13)               # font colour, height
    b += i32(5) + b'Arial' + i32(1) + i32(1)      # name, pitch, style (bold)
    if version > 0:
        b += i32(1) + i32(0) + i32(1)             # MainColumn, SortColumn, SortDirection
    return b


for v in (-1, 0, 1, 2):
    name = 'layout_v%s.hdr' % ('m1' if v < 0 else v)
    with open(name, 'wb') as f:
        f.write(stream(v))
