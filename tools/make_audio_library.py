#!/usr/bin/env python3
"""Writes a library of real audio files and its iTunes library XML, with planted duplicates.

Every original is a seeded melody of its own (make_audio.py) between --min and --max seconds long,
encoded as MP3, AAC, Apple Lossless, WAV or AIFF in realistic shares, a few AAC files marked
"Protected". For --pairs of the unprotected originals a second file of the same sound in another
encoding (another codec, or MP3 at another bit rate) joins the library: two protected files are
compared by their bytes only, so a re-encoded protected file is no duplicate to be found. Play times are the nominal
lengths in milliseconds, kept clear of whole-second boundaries so that a pair shares its second.

Writes FOLDER/audio/*, FOLDER/iTunes Library.xml (Location: the files' URLs, Kind, Size, Bit Rate
and Total Time as iTunes records them) and FOLDER/pairs.txt (one planted pair of persistent IDs per
line). Deterministic for a given seed; files that already exist are kept.

    make_audio_library.py FOLDER [--tracks 1000] [--pairs 50] [--min 10] [--max 70] [--seed 1] [--jobs 8]
"""

import argparse
import concurrent.futures
import os
import random
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_audio  # noqa: E402
import make_itunes_library  # noqa: E402

# (share, kind, extension, codec spec, bit rate in kbps or None for "from the size")
ENCODINGS = [
    (0.55, "MPEG audio file", "mp3", "mp3@{0}k", None),
    (0.25, "AAC audio file", "m4a", "m4a@{0}k", None),
    (0.05, "Protected AAC audio file", "m4a", "m4a@{0}k", None),
    (0.05, "Apple Lossless audio file", "m4a", "alac", None),
    (0.05, "WAV audio file", "wav", "wav", 1411),
    (0.05, "AIFF audio file", "aif", "aif", 1411),
]
# Another encoding of the same sound for each kind of original.
DUPLICATE_OF = {
    "MPEG audio file": [("AAC audio file", "m4a", "m4a@{0}k"), ("MPEG audio file", "mp3", "mp3@{0}k")],
    "AAC audio file": [("MPEG audio file", "mp3", "mp3@{0}k")],
    "Apple Lossless audio file": [("MPEG audio file", "mp3", "mp3@{0}k")],
    "WAV audio file": [("AAC audio file", "m4a", "m4a@{0}k")],
    "AIFF audio file": [("MPEG audio file", "mp3", "mp3@{0}k")],
}
BITRATES = [96, 128, 160, 192]


def plan(args):
    rng = random.Random(args.seed)
    originals = args.tracks - args.pairs
    files = []  # one dict per file: the library track plus what makes it
    for n in range(originals):
        share = rng.random()
        for weight, kind, ext, codec, bitrate in ENCODINGS:
            share -= weight
            if share <= 0:
                break
        kbps = rng.choice(BITRATES)
        millis = rng.randint(args.min, args.max - 1) * 1000 + rng.randint(150, 850)
        files.append({"n": n, "seed": args.seed * 100000 + n, "millis": millis, "kind": kind, "ext": ext,
                      "codec": codec.format(kbps), "kbps": bitrate or (kbps if "@" in codec else None),
                      "channels": rng.choice([1, 2, 2, 2]), "duplicate_of": None})
    candidates = [f for f in files if not f["kind"].startswith("Protected")]
    for n, original in enumerate(rng.sample(candidates, args.pairs)):
        choices = DUPLICATE_OF[original["kind"]]
        kind, ext, codec = rng.choice(choices)
        kbps = rng.choice([b for b in BITRATES if b != original["kbps"]])
        files.append(dict(original, n=originals + n, kind=kind, ext=ext, codec=codec.format(kbps), kbps=kbps,
                          duplicate_of=original["n"]))
    return files


def path_of(folder, f):
    return os.path.join(folder, "audio", "%04d.%s" % (f["n"], f["ext"]))


def make(folder, group):
    """Writes the files of one sound (an original and its duplicate) in one ffmpeg run."""
    missing = [f for f in group if not os.path.exists(path_of(folder, f))]
    if not missing:
        return
    outputs = ["%s:%s.part.%s" % (f["codec"], path_of(folder, f), f["ext"]) for f in missing]
    first = group[0]
    make_audio.write(outputs, first["millis"] / 1000.0, first["seed"], channels=first["channels"])
    for f in missing:
        os.replace("%s.part.%s" % (path_of(folder, f), f["ext"]), path_of(folder, f))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--tracks", type=int, default=1000)
    parser.add_argument("--pairs", type=int, default=50)
    parser.add_argument("--min", type=int, default=10)
    parser.add_argument("--max", type=int, default=70)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    args = parser.parse_args()
    if not 0 <= args.pairs <= args.tracks // 2 or args.min < 5 or args.max <= args.min:
        sys.exit("need 0 <= pairs <= tracks / 2 and 5 <= min < max")

    folder = os.path.abspath(args.folder)
    os.makedirs(os.path.join(folder, "audio"), exist_ok=True)
    files = plan(args)
    groups = {}
    for f in files:
        groups.setdefault(f["duplicate_of"] if f["duplicate_of"] is not None else f["n"], []).append(f)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for done in [pool.submit(make, folder, g) for g in groups.values()]:
            done.result()

    rng = random.Random(args.seed + 7)
    tracks = []
    for f in files:
        path = path_of(folder, f)
        size = os.path.getsize(path)
        kbps = f["kbps"] or round(size * 8 / f["millis"])
        tracks.append({
            "Track ID": 1000 + 2 * f["n"],
            "Name": "Track %04d" % f["n"],
            "Artist": "Generated",
            "Album": "Seed %d" % args.seed,
            "Kind": f["kind"],
            "Size": size,
            "Total Time": f["millis"],
            "Bit Rate": kbps,
            "Sample Rate": 44100,
            "Persistent ID": "%016X" % (0xA0D10000000000 + f["n"]),
            "Track Type": "File",
            "Location": "file://localhost" + urllib.parse.quote(path),
        })
    playlists = make_itunes_library.make_playlists(rng, tracks)
    with open(os.path.join(folder, "iTunes Library.xml"), "w", encoding="utf-8", newline="\n") as out:
        make_itunes_library.write_library(out, tracks, playlists, "10.3", args.seed)
    with open(os.path.join(folder, "pairs.txt"), "w") as out:
        for f in files:
            if f["duplicate_of"] is not None:
                out.write("%s %s\n" % (tracks[f["duplicate_of"]]["Persistent ID"], tracks[f["n"]]["Persistent ID"]))


if __name__ == "__main__":
    main()
