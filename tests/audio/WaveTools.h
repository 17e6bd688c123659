#pragma once
// Sound files for the audio tests: PCM WAVE files written by Python's wave module
// (tests/audio/make_wav.py), byte images of WAVE files built by hand for layouts that no tool
// writes, and a runner for sox and ffmpeg.

#include "tests/support/Python.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::test {

/// The sample that make_wav.py writes at (channel, frame) for a sample width in bytes.
int32_t PatternSample(int width, int channel, int frame);

/// One file for make_wav.py: a non-empty `TrailerId` appends a further chunk with the bytes given
/// in hexadecimal.
struct WavSpec {
    std::string Path;
    int Width = 2, Channels = 2, Rate = 32000, Frames = 16000;
    std::string TrailerId, TrailerHex;
};

/// Writes the files with one run of make_wav.py; fails the test when Python fails.
void MakeWavs(const std::vector<WavSpec>& specs);
inline void MakeWav(const WavSpec& spec) { MakeWavs({spec}); }

/// Runs a program from an argument list and waits (at most 120 s).
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args);

std::string Int16LE(int16_t v);
std::string Int32LE(int32_t v);

/// A RIFF/WAVE image: "RIFF", the size of the rest, "WAVE", then the chunks as added.
class WaveImage {
public:
    /// A chunk whose size field says the body's length.
    WaveImage& Chunk(const std::string& id, const std::string& body);
    /// A chunk whose size field says `size`, whatever the body.
    WaveImage& Chunk(const std::string& id, int32_t size, const std::string& body);
    /// Bytes after the last chunk, outside any chunk.
    WaveImage& Raw(const std::string& bytes);
    std::string Bytes() const;

private:
    std::string mChunks;
};

/// The 16-byte body of a format chunk.
std::string FormatBody(int16_t format, int16_t channels, int32_t rate, int16_t bits);

} // namespace corvane::test
