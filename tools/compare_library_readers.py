#!/usr/bin/env python3
"""Compares two builds of the library reader: both read the same files and must give the same model.

Runs `library_stats --dump` of each build on every file and compares the dumps (every field, link and
look-up), the exit codes and the first word of the error output. With --variants N, each file under
16 MB is also damaged N times at random (cut short, stretches dropped, repeated or swapped, markers,
separators, key tags and entities put in at random places) and the damaged copies are compared too.

    compare_library_readers.py OLD/library_stats NEW/library_stats FILE... [--variants N] [--seed S]

A file that the old build reads as nothing at all (no iTunes version, no track, no playlist) may be
refused by the new one as no library (iTunesLibraryMissingException); such readings are counted apart.

Exit code 0 when every reading agrees, 1 at the first difference (which it prints).
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

PIECES = [b"<dict>", b"<key>Tracks</key>\n\t<dict>", b"</dict>\n\t", b"</dict>\n\t</dict>\n\t<key>Playlists</key>\n\t<array>",
          b"</array>\n</dict>\n</plist>", b"<key>Name</key><string>", b"<key>", b"</key>", b"<", b">", b"&", b"&#38;",
          b"&amp;", b"&#x10FFFF;", b"&#0;", b" \t\n", b"\r\n", b"\0", b"<key>Track ID</key><integer>",
          b"<key>Application Version</key><string>10.3</string>", b"99999999999", b"-", b"<false/>", b"<true/>"]


def damage(data, rng):
    out = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        n = len(out)
        kind = rng.randrange(6)
        a = rng.randrange(n + 1)
        b = min(n, a + rng.choice([1, 3, 9, 40, 300, 5000]))
        if kind == 0:
            del out[rng.randrange(n + 1):]
        elif kind == 1:
            del out[a:b]
        elif kind == 2:
            out[a:a] = out[a:b]
        elif kind == 3:
            c = rng.randrange(n + 1)
            piece = bytes(out[a:b])
            del out[a:b]
            out[min(c, len(out)):min(c, len(out))] = piece
        elif kind == 4:
            out[a:a] = rng.choice(PIECES)
        else:
            for _ in range(rng.randint(1, 20)):
                if out:
                    out[rng.randrange(len(out))] = rng.randrange(256)
    return bytes(out)


def read(stats, path):
    r = subprocess.run([stats, "--dump", path], capture_output=True)
    return r.returncode, r.stdout, r.stderr.split(b":")[0]


def refused_as_empty(a, b):
    lines = a[1].splitlines()
    return (a[0] == 0 and b[0] == 1 and b[2] == b"iTunesLibraryMissingException" and len(lines) == 1
            and lines[0].split(b"\t")[3] == b"")


def compare(old, new, path, counts):
    a, b = read(old, path), read(new, path)
    if a == b:
        return True
    if refused_as_empty(a, b):
        counts["refused"] += 1
        return True
    print("DIFFERENT: %s" % path)
    print("  exit codes %d / %d, errors %r / %r" % (a[0], b[0], a[2], b[2]))
    old_lines, new_lines = a[1].splitlines(), b[1].splitlines()
    for i, (x, y) in enumerate(zip(old_lines, new_lines)):
        if x != y:
            print("  first difference, line %d:\n  old %r\n  new %r" % (i + 1, x[:300], y[:300]))
            break
    else:
        print("  line counts %d / %d" % (len(old_lines), len(new_lines)))
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("files", nargs="+")
    parser.add_argument("--variants", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    readings = 0
    counts = {"refused": 0}
    with tempfile.TemporaryDirectory() as scratch:
        for path in args.files:
            readings += 1
            if not compare(args.old, args.new, path, counts):
                return 1
            if os.path.getsize(path) >= 16 << 20:
                continue
            data = open(path, "rb").read()
            for v in range(args.variants):
                damaged = os.path.join(scratch, "variant-%d.xml" % v)
                with open(damaged, "wb") as f:
                    f.write(damage(data, rng))
                readings += 1
                if not compare(args.old, args.new, damaged, counts):
                    kept = os.path.join(tempfile.gettempdir(), "library-difference.xml")
                    os.replace(damaged, kept)
                    print("  the damaged file is kept as %s" % kept)
                    return 1
    print("%d readings, all the same (%d of them files read as nothing, refused by the new build)"
          % (readings, counts["refused"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
