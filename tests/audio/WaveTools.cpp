/*
 * Builds the sound files for the audio tests and runs outside programs on them. MakeWavs hands all
 * its specs to one Python run, and PatternSample computes the value to expect at a given place in
 * such a file. WaveImage and FormatBody put RIFF bytes together in memory instead, from the
 * little-endian helpers, so a test can give a size field that does not match its data.
 */
#include "tests/audio/WaveTools.h"

#include "tests/support/Fixtures.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace corvane::test {

int32_t PatternSample(int width, int channel, int frame)
{
    // The arithmetic is 64-bit because frame * 7919 leaves the 32-bit range after about 271,000
    // frames and a width of 4 needs a span of 2^32. Width 2, channel 1, frame 10 gives 83,289 %
    // 65,536 = 17,753, then -15,015. One-byte samples stay unsigned, as WAVE stores them.
    const int64_t span = int64_t{1} << (8 * width);
    const int64_t v = (int64_t{frame} * 7919 + int64_t{channel} * 4099) % span;
    return static_cast<int32_t>(width == 1 ? v : v - span / 2);
}

void MakeWavs(const std::vector<WavSpec>& specs)
{
    std::vector<std::string> args;
    for (const WavSpec& s : specs) {
        std::string arg = s.Path + "," + std::to_string(s.Width) + "," + std::to_string(s.Channels) + ","
            + std::to_string(s.Rate) + "," + std::to_string(s.Frames);
        if (!s.TrailerId.empty())
            arg += "," + s.TrailerId + "," + s.TrailerHex;
        args.push_back(arg);
    }
    const ProcessResult r = RunPythonScript(SourceDir() + "/tests/audio/make_wav.py", args);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    QStringList list;
    for (const auto& a : args)
        list << QString::fromStdString(a);
    QProcess p;
    p.start(QString::fromStdString(program), list);
    ProcessResult r;
    if (!p.waitForStarted(30000))
        return r;
    // End of input on stdin keeps a program that reads it from waiting until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    // A crash and a kill after the timeout both give -1, with the output so far kept.
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Stdout = p.readAllStandardOutput().toStdString();
    r.Stderr = p.readAllStandardError().toStdString();
    return r;
}

std::string Int16LE(int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

std::string Int32LE(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF), static_cast<char>((u >> 16) & 0xFF),
            static_cast<char>(u >> 24)};
}

WaveImage& WaveImage::Chunk(const std::string& id, const std::string& body)
{
    return Chunk(id, static_cast<int32_t>(body.size()), body);
}

WaveImage& WaveImage::Chunk(const std::string& id, int32_t size, const std::string& body)
{
    mChunks += id + Int32LE(size) + body;
    return *this;
}

WaveImage& WaveImage::Raw(const std::string& bytes)
{
    mChunks += bytes;
    return *this;
}

std::string WaveImage::Bytes() const
{
    return "RIFF" + Int32LE(static_cast<int32_t>(mChunks.size() + 4)) + "WAVE" + mChunks;
}

std::string FormatBody(int16_t format, int16_t channels, int32_t rate, int16_t bits)
{
    const int16_t align = static_cast<int16_t>(channels * bits / 8);
    return Int16LE(format) + Int16LE(channels) + Int32LE(rate) + Int32LE(rate * align) + Int16LE(align)
        + Int16LE(bits);
}

} // namespace corvane::test
