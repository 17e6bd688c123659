#!/usr/bin/env python3
"""Builds iTunes preference files and Mac OS alias records for tests and fuzzing.

A preference file is a property list written with plistlib, binary or XML. It can hold an alias
record under "alis:1:iTunes Library Location" pointing at a folder, and the "pref:130:Preferences"
data block with the automatic-sync flag: character 19,875 of that data's text, as plistlib lays the
XML out, is "A" (on), "E" (off) or another letter.

    make_itunes_prefs.py prefs OUT [--format binary|xml] [--flag on|off|other|none]
                                   [--pref-length N] [--alias-target DIR] [alias options]
    make_itunes_prefs.py alias OUT --alias-target DIR [alias options]

Alias options: --alias-version 2|3, --no-posix (only the HFS path), --mount-point PATH,
--volume-name NAME.
"""

import argparse
import base64
import datetime
import os
import plistlib
import random
import struct
import sys

FLAG_CHARACTER = 19875
ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def pascal(text, size):
    raw = text.encode("mac_roman")[: size - 1]
    return bytes([len(raw)]) + raw + b"\0" * (size - 1 - len(raw))


def unicode_extra(text):
    raw = text.encode("utf-16-be")
    return struct.pack(">H", len(raw) // 2) + raw


def extra(tag, value):
    out = struct.pack(">hH", tag, len(value)) + value
    return out + (b"\0" if len(value) % 2 else b"")


def build_alias(target, version=2, posix=True, mount_point="/", volume_name="Macintosh HD"):
    """An alias record that names the folder `target` (an absolute path on the volume)."""
    target = target.rstrip("/") or "/"
    name = os.path.basename(target) or volume_name
    parent = os.path.basename(os.path.dirname(target))
    # Path below the volume's mount point.
    rel = target
    if mount_point != "/" and target.startswith(mount_point.rstrip("/") + "/"):
        rel = target[len(mount_point.rstrip("/")):]
    # Classic paths separate with ":"; a ":" inside a POSIX name is a "/" in its classic form.
    hfs = volume_name + ":" + ":".join(part.replace(":", "/") for part in rel.strip("/").split("/"))
    extras = extra(0, parent.encode("mac_roman", "replace"))
    extras += extra(1, struct.pack(">II", 2, 1))
    extras += extra(2, hfs.encode("mac_roman", "replace"))
    extras += extra(14, unicode_extra(name))
    extras += extra(15, unicode_extra(volume_name))
    if posix:
        extras += extra(18, rel.encode("utf-8"))
        extras += extra(19, mount_point.encode("utf-8"))
    extras += struct.pack(">hH", -1, 0)
    if version == 2:
        body = struct.pack(">h", 1)  # kind: folder
        body += pascal(volume_name, 28)
        body += struct.pack(">I", 3_390_000_000) + b"H+" + struct.pack(">hI", 0, 2)
        body += pascal(name, 64)
        body += struct.pack(">II", 4711, 3_390_000_000) + b"\0\0\0\0" + b"\0\0\0\0"
        body += struct.pack(">hhI", -1, -1, 0) + b"\0\0" + b"\0" * 10
        header = 150
    else:
        body = struct.pack(">h", 1) + struct.pack(">Q", 3_390_000_000 << 16) + b"H+\0\0"
        body += struct.pack(">hII", 0, 2, 4711) + struct.pack(">Q", 3_390_000_000 << 16)
        body += struct.pack(">I", 0) + b"\0" * 14
        header = 58
    assert 8 + len(body) == header
    size = header + len(extras)
    return struct.pack(">4sHH", b"\0\0\0\0", size, version) + body + extras


def flag_block(flag, length, seed):
    """pref:130:Preferences data whose XML text, as plistlib writes it at the first level, holds
    the flag letter at character 19,875."""
    rng = random.Random(seed)
    data = bytearray(rng.getrandbits(8) for _ in range(length))
    # plistlib's text at the first level: "\n\t", then lines of 68 characters each followed by "\n\t".
    index = FLAG_CHARACTER - 1
    line, column = divmod(index, 70)
    if column < 2 or 68 * line + column - 2 >= (length + 2) // 3 * 4:
        return bytes(data)  # the place is a line break, or beyond the text: nothing to set
    b64 = 68 * line + column - 2
    letter = {"on": "A", "off": "E", "other": "Q"}[flag]
    value = ALPHABET.index(letter)
    group, part = divmod(b64, 4)
    i = group * 3
    # Each base64 character takes six bits of the three bytes of its group.
    if part == 0:
        data[i] = (data[i] & 0x03) | (value << 2)
    elif part == 1:
        data[i] = (data[i] & 0xFC) | (value >> 4)
        data[i + 1] = (data[i + 1] & 0x0F) | ((value & 0x0F) << 4)
    elif part == 2:
        data[i + 1] = (data[i + 1] & 0xF0) | (value >> 2)
        data[i + 2] = (data[i + 2] & 0x3F) | ((value & 0x03) << 6)
    else:
        data[i + 2] = (data[i + 2] & 0xC0) | value
    return bytes(data)


def flag_text(prefs_dict):
    """The pref:130 data's text as plistlib writes it in XML."""
    xml = plistlib.dumps(prefs_dict, sort_keys=False).decode()
    start = xml.index("<key>pref:130:Preferences</key>")
    start = xml.index("<data>", start) + len("<data>")
    return xml[start:xml.index("</data>", start)]


def build_prefs(args):
    prefs = {
        "Disabled Autosync": False,
        "Store Apps Dates": {"Last Check": datetime.datetime(2011, 6, 1, 9, 30, 0)},
        "WindowState": [1, -1, 120, 3.5],
        "User Name": "Mara & Co <home>",
        "LastLibraryVersion": 2 ** 40,
    }
    if args.alias_target:
        prefs["alis:1:iTunes Library Location"] = build_alias(
            args.alias_target, args.alias_version, not args.no_posix, args.mount_point, args.volume_name)
    if args.flag != "none":
        prefs["pref:130:Preferences"] = flag_block(args.flag, args.pref_length, args.seed)
        text = flag_text(prefs)
        if len(text) >= FLAG_CHARACTER:
            expected = {"on": "A", "off": "E", "other": "Q"}[args.flag]
            assert text[FLAG_CHARACTER - 1] == expected, "flag not in place"
    prefs["Last Run"] = "10.3"
    fmt = plistlib.FMT_BINARY if args.format == "binary" else plistlib.FMT_XML
    with open(args.out, "wb") as out:
        out.write(plistlib.dumps(prefs, fmt=fmt, sort_keys=False))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("what", choices=["prefs", "alias"])
    parser.add_argument("out")
    parser.add_argument("--format", choices=["binary", "xml"], default="xml")
    parser.add_argument("--flag", choices=["on", "off", "other", "none"], default="on")
    parser.add_argument("--pref-length", type=int, default=16000)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--alias-target")
    parser.add_argument("--alias-version", type=int, choices=[2, 3], default=2)
    parser.add_argument("--no-posix", action="store_true")
    parser.add_argument("--mount-point", default="/")
    parser.add_argument("--volume-name", default="Macintosh HD")
    args = parser.parse_args()
    if args.what == "alias":
        if not args.alias_target:
            sys.exit("alias needs --alias-target")
        with open(args.out, "wb") as out:
            out.write(build_alias(args.alias_target, args.alias_version, not args.no_posix, args.mount_point,
                                  args.volume_name))
    else:
        build_prefs(args)


if __name__ == "__main__":
    main()
