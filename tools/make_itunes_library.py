#!/usr/bin/env python3
"""Writes an iTunes library XML file in the layout that iTunes itself writes.

One key and its value per line, tab indentation, LF line ends, "&", "<" and ">" in texts written
as "&#38;", "&#60;" and "&#62;", track locations as "file://localhost/..." URLs. The tracks are
made up but realistic (album runs, several kinds, missing keys, non-ASCII names, entities); the
playlists are the master "Library", "Music", a folder with a child, a smart playlist, a few user
playlists and an empty one. Deterministic for a given seed. Python's plistlib loads the output.

    make_itunes_library.py OUT [--tracks N] [--seed S] [--version 10.3]
"""

import argparse
import random
import urllib.parse

GENRES = ["Rock", "Pop", "Jazz", "Classical", "Electronic", "Hip-Hop", "Folk", "Soundtrack", "R&B", "Blues"]
WORDS = ["Love", "Night", "Blue", "River", "Song", "Dream", "Fire", "Road", "Heart", "Light", "Rain",
         "Summer", "Stone", "Ghost", "Gold", "Paper", "Glass", "Echo", "Wild", "Home", "Café", "Björk",
         "Señor", "Naïve", "Rock & Roll", "<Intro>", "\"Quoted\"", "Don't Stop", "Ölfeld", "東京"]
KINDS = [("MPEG audio file", "mp3", 0.6), ("AAC audio file", "m4a", 0.25),
         ("Purchased AAC audio file", "m4a", 0.1), ("Apple Lossless audio file", "m4a", 0.05)]


def escape(text):
    """Texts as iTunes writes them: numeric references for the three markup characters."""
    return text.replace("&", "&#38;").replace("<", "&#60;").replace(">", "&#62;")


def words(rng, lo, hi):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(lo, hi)))


def persistent_id(rng):
    return "%016X" % rng.getrandbits(64)


def date(rng):
    return "20%02d-%02d-%02dT%02d:%02d:%02dZ" % (rng.randint(3, 11), rng.randint(1, 12), rng.randint(1, 28),
                                                rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))


def make_tracks(rng, count):
    tracks = []
    track_id = 1000
    while len(tracks) < count:
        artist = words(rng, 1, 3)
        album = words(rng, 1, 4)
        genre = rng.choice(GENRES) if rng.random() > 0.05 else None
        year = rng.randint(1960, 2011)
        album_len = rng.randint(8, 14)
        kind, ext, _ = rng.choices(KINDS, weights=[k[2] for k in KINDS])[0]
        for number in range(1, album_len + 1):
            if len(tracks) >= count:
                break
            track_id += rng.choice([2, 2, 2, 4])
            name = words(rng, 1, 5)
            path = "/Users/mara/Music/iTunes/iTunes Media/Music/%s/%s/%02d %s.%s" % (
                artist, album, number, name, ext)
            t = {
                "Track ID": track_id,
                "Name": name,
                "Artist": artist,
                "Album Artist": artist,
                "Album": album,
                "Genre": genre,
                "Kind": kind,
                "Size": rng.randint(2_000_000, 14_000_000),
                "Total Time": rng.randint(90_000, 420_000),
                "Disc Number": 1,
                "Disc Count": 1,
                "Track Number": number,
                "Track Count": album_len,
                "Year": year,
                "Date Modified": date(rng),
                "Date Added": date(rng),
                "Bit Rate": rng.choice([128, 160, 192, 256, 320]),
                "Sample Rate": 44100,
                "Play Count": rng.randint(0, 80),
                "Rating": rng.choice([None, None, 20, 40, 60, 80, 100]),
                "Persistent ID": persistent_id(rng),
                "Track Type": "File",
                "Location": "file://localhost" + urllib.parse.quote(path),
                "File Folder Count": 5,
                "Library Folder Count": 1,
            }
            if rng.random() < 0.3:
                t["Composer"] = words(rng, 1, 2)
            if t["Play Count"] == 0:
                del t["Play Count"]
            tracks.append(t)
    # One film larger than 2 GiB, as a movie library has.
    if tracks:
        tracks[-1]["Kind"] = "MPEG-4 video file"
        tracks[-1]["Size"] = 3_221_225_472
    return tracks


def make_playlists(rng, tracks):
    ids = [t["Track ID"] for t in tracks]
    next_id = [20000]

    def playlist(name, items, **extra):
        next_id[0] += rng.randint(3, 40)
        p = {"Name": name, "Playlist ID": next_id[0], "Playlist Persistent ID": persistent_id(rng)}
        p.update(extra)
        p["items"] = items
        return p

    folder = playlist("Road & Rail", [], Folder=True, **{"All Items": True})
    lists = [
        playlist("Library", ids, Master=True, Visible=False, **{"All Items": True}),
        playlist("Music", ids, **{"Distinguished Kind": 4, "Music": True, "All Items": True}),
        playlist("Purchased", [t["Track ID"] for t in tracks if t["Kind"].startswith("Purchased")],
                 **{"Distinguished Kind": 19, "Purchased Music": True, "All Items": True}),
        folder,
        playlist("Night Drive", ids[::7], **{"Parent Persistent ID": folder["Playlist Persistent ID"],
                                             "All Items": True}),
        playlist("Top Rated", [t["Track ID"] for t in tracks if (t.get("Rating") or 0) >= 80],
                 smart=True, **{"All Items": True}),
        playlist("Favourites", ids[3::11] + ids[:2], **{"All Items": True}),
        playlist("Empty", [], **{"All Items": True}),
    ]
    return lists


def write_library(out, tracks, playlists, version, seed):
    rng = random.Random(seed + 1)
    w = out.write
    w('<?xml version="1.0" encoding="UTF-8"?>\n')
    w('<!DOCTYPE plist PUBLIC "-//Apple Computer//DTD PLIST 1.0//EN" '
      '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n')
    w('<plist version="1.0">\n<dict>\n')
    w("\t<key>Major Version</key><integer>1</integer>\n")
    w("\t<key>Minor Version</key><integer>1</integer>\n")
    w("\t<key>Date</key><date>2011-06-10T12:23:05Z</date>\n")
    w("\t<key>Application Version</key><string>%s</string>\n" % escape(version))
    w("\t<key>Features</key><integer>5</integer>\n")
    w("\t<key>Show Content Ratings</key><true/>\n")
    w("\t<key>Music Folder</key><string>file://localhost/Users/mara/Music/iTunes/iTunes%20Media/</string>\n")
    w("\t<key>Library Persistent ID</key><string>%s</string>\n" % persistent_id(rng))
    w("\t<key>Tracks</key>\n\t<dict>\n")
    for t in tracks:
        w("\t\t<key>%d</key>\n\t\t<dict>\n" % t["Track ID"])
        for key, value in t.items():
            if value is None:
                continue
            if isinstance(value, bool):
                w("\t\t\t<key>%s</key><%s/>\n" % (key, "true" if value else "false"))
            elif isinstance(value, int):
                w("\t\t\t<key>%s</key><integer>%d</integer>\n" % (key, value))
            elif key.startswith("Date"):
                w("\t\t\t<key>%s</key><date>%s</date>\n" % (key, value))
            else:
                w("\t\t\t<key>%s</key><string>%s</string>\n" % (key, escape(value)))
        w("\t\t</dict>\n")
    w("\t</dict>\n\t<key>Playlists</key>\n\t<array>\n")
    for p in playlists:
        w("\t\t<dict>\n")
        for key, value in p.items():
            if key in ("items", "smart"):
                continue
            if isinstance(value, bool):
                w("\t\t\t<key>%s</key><%s/>\n" % (key, "true" if value else "false"))
            elif isinstance(value, int):
                w("\t\t\t<key>%s</key><integer>%d</integer>\n" % (key, value))
            else:
                w("\t\t\t<key>%s</key><string>%s</string>\n" % (key, escape(value)))
        if p.get("smart"):
            w("\t\t\t<key>Smart Info</key>\n\t\t\t<data>\n"
              "\t\t\tAQEAAwAAAAIAAAAZAAAAAAAAAAcAAAABAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"
              "\t\t\tAAAAAA==\n\t\t\t</data>\n")
            w("\t\t\t<key>Smart Criteria</key>\n\t\t\t<data>\n"
              "\t\t\tU0xzdAABAAEAAAABAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"
              "\t\t\t</data>\n")
        if p["items"]:
            w("\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n")
            for track_id in p["items"]:
                w("\t\t\t\t<dict>\n\t\t\t\t\t<key>Track ID</key><integer>%d</integer>\n\t\t\t\t</dict>\n" % track_id)
            w("\t\t\t</array>\n")
        w("\t\t</dict>\n")
    w("\t</array>\n</dict>\n</plist>\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--tracks", type=int, default=10)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--version", default="10.3")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    tracks = make_tracks(rng, args.tracks)
    playlists = make_playlists(rng, tracks)
    with open(args.out, "w", encoding="utf-8", newline="\n") as out:
        write_library(out, tracks, playlists, args.version, args.seed)


if __name__ == "__main__":
    main()
