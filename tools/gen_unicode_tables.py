#!/usr/bin/env python3
"""Generates tags/UnicodeData.inc, the character tables the executable carries.

Reads the Unicode Character Database as Debian's unicode-data package installs it
(/usr/share/unicode) and writes C++ constant tables:

  * character classes: sorted, merged code-point ranges per general category or
    bidirectional class (the CLASSES list below says which ones);
  * simple case mapping in three sections: upper-case letters (code, lower, title),
    lower-case letters (code, upper, title) and every other character that has a
    mapping (code, upper, lower).

Each table is produced by one function registered in TABLES, so a further table
(case folding from CaseFolding.txt, say) is one more function and one more entry.

It also writes hue/HueCaseFolding.inc, the case-folding rows of the themed
controls' own case table (from CaseFolding.txt).

Usage: tools/gen_unicode_tables.py [--ucd DIR] [--output FILE] [--casefold-output FILE] [--check]
  --check  exit 1 when a FILE differs from what would be generated (for CI).
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_UCD = "/usr/share/unicode"
DEFAULT_OUTPUT = os.path.join(HERE, "..", "tags", "UnicodeData.inc")
DEFAULT_CASEFOLD_OUTPUT = os.path.join(HERE, "..", "hue", "HueCaseFolding.inc")

# (C++ table name, UnicodeData.txt field, value): one range table each.
# Field 2 is the general category, field 4 the bidirectional class.
CLASSES = [
    ("kClassZs", 2, "Zs"),  # space separator
    ("kClassZl", 2, "Zl"),  # line separator
    ("kClassZp", 2, "Zp"),  # paragraph separator
    ("kClassCc", 2, "Cc"),  # control
    ("kClassCf", 2, "Cf"),  # format
    ("kClassLu", 2, "Lu"),  # upper-case letter
    ("kClassLl", 2, "Ll"),  # lower-case letter
    ("kClassLt", 2, "Lt"),  # title-case letter
    ("kClassBidiB", 4, "B"),  # paragraph separator (bidirectional)
    ("kClassBidiS", 4, "S"),  # segment separator
    ("kClassBidiWS", 4, "WS"),  # white space
]


def read_unicode_data(ucd):
    """Yields (code point, fields) for every assigned code point, ranges expanded."""
    path = os.path.join(ucd, "UnicodeData.txt")
    first = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            fields = line.split(";")
            cp = int(fields[0], 16)
            name = fields[1]
            if name.endswith(", First>"):
                first = cp
                continue
            if name.endswith(", Last>"):
                for c in range(first, cp + 1):
                    yield c, fields
                first = None
                continue
            yield cp, fields


def ucd_version(ucd):
    for name in ("DerivedAge.txt", "CaseFolding.txt"):
        try:
            with open(os.path.join(ucd, name), encoding="utf-8") as f:
                m = re.search(r"-(\d+\.\d+\.\d+)\.txt", f.readline())
                if m:
                    return m.group(1)
        except OSError:
            pass
    return "unknown"


def merge_ranges(points):
    ranges = []
    for cp in sorted(points):
        if ranges and ranges[-1][1] + 1 == cp:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return ranges


def hexcp(cp):
    return "0x%04X" % cp


def emit_rows(items, per_line):
    lines = []
    for i in range(0, len(items), per_line):
        lines.append("    " + " ".join(items[i:i + per_line]))
    return "\n".join(lines)


def table_classes(data, ucd):
    out = [
        "// Character classes: inclusive code-point ranges, ascending and disjoint.",
        "struct UnicodeRange {",
        "  char32_t First, Last;",
        "};",
        "",
    ]
    for name, field, value in CLASSES:
        points = [cp for cp, fields in data if fields[field] == value]
        ranges = merge_ranges(points)
        items = ["{%s, %s}," % (hexcp(a), hexcp(b)) for a, b in ranges]
        out.append("// %s = %s: %d code points in %d ranges." % (
            "category" if field == 2 else "bidi class", value, len(points), len(ranges)))
        out.append("inline constexpr UnicodeRange %s[] = {" % name)
        out.append(emit_rows(items, 4))
        out.append("};")
        out.append("")
    return out


def table_case(data, ucd):
    upper, lower, other = [], [], []
    for cp, fields in data:
        up = int(fields[12], 16) if fields[12] else None
        lo = int(fields[13], 16) if fields[13] else None
        ti = int(fields[14], 16) if fields[14] else None
        if up is None and lo is None and ti is None:
            continue
        # An empty title-case field means "same as upper case".
        title = ti if ti is not None else (up if up is not None else cp)
        category = fields[2]
        if category == "Lu":
            upper.append((cp, lo if lo is not None else cp, title))
        elif category == "Ll":
            lower.append((cp, up if up is not None else cp, title))
        else:
            other.append((cp, up if up is not None else cp, lo if lo is not None else cp))
    out = [
        "// Simple case mapping, each section sorted by Code.",
        "struct UnicodeCaseEntry {",
        "  char32_t Code, Map1, Map2;",
        "};",
        "",
    ]
    sections = [
        ("kCaseUpper", "upper-case letters: Map1 = lower case, Map2 = title case", upper),
        ("kCaseLower", "lower-case letters: Map1 = upper case, Map2 = title case", lower),
        ("kCaseOther", "other characters with a mapping: Map1 = upper case, Map2 = lower case", other),
    ]
    for name, what, entries in sections:
        out.append("// %d %s." % (len(entries), what))
        out.append("inline constexpr UnicodeCaseEntry %s[] = {" % name)
        out.append(emit_rows(["{%s, %s, %s}," % tuple(hexcp(v) for v in e) for e in entries], 3))
        out.append("};")
        out.append("")
    return out


# Every table of the generated file, in order.
TABLES = [table_classes, table_case]


def generate(ucd):
    data = list(read_unicode_data(ucd))
    out = [
        "// Generated by tools/gen_unicode_tables.py from the Unicode Character Database %s." % ucd_version(ucd),
        "// Do not edit: run the script again (Debian package unicode-data).",
        "#pragma once",
        "",
        "namespace unicode_data {",
        "",
        'inline constexpr char kVersion[] = "%s";' % ucd_version(ucd),
        "",
    ]
    for table in TABLES:
        out.extend(table(data, ucd))
    out.append("}  // namespace unicode_data")
    return "\n".join(out) + "\n"


def generate_case_folding(ucd):
    """Rows {status bit, code unit, up to three folded units} for the Basic Multilingual
    Plane: statuses C (1), S (2) and F (4) in code point order, file order within one
    code point; the Turkic rows are U+0130 and U+0131, both folding to "i" (8)."""
    bits = {"C": 1, "S": 2, "F": 4}
    rows = []
    with open(os.path.join(ucd, "CaseFolding.txt"), encoding="utf-8") as f:
        for line in f:
            fields = [x.strip() for x in line.split("#", 1)[0].split(";")]
            if len(fields) < 3 or fields[1] not in bits:
                continue
            cp, units = int(fields[0], 16), [int(u, 16) for u in fields[2].split()]
            if cp > 0xFFFF or len(units) > 3 or any(u > 0xFFFF for u in units):
                continue
            rows.append((cp, bits[fields[1]], units))
    rows += [(0x0130, 8, [0x69]), (0x0131, 8, [0x69])]
    rows.sort(key=lambda r: r[0])  # stable
    out = [
        "// Generated by tools/gen_unicode_tables.py from CaseFolding.txt %s." % ucd_version(ucd),
        "// Do not edit. {status, code unit, folded units}: 1 common, 2 simple, 4 full, 8 Turkic.",
    ]
    for cp, status, units in rows:
        out.append("{%d, %s}," % (status, ", ".join(hexcp(u) for u in [cp] + units + [0] * (3 - len(units)))))
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd", default=DEFAULT_UCD)
    parser.add_argument("--output", default=DEFAULT_OUTPUT)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--casefold-output", default=DEFAULT_CASEFOLD_OUTPUT)
    args = parser.parse_args()
    outputs = [(args.output, generate(args.ucd)), (args.casefold_output, generate_case_folding(args.ucd))]
    if args.check:
        stale = 0
        for output, text in outputs:
            try:
                with open(output, encoding="utf-8") as f:
                    same = f.read() == text
            except OSError:
                same = False
            if not same:
                print("%s is out of date; run %s" % (output, sys.argv[0]), file=sys.stderr)
                stale = 1
        return stale
    for output, text in outputs:
        with open(output, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
