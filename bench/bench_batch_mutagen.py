#!/usr/bin/python3
"""The batch benchmark's comparison: the same work as the engine's SaveTags (a new
ID3v2.3 title in every MP3) and RenameByMask ("artist - title counter" in the file's
folder) done by mutagen and os.rename over a copy of the corpus.

  bench_batch_mutagen.py FOLDER    prints "save=<files/s>" and "rename=<files/s>"
"""
import os, sys, time

from mutagen import id3

UNSAFE = '<>?;:*|/"'


def safe(text):
    return "".join(c for c in text if c not in UNSAFE)


def main():
    folder = sys.argv[1]
    files = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".mp3"))
    start = time.perf_counter()
    for path in files:
        tags = id3.ID3(path)
        tags.setall("TIT2", [id3.TIT2(encoding=1, text="Bench title")])
        tags.save(path, v2_version=3, v1=1)
    save = len(files) / (time.perf_counter() - start)
    start = time.perf_counter()
    for counter, path in enumerate(files, 1):
        tags = id3.ID3(path)
        artist = str(tags["TPE1"].text[0]) if "TPE1" in tags else ""
        title = str(tags["TIT2"].text[0]) if "TIT2" in tags else ""
        target = os.path.join(folder, safe("%s - %s %05d" % (artist, title, counter)) + ".mp3")
        if not os.path.exists(target):
            os.rename(path, target)
    rename = len(files) / (time.perf_counter() - start)
    print("save=%.1f" % save)
    print("rename=%.1f" % rename)


main()
