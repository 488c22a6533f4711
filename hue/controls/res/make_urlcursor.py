#!/usr/bin/env python3
"""Writes urlcursor.cur, the link cursor: a 32 x 32 pointing hand, hot spot at the
fingertip. Run it again after editing the picture below."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
from cursor_picture import write_cursor  # noqa: E402

HAND = """
.....##.........
....#..#........
....#..#........
....#..#........
....#..###......
....#..#..###...
..###..#..#..##.
.#..#..#..#..#.#
.#..#........#.#
.#.............#
..#............#
..#...........#.
...#..........#.
...#.........#..
....#........#..
....#######.##..
"""

write_cursor("urlcursor.cur", HAND, (6, 0))
