#!/usr/bin/env python3
"""Writes node_stream_v1.gvt: a version-1 node stream (no node count, 12-byte base chunks
with an 8-bit state whose top bit marks selection), written here with struct alone so the
tree's reader is checked against bytes it did not write.

Nodes: A (selected, initialised, 20 px, two children A1 and A2 (A2 selected)), B (a user
chunk of three bytes), C (a chunk of an unknown type 9 that readers skip)."""
import os
import struct


def chunk(kind, payload):
    return struct.pack('<ii', kind, len(payload)) + payload


def base_v1(children, height, states, align=50, check_state=0, check_type=0, child_bytes=b''):
    fields = struct.pack('<IIBBBB', children, height, states, align, check_state, check_type)
    return chunk(2, fields + child_bytes)


def node(*chunks):
    return chunk(1, b''.join(chunks))


a1 = node(base_v1(0, 18, 0x01))
a2 = node(base_v1(0, 18, 0x81))
a = node(base_v1(2, 20, 0x81, child_bytes=a1 + a2))
b = node(base_v1(0, 18, 0x00), chunk(4, b'\x01\x02\x03'))
c = node(base_v1(0, 18, 0x00), chunk(9, b'skip me'))

header = bytes([0x45, 0x20, 0x56, 0x00, 0x54, 0x00]) + struct.pack('<H', 1) + bytes([0x20, 0x00, 0x46, 0x20])
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, 'node_stream_v1.gvt'), 'wb') as f:
    f.write(header + a + b + c)
