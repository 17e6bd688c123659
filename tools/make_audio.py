#!/usr/bin/env python3
"""Writes test audio files: a "melody" of stepped tones with bursts of noise (sox), or silence with one
short tone burst as a time marker (ffmpeg); one sound, in as many encodings as there are outputs.

The melody is a sine whose pitch steps through a seeded sequence of semitones every few tenths of a
second, with noise mixed into some of the notes; the seed decides everything, so two calls with one
seed make the same sound. Each output's container and codec follow its
extension, unless the output is written CODEC[@BITRATE]:PATH ("alac:/tmp/a.m4a", "mp3@96k:/tmp/b.mp3").

    make_audio.py OUT... [--seconds 30] [--seed 1] [--rate 44100] [--channels 2] [--marker SECONDS]
"""

import argparse
import random
import signal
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


def melody(seed, seconds):
    """sox effect chains of the seeded melody, a little longer than `seconds`."""
    rng = random.Random(seed)
    base = rng.choice([110, 147, 196, 220, 262, 330])
    step = rng.uniform(0.12, 0.4)
    stride = rng.choice([5, 7, 11, 13, 17, 19])
    note = rng.randrange(24)
    noise = rng.choice(["whitenoise", "pinknoise", "brownnoise"])
    chains, t = [], 0.0
    while t < seconds + 0.5:
        length = step * rng.choice([1, 1, 1, 2])
        freq = base * 2 ** (note / 12)
        chain = ["synth", "%.4f" % length, "sine", "%.2f" % freq]
        if rng.random() < 0.4:
            chain += ["synth", "%.4f" % length, noise, "mix"]
        chain += ["vol", "%.3f" % rng.uniform(0.2, 0.45)]
        chains.append(chain)
        note = (note + stride) % 24
        t += length
    args = []
    for chain in chains:
        args += (([":"] if args else []) + chain)
    return args


def marker(at, channels):
    burst = "0.8*sin(2*PI*1000*t)*between(t,%.6f,%.6f)" % (at, at + 0.02)
    return "|".join([burst] * channels)


def encoder_arguments(outputs, seconds):
    """ffmpeg's output arguments: one encoding per output ("[codec[@bitrate]:]path"), `seconds` long."""
    args = []
    for out in outputs:
        kind, bitrate, path = None, None, out
        if ":" in out.split("/", 1)[0]:
            kind, path = out.split(":", 1)
            if "@" in kind:
                kind, bitrate = kind.split("@", 1)
        kind = kind or path.rsplit(".", 1)[-1].lower()
        if kind not in CODECS:
            raise ValueError("unknown codec or extension: " + kind)
        args += ["-t", "%g" % seconds] + CODECS[kind]
        if bitrate and kind in LOSSY:
            args += ["-b:a", bitrate]
        if kind == "alac":
            args += ["-f", "ipod"]
        # No tags or cover: the files differ only by their sound and encoding.
        args += ["-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact", path]
    return args


def write(outputs, seconds, seed=1, rate=44100, channels=2, at=None):
    """Writes one sound into every output; raises CalledProcessError when a tool fails."""
    ffmpeg = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"]
    encode = encoder_arguments(outputs, seconds)
    if at is not None:
        subprocess.run(ffmpeg + ["-f", "lavfi", "-i", "aevalsrc='%s':s=%d:d=%g" % (marker(at, channels), rate, seconds)]
                       + encode, check=True)
        return
    # sox makes the melody (repeatable noise, no dither), ffmpeg encodes it. sox makes a little more
    # than is needed and ends by a broken pipe when ffmpeg has read enough.
    sox = subprocess.Popen(["sox", "-V1", "-R", "-D", "-n", "-r", str(rate), "-c", str(channels), "-b", "16",
                            "-e", "signed-integer", "-t", "raw", "-"] + melody(seed, seconds), stdout=subprocess.PIPE)
    try:
        subprocess.run(ffmpeg + ["-f", "s16le", "-ar", str(rate), "-ac", str(channels), "-i", "pipe:0"] + encode,
                       stdin=sox.stdout, check=True)
    finally:
        sox.stdout.close()
        if sox.wait() not in (0, -signal.SIGPIPE):
            raise subprocess.CalledProcessError(sox.returncode, "sox")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", nargs="+")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--rate", type=int, default=44100)
    parser.add_argument("--channels", type=int, default=2)
    parser.add_argument("--marker", type=float)
    args = parser.parse_args()
    try:
        write(args.out, args.seconds, args.seed, args.rate, args.channels, args.marker)
    except ValueError as e:
        sys.exit(str(e))

if __name__ == "__main__":
    main()
