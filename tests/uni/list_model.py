#!/usr/bin/python3
"""A Python list model of the wide string list: entries are (text, object number).
Texts are opaque tokens: "x" followed by the hex of their UTF-16-LE bytes.

Reads one operation per line from the file named on the command line and prints, per
operation, "ok" or "err" (an index out of range: the list stays as it was), and after
every 250th operation and at the end the whole list as "state" and one "text:object" per
entry.

  add T O | ins I T O | del I | put I T | obj I O | move A B | xchg A B | clear
"""
import sys


def main():
    entries = []
    n = 0

    def state():
        print("state " + " ".join(f"{t}:{o}" for t, o in entries))

    with open(sys.argv[1], encoding="ascii") as f:
        for line in f:
            p = line.split()
            op, a = p[0], [int(x) if x.lstrip("-").isdigit() else x for x in p[1:]]
            ok = True
            count = len(entries)
            if op == "add":
                entries.append((p[1], a[1]))
            elif op == "ins":
                if 0 <= a[0] <= count:
                    entries.insert(a[0], (p[2], a[2]))
                else:
                    ok = False
            elif op == "del":
                ok = 0 <= a[0] < count
                if ok:
                    del entries[a[0]]
            elif op == "put":
                ok = 0 <= a[0] < count
                if ok:
                    entries[a[0]] = (p[2], entries[a[0]][1])
            elif op == "obj":
                ok = 0 <= a[0] < count
                if ok:
                    entries[a[0]] = (entries[a[0]][0], a[1])
            elif op == "move":
                if a[0] != a[1]:
                    ok = 0 <= a[0] < count and 0 <= a[1] < count
                    if ok:
                        entries.insert(a[1], entries.pop(a[0]))
            elif op == "xchg":
                ok = 0 <= a[0] < count and 0 <= a[1] < count
                if ok:
                    entries[a[0]], entries[a[1]] = entries[a[1]], entries[a[0]]
            elif op == "clear":
                entries.clear()
            print("ok" if ok else "err")
            n += 1
            if n % 250 == 0:
                state()
    state()


if __name__ == "__main__":
    main()
