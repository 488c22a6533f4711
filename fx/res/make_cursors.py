#!/usr/bin/env python3
"""Writes FX_HANDCUR.cur (an open hand) and FX_DRAGCUR.cur (a closed, dragging hand):
32 x 32 cursors, hot spot at the middle of the palm. Run it again after editing the
pictures below."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from cursor_picture import write_cursor  # noqa: E402

OPEN = """
......##.##.....
.....#..#..#.##.
.....#..#..##..#
.....#..#..#...#
..##.#..#..#..#.
.#..##.......##.
.#...#........#.
..#...........#.
...#..........#.
...#.........#..
....#........#..
.....#......#...
......######....
"""

CLOSED = """
................
................
................
.....##.##.##...
....#..#..#..##.
....#........#.#
...##..........#
..#.#..........#
..#...........#.
...#..........#.
....#........#..
.....#......#...
......######....
"""


write_cursor("FX_HANDCUR.cur", OPEN, (8, 7))
write_cursor("FX_DRAGCUR.cur", CLOSED, (8, 7))
