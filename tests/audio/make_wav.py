#!/usr/bin/env python3
"""Writes PCM WAVE files with Python's wave module, for the audio tests.

Sample (channel c, frame k) = (k * 7919 + c * 4099) mod 256^width, as unsigned bytes for 8-bit
files and shifted down by half the range (signed) for wider ones.

    make_wav.py OUT,WIDTH,CHANNELS,RATE,FRAMES[,ID,HEX] ...

A spec with ID and HEX appends a further chunk with those bytes after the data chunk.
"""
import struct
import sys
import wave


def sample(width, channel, frame):
    span = 256 ** width
    v = (frame * 7919 + channel * 4099) % span
    return v if width == 1 else v - span // 2


def write(out, width, channels, rate, frames, trailer=None):
    data = bytearray()
    for k in range(frames):
        for c in range(channels):
            data += sample(width, c, k).to_bytes(width, "little", signed=width > 1)
    with wave.open(out, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(bytes(data))
    if trailer:
        chunk_id, body = trailer[0].encode("ascii"), bytes.fromhex(trailer[1])
        with open(out, "r+b") as f:
            f.seek(0, 2)
            f.write(chunk_id + struct.pack("<I", len(body)) + body)
            size = f.tell() - 8
            f.seek(4)
            f.write(struct.pack("<I", size))


def main():
    for spec in sys.argv[1:]:
        parts = spec.split(",")
        numbers = [int(p) for p in parts[1:5]]
        write(parts[0], *numbers, trailer=parts[5:7] if len(parts) >= 7 else None)


if __name__ == "__main__":
    main()
