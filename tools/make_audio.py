#!/usr/bin/env python3
"""Writes test audio files with ffmpeg: a "melody" of stepped tones over gated noise, or silence with
one short tone burst as a time marker; one sound, in as many encodings as there are outputs.

The melody is a sine whose pitch steps through a seeded sequence of semitones every few tenths of a
second, with bursts of noise switched on and off at a seeded rate; the seed decides every constant,
so two calls with one seed make the same sound. Each output's container and codec follow its
extension, unless the output is written CODEC[@BITRATE]:PATH ("alac:/tmp/a.m4a", "mp3@96k:/tmp/b.mp3").

    make_audio.py OUT... [--seconds 30] [--seed 1] [--rate 44100] [--channels 2] [--marker SECONDS]
"""

import argparse
import random
import subprocess
import sys

# Extension -> ffmpeg arguments for the codec.
CODECS = {
    "mp3": ["-c:a", "libmp3lame"],
    "m4a": ["-c:a", "aac"],
    "aac": ["-c:a", "aac"],
    "alac": ["-c:a", "alac", "-sample_fmt", "s16p"],
    "flac": ["-c:a", "flac"],
    "ogg": ["-c:a", "libvorbis"],
    "wav": ["-c:a", "pcm_s16le"],
    "aif": ["-c:a", "pcm_s16be"],
    "aiff": ["-c:a", "pcm_s16be"],
}
LOSSY = {"mp3", "m4a", "aac", "ogg"}


def melody(seed, channels):
    rng = random.Random(seed)
    base = rng.choice([110, 147, 196, 220, 262, 330])
    step = rng.uniform(0.12, 0.4)
    stride = rng.choice([5, 7, 11, 13, 17, 19])
    offset = rng.randrange(24)
    gate = rng.uniform(0.6, 3.0)
    phase = rng.uniform(0, 6.28)
    noise = rng.uniform(0.1, 0.3)
    tone = "sin(2*PI*t*%d*pow(2,mod(floor(t/%.4f)*%d+%d,24)/12))" % (base, step, stride, offset)
    exprs = []
    for ch in range(channels):
        level = 0.35 - 0.05 * ch
        exprs.append("%.3f*%s+%.3f*(random(%d)*2-1)*gt(sin(2*PI*t*%.4f+%.4f),0.3)"
                     % (level, tone, noise, ch, gate, phase))
    return "|".join(exprs)


def marker(at, channels):
    burst = "0.8*sin(2*PI*1000*t)*between(t,%.6f,%.6f)" % (at, at + 0.02)
    return "|".join([burst] * channels)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", nargs="+")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--rate", type=int, default=44100)
    parser.add_argument("--channels", type=int, default=2)
    parser.add_argument("--marker", type=float)
    args = parser.parse_args()

    expr = marker(args.marker, args.channels) if args.marker is not None else melody(args.seed, args.channels)
    cmd = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
           "-i", "aevalsrc='%s':s=%d:d=%g" % (expr, args.rate, args.seconds)]
    for out in args.out:
        kind, bitrate, path = None, None, out
        if ":" in out.split("/", 1)[0]:
            kind, path = out.split(":", 1)
            if "@" in kind:
                kind, bitrate = kind.split("@", 1)
        kind = kind or path.rsplit(".", 1)[-1].lower()
        if kind not in CODECS:
            sys.exit("unknown codec or extension: " + kind)
        cmd += CODECS[kind]
        if bitrate and kind in LOSSY:
            cmd += ["-b:a", bitrate]
        if kind == "alac":
            cmd += ["-f", "ipod"]
        # No tags or cover: the files differ only by their sound and encoding.
        cmd += ["-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact", path]
    subprocess.run(cmd, check=True)


if __name__ == "__main__":
    main()
