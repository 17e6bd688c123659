/*
 * Loads WAV data from files and from memory and compares the reader's summary text, format fields
 * and samples with what was written. The fixture provides a temporary directory for files made by
 * MakeWavs, sox or ffmpeg, while WaveImage builds unusual layouts in memory. One rule shapes many
 * of the expected counts: when the data chunk ends exactly where the input ends, its last frame is
 * dropped, so tests that want the full count put a chunk after it. A load that stops early empties
 * the reader but leaves the earlier Info text.
 */
#include "audio/WAV.h"

#include "platform/Exceptions.h"
#include "tests/audio/WaveTools.h"
#include "tests/support/Fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <memory>

using namespace corvane::test;

namespace {

class WAVTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return mDir.path().toStdString() + "/" + name; }

    static std::vector<std::string> Lines(const std::string& info)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        // Each newline closes a line and the text after the last one is added below, so the
        // eight-line summary has indexes 0 to 7 and an empty text gives one empty line.
        for (size_t end; (end = info.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(info.substr(start, end - start));
        lines.push_back(info.substr(start));
        return lines;
    }

    static std::string Line(const WAV& wav, size_t index)
    {
        const auto lines = Lines(wav.Info);
        return index < lines.size() ? lines[index] : "(no line " + std::to_string(index) + ")";
    }

    static void Load(WAV& wav, const std::string& bytes) { wav.LoadfromMemory(platform::MemoryBlock(bytes)); }

    // The reader holds nothing, as after a reset.
    static ::testing::AssertionResult Empty(const WAV& wav)
    {
        // DataAsDouble(0) must answer empty here, not throw, although there are no channels. Info
        // is left out because a stopped load keeps the earlier text.
        if (wav.ChannelCount() == 0 && wav.SampleRate() == 0 && wav.BitsPerSample() == 0
            && wav.DataAsDouble(0).empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << wav.ChannelCount() << " channels, rate " << wav.SampleRate()
                                             << ", width " << wav.BitsPerSample();
    }

    // Removed with its contents when the fixture is destroyed, so a test's files do not outlive
    // it.
    QTemporaryDir mDir;
};

std::vector<double> Doubles(std::initializer_list<int> values) { return std::vector<double>(values.begin(), values.end()); }

} // namespace

TEST_F(WAVTest, HalfSecondSliceDropsItsLastFrameWhenTheDataEndsTheFile)
{
    MakeWavs({{.Path = Path("slice.wav")}, {.Path = Path("trailer.wav"), .TrailerId = "LIST", .TrailerHex = "494e464f"}});
    WAV wav;
    wav.LoadfromFile(platform::FolderItem(Path("slice.wav")));
    EXPECT_EQ(wav.Info, "Subchunks: fmt ,data\nAudio Format: 1\nNo. of Channels: 2\nSample Rate: 32000\n"
                        "Byte Rate: 128000\nBlock Align: 4\nBitsPerSample: 16\nNo. of Samples: 15999");
    EXPECT_EQ(wav.ChannelCount(), 2);
    EXPECT_EQ(wav.SampleRate(), 32000);
    EXPECT_EQ(wav.BitsPerSample(), 16);
    const auto left = wav.DataAsDouble(0), right = wav.DataAsDouble(1);
    // The file holds 16000 frames, half a second at 32000 Hz. The data ends the file, so the last
    // one is missing and k stops at 15998.
    ASSERT_EQ(left.size(), 15999u);
    ASSERT_EQ(right.size(), 15999u);
    for (int k = 0; k < 15999; ++k) {
        ASSERT_EQ(left[k], PatternSample(2, 0, k)) << k;
        ASSERT_EQ(right[k], PatternSample(2, 1, k)) << k;
    }

    // A further chunk after the data keeps every frame and is listed.
    wav.LoadfromFile(std::make_shared<platform::FolderItem>(Path("trailer.wav")));
    EXPECT_EQ(Line(wav, 0), "Subchunks: fmt ,data,LIST");
    EXPECT_EQ(Line(wav, 7), "No. of Samples: 16000");
    EXPECT_EQ(wav.DataAsDouble(1).back(), PatternSample(2, 1, 15999));
}

TEST_F(WAVTest, EveryWidthThatPythonWrites)
{
    struct Case { int width, channels; };
    const Case cases[] = {{1, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 1}, {2, 6}};
    std::vector<WavSpec> specs;
    // Width counts bytes, so 3 means 24 bits. The chunk after the data keeps the last frame, so
    // the full 500 come back.
    for (const Case c : cases)
        specs.push_back({.Path = Path(std::to_string(c.width) + "x" + std::to_string(c.channels) + ".wav"),
                         .Width = c.width, .Channels = c.channels, .Rate = 8000, .Frames = 500,
                         .TrailerId = "junk", .TrailerHex = "00"});
    MakeWavs(specs);
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << c.width * 8 << " bits, " << c.channels << " channels");
        WAV wav;
        wav.LoadfromFile(platform::FolderItem(Path(std::to_string(c.width) + "x" + std::to_string(c.channels) + ".wav")));
        EXPECT_EQ(wav.BitsPerSample(), c.width * 8);
        ASSERT_EQ(wav.ChannelCount(), c.channels);
        for (int ch = 0; ch < c.channels; ++ch) {
            const auto samples = wav.DataAsDouble(ch);
            ASSERT_EQ(samples.size(), 500u);
            for (int k = 0; k < 500; ++k)
                ASSERT_EQ(samples[k], PatternSample(c.width, ch, k)) << "channel " << ch << ", frame " << k;
        }
    }
}

TEST_F(WAVTest, SoxExtensibleFormatAndFactChunk)
{
    // 24-bit samples make sox write the extensible format (code FFFE, format chunk of 40 bytes).
    const ProcessResult made = RunProgram(
        "sox", {"-n", "-b", "24", "-c", "1", "-r", "32000", Path("sox.wav"), "synth", "0.05", "sine", "440"});
    ASSERT_EQ(made.ExitCode, 0) << made.Stderr;
    // The expected values come from sox's own headerless copy of the samples, so they do not
    // depend on the reader under test.
    const ProcessResult raw = RunProgram("sox", {Path("sox.wav"), "-t", "raw", Path("sox.raw")});
    ASSERT_EQ(raw.ExitCode, 0) << raw.Stderr;
    const std::string bytes = ReadFile(Path("sox.raw"));
    ASSERT_EQ(bytes.size() % 3, 0u);

    WAV wav;
    wav.LoadfromFile(platform::FolderItem(Path("sox.wav")));
    EXPECT_EQ(Line(wav, 0), "Subchunks: fmt ,fact,data");
    // The code FFFE is shown as a signed 16-bit number: 65534 - 65536 = -2.
    EXPECT_EQ(Line(wav, 1), "Audio Format: -2");
    EXPECT_EQ(wav.BitsPerSample(), 24);
    const auto samples = wav.DataAsDouble(0);
    ASSERT_EQ(samples.size(), bytes.size() / 3 - 1); // the data ends the file
    for (size_t k = 0; k < samples.size(); ++k) {
        // The step through uint8_t matters where char is signed: a byte FF would otherwise widen
        // to FFFFFFFF and spill over the other bytes.
        const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[3 * k + i])); };
        // The three bytes, lowest first, go into the top 24 bits so that the shift back copies the
        // sign: FE FF FF becomes FFFFFE00, which is -512, and then -2.
        const int32_t expected = static_cast<int32_t>((b(0) << 8) | (b(1) << 16) | (b(2) << 24)) >> 8;
        ASSERT_EQ(samples[k], expected) << k;
    }
}

TEST_F(WAVTest, FfmpegFileWithItsListChunkBeforeTheData)
{
    const ProcessResult made =
        RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=32000:duration=0.5",
                              "-ac", "2", "-c:a", "pcm_s16le", Path("ff.wav")});
    ASSERT_EQ(made.ExitCode, 0) << made.Stderr;
    const ProcessResult raw = RunProgram(
        "ffmpeg", {"-v", "error", "-y", "-i", Path("ff.wav"), "-f", "s16le", "-c:a", "pcm_s16le", Path("ff.raw")});
    ASSERT_EQ(raw.ExitCode, 0) << raw.Stderr;
    const std::string pcm = ReadFile(Path("ff.raw"));
    ASSERT_EQ(pcm.size(), 16000u * 4);

    WAV wav;
    wav.LoadfromFile(platform::FolderItem(Path("ff.wav")));
    EXPECT_EQ(Line(wav, 0), "Subchunks: fmt ,LIST,data");
    // A chunk before the data does not save the last frame: the data still ends the file, so 16000
    // frames give 15999.
    EXPECT_EQ(Line(wav, 7), "No. of Samples: 15999");
    const auto left = wav.DataAsDouble(0);
    ASSERT_EQ(left.size(), 15999u);
    for (size_t k = 0; k < left.size(); ++k) {
        // The left sample of frame k, low byte first: FE FF makes FFFE, and the cast to int16_t
        // turns that into -2.
        const auto s = static_cast<int16_t>(static_cast<uint8_t>(pcm[4 * k]) | static_cast<uint8_t>(pcm[4 * k + 1]) << 8);
        ASSERT_EQ(left[k], s) << k;
    }
}

TEST_F(WAVTest, LoadsThatStopLeaveNoSamplesAndTheLastSummary)
{
    MakeWav({.Path = Path("good.wav"), .Channels = 1, .Rate = 22050, .Frames = 100, .TrailerId = "LIST", .TrailerHex = "00"});
    WAV wav;
    wav.LoadfromFile(platform::FolderItem(Path("good.wav")));
    const std::string summary = wav.Info;
    ASSERT_EQ(Line(wav, 7), "No. of Samples: 100");

    // Floating-point samples (format code 3) from sox.
    ASSERT_EQ(RunProgram("sox", {"-n", "-e", "floating-point", "-b", "32", "-r", "8000", Path("float.wav"), "synth",
                                 "0.01", "sine", "440"})
                  .ExitCode,
              0);
    // A stream written by ffmpeg to a pipe: the sizes it cannot know read as -1.
    const ProcessResult streamed =
        RunProgram("sh", {"-c", "ffmpeg -v error -f lavfi -i sine=sample_rate=8000:duration=0.1 -c:a pcm_s16le -f wav - > '"
                                    + Path("streamed.wav") + "'"});
    ASSERT_EQ(streamed.ExitCode, 0) << streamed.Stderr;

    const std::string fmt = FormatBody(1, 1, 8000, 16);
    const std::string samples(40, '\x11');
    struct Case { const char* what; std::string bytes; };
    // The loads stop at different points: at the file header, at a format that is not accepted, or
    // at a negative size. In the last two cases a whole data chunk stands before the chunk that
    // stops the load, so its samples must be dropped too. The "not RIFF" case swaps the first four
    // bytes, "not WAVE" the four at offset 8, after the id and size.
    const Case cases[] = {
        {"floating point", ReadFile(Path("float.wav"))},
        {"streamed", ReadFile(Path("streamed.wav"))},
        {"not RIFF", "RIFX" + WaveImage().Chunk("fmt ", fmt).Bytes().substr(4)},
        {"not WAVE", WaveImage().Chunk("fmt ", fmt).Bytes().replace(8, 4, "AVI ")},
        {"empty", ""},
        {"data before the format", WaveImage().Chunk("data", samples).Chunk("fmt ", fmt).Bytes()},
        {"no channels", WaveImage().Chunk("fmt ", FormatBody(1, 0, 8000, 16)).Chunk("data", samples).Bytes()},
        {"negative channels", WaveImage().Chunk("fmt ", FormatBody(1, -2, 8000, 16)).Chunk("data", samples).Bytes()},
        {"no width", WaveImage().Chunk("fmt ", FormatBody(1, 1, 8000, 0)).Chunk("data", samples).Bytes()},
        {"negative data size", WaveImage().Chunk("fmt ", fmt).Chunk("data", -4, samples).Bytes()},
        {"floating point after the samples",
         WaveImage().Chunk("fmt ", fmt).Chunk("data", samples).Chunk("fmt ", FormatBody(3, 1, 8000, 32)).Bytes()},
        {"negative chunk size",
         WaveImage().Chunk("fmt ", fmt).Chunk("data", samples).Chunk("LIST", INT32_MIN, "abcd").Bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load(wav, c.bytes);
        EXPECT_TRUE(Empty(wav));
        EXPECT_EQ(wav.Info, summary);
    }
    // A missing file and a null memory block end like bad input, without an exception. A null file
    // item throws, and the reader must still be empty with Info unchanged.
    wav.LoadfromFile(platform::FolderItem(Path("missing.wav")));
    EXPECT_TRUE(Empty(wav));
    wav.LoadfromMemory(std::shared_ptr<const platform::MemoryBlock>());
    EXPECT_TRUE(Empty(wav));
    EXPECT_THROW(wav.LoadfromFile(std::shared_ptr<platform::FolderItem>()), platform::NilObjectException);
    EXPECT_TRUE(Empty(wav));
    EXPECT_EQ(wav.Info, summary);
}

TEST_F(WAVTest, HandMadeLayouts)
{
    const std::string trailer = "LIST" + Int32LE(2) + "xy";
    struct Case {
        const char* what;
        int16_t channels, bits;
        std::string data;
        bool last; // the data chunk ends the input
        std::vector<std::vector<double>> samples;
    };
    // 8-bit samples are taken as 0 to 255, not centred on zero. 4-bit samples are signed, with the
    // high half of a byte first: 7F is 7 and -1, 80 is -8 and 0. When the data comes last, 4-bit
    // mono loses a whole byte, which is two samples; stereo loses one frame. The explicit string
    // lengths are needed where the data holds a zero byte, which would otherwise end the text.
    const Case cases[] = {
        {"8-bit mono", 1, 8, std::string("\x00\x80\xFF\x7F", 4), false, {Doubles({0, 128, 255, 127})}},
        {"8-bit mono, last", 1, 8, std::string("\x00\x80\xFF\x7F", 4), true, {Doubles({0, 128, 255})}},
        {"4-bit mono", 1, 4, "\x7F\x80", false, {Doubles({7, -1, -8, 0})}},
        {"4-bit mono, last", 1, 4, "\x7F\x80", true, {Doubles({7, -1})}},
        {"4-bit stereo", 2, 4, "\x8F\x01", false, {Doubles({-8, 0}), Doubles({-1, 1})}},
        {"4-bit stereo, last", 2, 4, "\x8F\x01", true, {Doubles({-8}), Doubles({-1})}},
        {"16-bit stereo, odd byte left", 2, 16, std::string("\x01\x00\x02\x00\xFF\xFF\xFE\xFF\x07", 9), false,
         {Doubles({1, -1}), Doubles({2, -2})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WaveImage image;
        image.Chunk("fmt ", FormatBody(1, c.channels, 8000, c.bits)).Chunk("data", c.data);
        if (!c.last)
            image.Raw(trailer);
        WAV wav;
        Load(wav, image.Bytes());
        ASSERT_EQ(wav.ChannelCount(), c.channels);
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ(wav.DataAsDouble(ch), c.samples[static_cast<size_t>(ch)]) << "channel " << ch;
        // The count is per channel: nine bytes of 16-bit stereo are two frames of four bytes with
        // one byte over, so it reads 2.
        EXPECT_EQ(Line(wav, 7), "No. of Samples: " + std::to_string(c.samples[0].size()));
    }
}

TEST_F(WAVTest, FormatChunkSizesAndChunksThatAreNotRead)
{
    const std::string data = Int16LE(300) + Int16LE(-300) + Int16LE(7) + Int16LE(-7);
    const std::string tail = "LIST" + Int32LE(2) + "xy";
    // Extensible format: extra size 22, then 22 bytes (channel mask and sub-format).
    const std::string extensible = FormatBody(-2, 2, 44100, 16) + Int16LE(22) + std::string(22, '\x5A');
    struct Case { const char* what; std::string fmt; };
    // The plain format body is 16 bytes, so 16 + 2 + 22 gives 40, 16 + 2 gives 18, and a single
    // extra byte gives 17. In each case the reader must pass over the extra bytes to find the data
    // chunk.
    const Case cases[] = {
        {"size 40", extensible},
        {"size 18", FormatBody(1, 2, 44100, 16) + Int16LE(0)},
        {"size 17", FormatBody(1, 2, 44100, 16) + "\x01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WAV wav;
        Load(wav, WaveImage().Chunk("fmt ", c.fmt).Chunk("data", data).Raw(tail).Bytes());
        EXPECT_EQ(wav.DataAsDouble(0), Doubles({300, 7}));
        EXPECT_EQ(wav.DataAsDouble(1), Doubles({-300, -7}));
        EXPECT_EQ(wav.SampleRate(), 44100);
    }
    WAV wav;
    Load(wav, WaveImage().Chunk("fmt ", extensible).Chunk("data", data).Raw(tail).Bytes());
    EXPECT_EQ(wav.Info, "Subchunks: fmt ,data,LIST\nAudio Format: -2\nNo. of Channels: 2\nSample Rate: 44100\n"
                        "Byte Rate: 176400\nBlock Align: 4\nBitsPerSample: 16\nNo. of Samples: 2");

    // Widths without a layout, and four bits on three channels: the data chunk is passed over whole
    // and the chunks after it are still found.
    for (const auto& [channels, bits] : {std::pair<int16_t, int16_t>{1, 12}, {3, 4}, {2, 64}}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels");
        // The 48 bytes are whole frames in each case (32 of 1 x 12 bits, 32 of 3 x 4 bits, 3 of 2
        // x 64 bits), so the count of 0 comes from the layout and not from too little data.
        Load(wav, WaveImage()
                      .Chunk("fmt ", FormatBody(1, channels, 8000, bits))
                      .Chunk("data", std::string(48, '\x01'))
                      .Chunk("cue ", "")
                      .Raw(tail)
                      .Bytes());
        EXPECT_EQ(Line(wav, 0), "Subchunks: fmt ,data,cue ,LIST");
        EXPECT_EQ(Line(wav, 7), "No. of Samples: 0");
        EXPECT_EQ(wav.ChannelCount(), channels);
        EXPECT_TRUE(wav.DataAsDouble(0).empty());
    }

    // No data chunk at all.
    Load(wav, WaveImage().Chunk("fmt ", FormatBody(1, 2, 8000, 16)).Raw(tail).Bytes());
    // The format chunk says 2, but without a data chunk the reader reports 0. Compare the
    // unsupported widths above, where a data chunk was present and the channel count is kept.
    EXPECT_EQ(wav.ChannelCount(), 0);
    EXPECT_EQ(Line(wav, 0), "Subchunks: fmt ,LIST");
    EXPECT_EQ(Line(wav, 7), "No. of Samples: 0");

    // A chunk whose header ends the input is not listed.
    Load(wav, WaveImage()
                  .Chunk("fmt ", FormatBody(1, 1, 8000, 8))
                  .Chunk("data", "\x01\x02\x03")
                  .Raw("LIST" + Int32LE(0))
                  .Bytes());
    // The LIST header still counts as input after the data, so all three samples are kept although
    // the chunk is not listed.
    EXPECT_EQ(Line(wav, 0), "Subchunks: fmt ,data");
    EXPECT_EQ(wav.DataAsDouble(0), Doubles({1, 2, 3}));
}

TEST_F(WAVTest, ClaimedSizeBeyondTheInputIsReadAsFarAsTheBytesGo)
{
    std::string frames;
    for (int k = 0; k < 100; ++k)
        frames += Int16LE(static_cast<int16_t>(k)) + Int16LE(static_cast<int16_t>(-k));
    const std::string image =
        WaveImage().Chunk("fmt ", FormatBody(1, 2, 32000, 16)).Chunk("data", 0x7FFFFFF0, frames).Bytes();
#if defined(__GLIBC__)
    // Both counters are needed: uordblks covers blocks in use on the heap, hblkhd those mapped
    // directly, which is how glibc serves large requests. The second reading must come while the
    // reader still holds the samples.
    const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
#endif
    WAV wav;
    Load(wav, image);
#if defined(__GLIBC__)
    const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
#endif
    // The 400 bytes present end with the input, so the last of the 100 frames is dropped, and the
    // last right sample is that of k = 98.
    EXPECT_EQ(Line(wav, 7), "No. of Samples: 99");
    EXPECT_EQ(wav.DataAsDouble(1).back(), -98);
    // One more byte: the input now ends inside the frame after the last whole one, which is kept.
    Load(wav, image + "\x01");
    EXPECT_EQ(Line(wav, 7), "No. of Samples: 100");
    // The C library's books of the heap; the sanitizer's allocator keeps its own.
#if defined(__GLIBC__) && !defined(CORVANE_ASAN)
    EXPECT_LT(after - before, size_t{1} << 20) << "the sample array was sized by the claimed chunk size";
#elif defined(__GLIBC__)
    (void)before;
    (void)after;
#endif

    // A 4-bit chunk claiming 2 GiB: twice as many samples as bytes would have been 16 GiB of them.
    Load(wav, WaveImage().Chunk("fmt ", FormatBody(1, 1, 8000, 4)).Chunk("data", 0x7FFFFFFF, "\x12\x34\x56").Bytes());
    // Three bytes hold six samples. The last byte ends the input and is dropped, taking 5 and 6
    // with it.
    EXPECT_EQ(wav.DataAsDouble(0), Doubles({1, 2, 3, 4}));
}

TEST_F(WAVTest, SecondLoadReplacesEverythingAndChannelsAreChecked)
{
    WAV wav;
    Load(wav, WaveImage().Chunk("fmt ", FormatBody(1, 2, 48000, 16)).Chunk("data", Int16LE(1) + Int16LE(2)).Raw("LIST" + Int32LE(0)).Bytes());
    // Two channels allow only 0 and 1. The check needs the single frame, which the LIST header
    // after the data preserves: with no frames, a channel out of range answers empty, as shown
    // further down.
    EXPECT_THROW(wav.DataAsDouble(2), platform::OutOfBoundsException);
    EXPECT_THROW(wav.DataAsDouble(-1), platform::OutOfBoundsException);

    Load(wav, WaveImage().Chunk("fmt ", FormatBody(1, 1, 8000, 8)).Chunk("data", "\x09\x08").Raw("LIST" + Int32LE(0)).Bytes());
    EXPECT_EQ(wav.ChannelCount(), 1);
    EXPECT_EQ(wav.SampleRate(), 8000);
    EXPECT_EQ(wav.BitsPerSample(), 8);
    EXPECT_EQ(wav.DataAsDouble(0), Doubles({9, 8}));
    EXPECT_EQ(Line(wav, 3), "Sample Rate: 8000");

    // A chunk that gives no frames: its channels are kept, and any channel answers empty.
    Load(wav, WaveImage().Chunk("fmt ", FormatBody(1, 2, 8000, 16)).Chunk("data", Int16LE(1) + Int16LE(2)).Bytes());
    // Nothing follows the data here, so its only frame is dropped and no samples remain.
    EXPECT_EQ(wav.ChannelCount(), 2);
    EXPECT_TRUE(wav.DataAsDouble(7).empty());

    // A later data chunk replaces an earlier one.
    Load(wav, WaveImage()
                  .Chunk("fmt ", FormatBody(1, 1, 8000, 8))
                  .Chunk("data", "\x01\x02\x03")
                  .Chunk("data", "\x04")
                  .Raw("LIST" + Int32LE(0))
                  .Bytes());
    // The samples 1, 2, 3 of the first chunk are replaced, not extended, while the summary still
    // lists both chunks.
    EXPECT_EQ(wav.DataAsDouble(0), Doubles({4}));
    EXPECT_EQ(Line(wav, 0), "Subchunks: fmt ,data,data");
}
