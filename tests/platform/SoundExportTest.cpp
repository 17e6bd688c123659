/*
 * Exports ranges of sound files as WAVE images in memory and checks their samples, their length
 * and the count of frames that came from the sound. Python's wave module writes inputs whose
 * samples can be computed, and make_audio.py makes the compressed ones. The usual path is to open
 * a file as a movie, take a new exporter, open it, set a format where one is wanted, export, and
 * read samples behind a 44-byte header. The installed backend is shared state outside the fixture,
 * so it is set before each test and taken out after it.
 */
#include "platform/SoundExport.h"
#include "platform/sound/FFmpegSoundExport.h"

#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace platform;
using corvane::test::ReadFile;
using corvane::test::RunPythonCode;
using corvane::test::RunPythonScript;
using corvane::test::ToolPath;
using corvane::test::WriteFile;

namespace {

// The whole hertz stand in the upper 16 bits: 0x7D00 is 32000. SetSoundFormat takes rates in this
// form, while the time scale of a movie is a plain number.
constexpr uint32_t k32kHz = 0x7D000000;

class SoundExportTest : public ::testing::Test {
protected:
    void SetUp() override { InstallFFmpegSoundExport(); }
    void TearDown() override { SetSoundExport(nullptr); }

    std::string path(const std::string& name) const { return mDir.filePath(QString::fromStdString(name)).toStdString(); }

    /// Files of one sound made by tools/make_audio.py (ffmpeg); each output is a name in the
    /// temporary folder, optionally after "codec[@bitrate]:".
    void makeAudio(const std::vector<std::string>& outputs, const std::vector<std::string>& options)
    {
        // Only the part after the first colon is a file name. "mp3@64k:low22.mp3" keeps "mp3@64k:"
        // in front and gets the folder put before "low22.mp3"; a name without a colon gets the
        // folder as a whole.
        std::vector<std::string> args;
        for (const auto& out : outputs) {
            const auto colon = out.find(':');
            args.push_back(colon == std::string::npos ? path(out) : out.substr(0, colon + 1) + path(out.substr(colon + 1)));
        }
        args.insert(args.end(), options.begin(), options.end());
        const auto r = RunPythonScript(ToolPath("make_audio.py"), args);
        // A failed ASSERT leaves only this helper. The calling test runs on and then fails at the
        // files that were not made.
        ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    }

    /// A 16-bit WAVE file written by Python's wave module; sample (frame i, channel c) is
    /// ((i * 7 + c * 1000) mod 65536) - 32768, so every frame of the file is distinct.
    std::string makePatternWave(const std::string& name, int rate, int channels, int frames)
    {
        const std::string out = path(name);
        const auto r = RunPythonCode("import sys, wave, struct\n"
                                     "rate, ch, n = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])\n"
                                     "w = wave.open(sys.argv[1], 'wb')\n"
                                     "w.setnchannels(ch); w.setsampwidth(2); w.setframerate(rate)\n"
                                     "w.writeframes(b''.join(struct.pack('<h', ((i * 7 + c * 1000) % 65536) - 32768)\n"
                                     "                       for i in range(n) for c in range(ch)))\n"
                                     "w.close()\n",
            { out, std::to_string(rate), std::to_string(channels), std::to_string(frames) });
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
        return out;
    }

    // Has to stay the same formula as in the Python code above, which writes what this predicts.
    // Frame 8000 of channel 1 gives 56000 + 1000 - 32768 = 24232. The frame must not be negative:
    // the remainder would then be negative too and the result would leave the 16-bit range. As 7
    // is odd, values of a channel repeat only after 65536 frames, more than any file here has.
    static int16_t pattern(int64_t frame, int channel)
    {
        return static_cast<int16_t>(((frame * 7 + channel * 1000) % 65536) - 32768);
    }

    /// What Python's wave module reads from each image: "channels width rate frames" per line.
    std::string waveParameters(const std::vector<std::shared_ptr<MemoryBlock>>& images)
    {
        std::vector<std::string> files;
        for (const auto& image : images) {
            // The name is built before the vector grows, so numbering starts at image0 and the
            // printed lines follow the order of the images. A null image is written as an empty
            // file, on which Python fails, so it is reported through the exit code.
            files.push_back(path("image" + std::to_string(files.size()) + ".wav"));
            WriteFile(files.back(), image ? image->ToString() : std::string());
        }
        const auto r = RunPythonCode("import sys, wave\n"
                                     "for name in sys.argv[1:]:\n"
                                     "    w = wave.open(name, 'rb')\n"
                                     "    print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n",
            files);
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
        return r.Stdout;
    }

    /// Exports with a fresh exporter; the format is set unless `rate` is 0. `sound`, when given,
    /// receives the exporter's count of frames that came from the sound.
    static std::shared_ptr<MemoryBlock> exportRange(SoundMovie& movie, int32_t start, int32_t duration,
        uint32_t rate = k32kHz, int32_t channels = 2, int64_t* sound = nullptr)
    {
        auto exporter = SoundExport().NewExporter();
        EXPECT_TRUE(exporter->OpenExporter("WAVE", "soun"));
        if (rate != 0) {
            EXPECT_TRUE(exporter->SetSoundFormat(16, rate, OSTypeFromString("NONE"), channels));
        }
        auto image = exporter->ExportToMemory(movie, start, duration);
        // Read after the export, since the count belongs to the export made last.
        if (sound)
            *sound = exporter->SoundFrames();
        return image;
    }

    // Lets a test pass its counter without spelling out rate and channels. An int64_t variable
    // matches this overload exactly, while a literal such as 0 can't bind to the reference and is
    // taken as the rate by the overload above.
    static std::shared_ptr<MemoryBlock> exportRange(SoundMovie& movie, int32_t start, int32_t duration, int64_t& sound)
    {
        return exportRange(movie, start, duration, k32kHz, 2, &sound);
    }

    // Samples are interleaved, two bytes each: frame 10 of channel 1 in stereo is at 44 + (10 * 2
    // + 1) * 2 = 86. Use it for 16-bit images only, and pass the channel count when it isn't 2,
    // because nothing here reads it from the header.
    static int16_t sample(const MemoryBlock& image, int64_t frame, int channel, int channels = 2)
    {
        return image.Int16Value(static_cast<size_t>(44 + (frame * channels + channel) * 2));
    }

    // A stereo image of 64044 bytes holds (64044 - 44) / 4 = 16000 frames.
    static int64_t frames(const MemoryBlock& image, int channels = 2) { return (image.Size() - 44) / (2 * channels); }

    /// The first frame whose channel-0 sample reaches a third of the loudest one; -1 when silent.
    static int64_t onset(const MemoryBlock& image)
    {
        // The threshold is relative, so faint noise that a lossy codec puts before a tone isn't
        // taken for its start: with a peak of 9000 the first sample of 3000 or more counts.
        // Samples are widened to int because the absolute value of -32768 doesn't fit 16 bits.
        // Without the test for a peak above 0, silence would answer frame 0.
        int peak = 0;
        for (int64_t i = 0; i < frames(image); ++i)
            peak = std::max(peak, std::abs(int { sample(image, i, 0) }));
        for (int64_t i = 0; i < frames(image) && peak > 0; ++i)
            if (std::abs(int { sample(image, i, 0) }) * 3 >= peak)
                return i;
        return -1;
    }

    QTemporaryDir mDir;
};

} // namespace

TEST_F(SoundExportTest, ExportsTheRangeOfAFileInItsOwnFormatSampleForSample)
{
    // 32 kHz stereo in, 32 kHz stereo out: nothing to resample, so every sample must come through.
    const auto file = makePatternWave("pattern.wav", 32000, 2, 48000);
    auto movie = SoundExport().OpenAsMovie(FolderItem(file));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->TimeScale(), 32000) << "the time scale counts the file's samples";

    struct Case {
        int32_t Start;
        int32_t Duration;
        int64_t FirstSource; // the source frame of output frame 0; negative: silence before it
        int64_t Sound; // the frames that come from the file
    };
    // The file has 48000 frames. From 40000 on, 8000 of the 16000 frames asked for exist and the
    // rest is silence; from -4000 on, the first 4000 are silence and 12000 follow. { 47999, 3 }
    // holds just the last frame, and a duration of 0 must still give an image, one without frames.
    const std::vector<Case> cases { { 8000, 16000, 8000, 16000 }, { 0, 16000, 0, 16000 }, { 40000, 16000, 40000, 8000 },
        { -4000, 16000, -4000, 12000 }, { 47999, 3, 47999, 1 }, { 30000, 16000, 30000, 16000 }, { 100, 0, 100, 0 } };
    std::vector<std::shared_ptr<MemoryBlock>> images;
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.Start));
        // Starts at -1 so that a count which was never written can't pass for 0.
        int64_t sound = -1;
        const auto image = exportRange(*movie, c.Start, c.Duration, sound);
        ASSERT_TRUE(image);
        images.push_back(image);
        expected += "2 2 32000 " + std::to_string(c.Duration) + "\n";
        ASSERT_EQ(frames(*image), c.Duration);
        EXPECT_EQ(sound, c.Sound);
        // Mismatches are counted, so a wrong export gives one failure and not up to 32000 of them.
        int mismatches = 0;
        for (int64_t i = 0; i < c.Duration; ++i) {
            const int64_t source = c.FirstSource + i;
            for (int ch = 0; ch < 2; ++ch) {
                const int16_t want = source >= 0 && source < 48000 ? pattern(source, ch) : 0;
                mismatches += sample(*image, i, ch) != want;
            }
        }
        EXPECT_EQ(mismatches, 0) << "silence before the start and after the end, the file's samples between";
    }
    // The sample helpers skip the header; here an independent reader confirms channels, width,
    // rate and length. All images go to one run of Python.
    EXPECT_EQ(waveParameters(images), expected);

    // Whole ranges outside the sound are silence, not failures, and hold no sound of the file.
    for (const int32_t start : { -20000, -16000, 48000, 60000, 2000000000 }) {
        // The starts cover both edges: -16000 ends exactly where the sound begins, and 48000
        // begins exactly where it ends. The largest start plus 16000 still fits 32 bits.
        int64_t sound = -1;
        const auto image = exportRange(*movie, start, 16000, sound);
        ASSERT_TRUE(image) << start;
        EXPECT_EQ(sound, 0) << start;
        int loud = 0;
        for (int64_t i = 0; i < frames(*image); ++i)
            loud += sample(*image, i, 0) != 0 || sample(*image, i, 1) != 0;
        EXPECT_EQ(loud, 0) << start;
    }
}

TEST_F(SoundExportTest, WithoutASoundFormatTheFileKeepsItsRateAndChannels)
{
    const auto file = makePatternWave("mono.wav", 22050, 1, 22050);
    auto movie = SoundExport().OpenAsMovie(FolderItem(file));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->TimeScale(), 22050);
    // The rate 0 leaves the format unset. The image is then mono, so the sample calls below have
    // to pass 1 channel.
    const auto image = exportRange(*movie, 100, 5512, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(sample(*image, 0, 0, 1), pattern(100, 0));
    EXPECT_EQ(sample(*image, 5511, 0, 1), pattern(5611, 0));

    // The same file asked for in stereo at 32 kHz: both channels carry the one source channel.
    // The sound is counted in frames of the export.
    int64_t sound = -1;
    // Range and count use different units: 11025 in the file's scale of 22050 is half a second,
    // which is 16000 frames at 32 kHz.
    const auto stereo = exportRange(*movie, 0, 11025, sound);
    ASSERT_TRUE(stereo);
    EXPECT_EQ(sound, 16000);
    // 5513 source frames are left, about 8000.7 frames at 32 kHz, so the count may be off by
    // rounding.
    ASSERT_TRUE(exportRange(*movie, 22050 - 5513, 11025, sound));
    EXPECT_NEAR(static_cast<double>(sound), 8000, 2) << "the half that lies inside the sound";
    ASSERT_TRUE(exportRange(*movie, 22050, 11025, sound));
    EXPECT_EQ(sound, 0) << "from the end of the sound on";
    EXPECT_EQ(waveParameters({ image, stereo }), "1 2 22050 5512\n2 2 32000 16000\n");
    int differ = 0;
    for (int64_t i = 0; i < frames(*stereo); ++i)
        differ += sample(*stereo, i, 0) != sample(*stereo, i, 1);
    EXPECT_EQ(differ, 0);
}

TEST_F(SoundExportTest, SeeksToTheSampleInEveryUsualEncoding)
{
    // Silence with a 20 ms tone burst at a known time, in each encoding; an export that starts a
    // known time before the burst must show it that far into the image.
    struct Encoding {
        std::string Codec;
        std::string Extension;
        std::string Output(const std::string& stem) const
        {
            // The codec is part of the name because two encodings share the extension m4a: "alac"
            // with stem "marker300" gives "alac:marker300-alac.m4a", while "m4a@192k" gives
            // "m4a@192k:marker300-m4a.m4a". The bitrate stays out of the file name.
            return Codec + (Codec.empty() ? "" : ":") + stem + "-" + Codec.substr(0, Codec.find('@')) + "." + Extension;
        }
    };
    const std::vector<Encoding> encodings { { "", "wav" }, { "", "aiff" }, { "", "flac" }, { "mp3@192k", "mp3" },
        { "m4a@192k", "m4a" }, { "", "ogg" }, { "alac", "m4a" } };
    for (const double at : { 0.05, 3.0, 15.0 }) {
        std::vector<std::string> outputs;
        const std::string stem = "marker" + std::to_string(int(at * 100));
        for (const auto& e : encodings)
            outputs.push_back(e.Output(stem));
        makeAudio(outputs, { "--marker", std::to_string(at), "--seconds", at > 10 ? "20" : "5" });
        for (const auto& e : encodings) {
            const std::string name = e.Output(stem);
            SCOPED_TRACE(name);
            // Cuts off the codec prefix. Where there is no colon, npos + 1 wraps around to 0 and
            // the whole name is kept.
            auto movie = SoundExport().OpenAsMovie(FolderItem(path(name.substr(name.find(':') + 1))));
            ASSERT_TRUE(movie);
            ASSERT_EQ(movie->TimeScale(), 44100);
            for (const double before : { 0.01, 0.1, 0.3 }) {
                // With the burst at 0.05 s this is negative for the two longer leads. The export
                // then opens with silence, and the burst must still come at the same distance: 0.3
                // s before it means frame 9600.
                const double start = at - before;
                const auto image = exportRange(*movie, static_cast<int32_t>(std::lround(start * 44100)), 22050);
                ASSERT_TRUE(image);
                ASSERT_EQ(frames(*image), 16000);
                const int64_t expected = std::lround(before * 32000);
                // 32 frames are one millisecond at 32 kHz.
                EXPECT_NEAR(static_cast<double>(onset(*image)), static_cast<double>(expected), 32)
                    << "export from " << start << " s";
            }
        }
    }
}

TEST_F(SoundExportTest, ExportsFromOneOpenMovieHoldTheSamplesOfAFreshOpeningForEach)
{
    // One melody in each encoding, and at other rates and channel counts (the resampler converts
    // them all to 32 kHz stereo). Exports in any order from one open movie must give, byte for
    // byte, what each gives from a file opened for it alone: no decoder or resampler state may
    // carry over (the AAC decoder's noise substitution draws from a generator of its own).
    makeAudio({ "a.wav", "a.aiff", "a.flac", "mp3@128k:a.mp3", "m4a@128k:a.m4a", "a.ogg", "alac:a-alac.m4a" },
        { "--seconds", "8", "--seed", "81" });
    makeAudio({ "mono48.flac" }, { "--seconds", "8", "--seed", "82", "--rate", "48000", "--channels", "1" });
    makeAudio({ "mp3@64k:low22.mp3" }, { "--seconds", "8", "--seed", "83", "--rate", "22050" });
    for (const std::string name :
        { "a.wav", "a.aiff", "a.flac", "a.mp3", "a.m4a", "a.ogg", "a-alac.m4a", "mono48.flac", "low22.mp3" }) {
        SCOPED_TRACE(name);
        auto shared = SoundExport().OpenAsMovie(FolderItem(path(name)));
        ASSERT_TRUE(shared);
        const int32_t scale = shared->TimeScale();
        // Each export lasts half a second, so 3.25 starts inside the stretch just exported. The
        // others jump ahead, go back, return to the beginning and start before the sound, which
        // leaves the shared decoder in a different place each time.
        for (const double start : { 3.0, 3.25, 5.0, 0.0, 4.75, 3.5, -0.25 }) {
            auto fresh = SoundExport().OpenAsMovie(FolderItem(path(name)));
            ASSERT_TRUE(fresh);
            const auto expected = exportRange(*fresh, static_cast<int32_t>(start * scale), scale / 2);
            const auto image = exportRange(*shared, static_cast<int32_t>(start * scale), scale / 2);
            ASSERT_TRUE(expected && image);
            // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both binary images on a
            // failure.
            EXPECT_TRUE(image->ToString() == expected->ToString()) << "from " << start << " s";
        }
    }
}

TEST_F(SoundExportTest, FilesThatAreNoAudioAreNotOpened)
{
    makeAudio({ "good.wav" }, { "--seconds", "1" });
    WriteFile(path("text.mp3"), "This is no sound at all.\n");
    WriteFile(path("empty.m4a"), "");
    // Lists of other files: opening them would make a library entry read whatever they name.
    WriteFile(path("list.ffconcat"), "ffconcat version 1.0\nfile 'good.wav'\n");
    WriteFile(path("list.m3u8"), "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\ngood.wav\n#EXT-X-ENDLIST\n");
    // Shows that the file named in the lists can be opened, so their refusal below isn't due to a
    // missing target.
    ASSERT_TRUE(SoundExport().OpenAsMovie(FolderItem(path("good.wav"))));
    for (const char* name : { "text.mp3", "empty.m4a", "list.ffconcat", "list.m3u8", "missing.wav", "" })
        EXPECT_FALSE(SoundExport().OpenAsMovie(FolderItem(path(name)))) << name;
}

TEST_F(SoundExportTest, ADamagedStretchFailsTheExportWhileACutOffEndIsSilence)
{
    makeAudio({ "whole.flac", "whole.wav", "whole.mp3" }, { "--seconds", "8", "--seed", "3" });
    const std::string flac = ReadFile(path("whole.flac"));
    std::string damaged = flac;
    // A fixed start makes the damage the same on each run; the arithmetic wraps at 32 bits. The
    // top byte is used because the low bits of such a generator repeat after a short period.
    uint32_t noise = 12345;
    // Only the middle third is overwritten, so the header survives and the file still opens. Of 8
    // seconds that is very roughly 2.7 to 5.3: the export from 0.5 s lies before it, the one from
    // 4 s inside.
    for (size_t i = damaged.size() / 3; i < damaged.size() * 2 / 3; ++i) {
        noise = noise * 1103515245u + 12345u;
        damaged[i] = static_cast<char>(noise >> 24);
    }
    WriteFile(path("damaged.flac"), damaged);
    auto movie = SoundExport().OpenAsMovie(FolderItem(path("damaged.flac")));
    ASSERT_TRUE(movie);
    EXPECT_TRUE(exportRange(*movie, 22050, 22050)) << "the sound before the damage";
    EXPECT_FALSE(exportRange(*movie, 44100 * 4, 22050)) << "the damaged middle";

    // Files cut off halfway, as an interrupted copy leaves them: in the middle of the first frame
    // from 4 s on, found by ffprobe (a compressed file's bytes do not follow its time).
    for (const char* name : { "whole.flac", "whole.wav", "whole.mp3" }) {
        SCOPED_TRACE(name);
        const auto probe = RunPythonCode("import subprocess, sys\n"
                                         "out = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'a:0',\n"
                                         "    '-show_entries', 'packet=pts_time,pos,size', '-of', 'json', sys.argv[1]],\n"
                                         "    check=True, capture_output=True).stdout\n"
                                         "import json\n"
                                         "p = next(p for p in json.loads(out)['packets'] if float(p['pts_time']) >= 4.0)\n"
                                         "print(int(p['pos']) + int(p['size']) // 2 + 1)\n",
            { path(name) });
        ASSERT_EQ(probe.ExitCode, 0) << probe.Stderr;
        const std::string bytes = ReadFile(path(name));
        // For a packet of 400 bytes at position 1000 the script prints 1201, so the copy ends just
        // past the middle of that packet. The conversion stops at the newline that print adds.
        WriteFile(path(std::string("cut-") + name), bytes.substr(0, std::stoul(probe.Stdout)));
        auto cut = SoundExport().OpenAsMovie(FolderItem(path(std::string("cut-") + name)));
        ASSERT_TRUE(cut);
        int64_t sound = -1;
        // One second from 3.5 s on, with the cut near 4 s: sound should end near frame 16000 of
        // 32000. The bounds below allow a quarter of a second either way, because the cut falls on
        // a packet and not on an exact time.
        const auto across = exportRange(*cut, 44100 * 3 + 22050, 44100, sound);
        ASSERT_TRUE(across) << "the end of the sound lies in this range";
        EXPECT_EQ(frames(*across), 32000);
        int64_t last = -1;
        for (int64_t i = 0; i < frames(*across); ++i)
            if (sample(*across, i, 0) != 0)
                last = i;
        EXPECT_GT(last, 8000) << "the sound up to the cut";
        EXPECT_LT(last, 24000) << "silence after it";
        // `last` is an index and `sound` a count, so even a sound that ends on a nonzero sample
        // has a count one higher.
        EXPECT_GT(sound, last) << "the sound that was decoded";
        EXPECT_LT(sound, 24000);
        const auto after = exportRange(*cut, 44100 * 6, 22050, sound);
        ASSERT_TRUE(after);
        EXPECT_EQ(frames(*after), 16000);
        EXPECT_EQ(sound, 0) << "past the cut";
    }
}

TEST_F(SoundExportTest, TheExporterExportsOnlyWhileOpenAndOnlyFormatsItCanWrite)
{
    // The first character goes into the highest byte: 'N' is 0x4E.
    EXPECT_EQ(OSTypeFromString("NONE"), 0x4E4F4E45u);
    EXPECT_EQ(OSTypeFromString("soun"), 0x736F756Eu);
    EXPECT_EQ(OSTypeFromString("raw"), 0x72617720u) << "short codes end in blanks";

    const auto file = makePatternWave("pattern.wav", 32000, 2, 32000);
    auto movie = SoundExport().OpenAsMovie(FolderItem(file));
    ASSERT_TRUE(movie);

    auto exporter = SoundExport().NewExporter();
    EXPECT_EQ(exporter->SoundFrames(), 0) << "before any export";
    EXPECT_FALSE(exporter->ExportToMemory(*movie, 0, 100)) << "not opened";
    EXPECT_FALSE(exporter->OpenExporter("AIFF", "soun"));
    EXPECT_FALSE(exporter->OpenExporter("WAVE", "vide"));
    // The two refused openings must leave the exporter as closed as it was.
    EXPECT_FALSE(exporter->ExportToMemory(*movie, 0, 100));
    EXPECT_EQ(exporter->ExportToString(*movie, 0, 100), "");
    ASSERT_TRUE(exporter->OpenExporter("WAVE", "soun"));

    const uint32_t none = OSTypeFromString("NONE");
    // Each call has one wrong argument, so a refusal can be traced to it: the sample size, the
    // compression, the rate, then too few and too many channels.
    EXPECT_FALSE(exporter->SetSoundFormat(24, k32kHz, none, 2));
    EXPECT_FALSE(exporter->SetSoundFormat(16, k32kHz, OSTypeFromString("twos"), 2));
    EXPECT_FALSE(exporter->SetSoundFormat(16, 0, none, 2));
    EXPECT_FALSE(exporter->SetSoundFormat(16, k32kHz, none, 0));
    EXPECT_FALSE(exporter->SetSoundFormat(16, k32kHz, none, 9));
    const auto unchanged = exporter->ExportToMemory(*movie, 0, 320);
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(frames(*unchanged), 320) << "a refused format leaves the file's own";
    EXPECT_EQ(exporter->SoundFrames(), 320);

    ASSERT_TRUE(exporter->SetSoundFormat(8, 0x3E800000, none, 1)); // 16,000 Hz mono, 8 bits
    // At the file's 32000 per second this is 0.1 s before the sound and 0.1 s of it. At 16 kHz,
    // mono and one byte a sample, that makes 3200 bytes, of which the first 1600 are silence.
    const std::string image = exporter->ExportToString(*movie, -3200, 6400);
    ASSERT_EQ(image.size(), 44u + 3200u);
    EXPECT_EQ(static_cast<uint8_t>(image[44]), 0x80) << "8-bit silence is the middle value";

    // A range too long to hold in memory is refused rather than allocated.
    ASSERT_TRUE(exporter->SetSoundFormat(16, k32kHz, none, 2));
    // At 4 bytes a frame this would be 8,000,000,000 bytes, more than the 32-bit sizes of a WAVE
    // header can state.
    EXPECT_FALSE(exporter->ExportToMemory(*movie, 0, 2000000000));
    EXPECT_EQ(exporter->SoundFrames(), 0) << "after an export that answered none";

    exporter->Close();
    EXPECT_FALSE(exporter->ExportToMemory(*movie, 0, 100)) << "closed";
}

TEST_F(SoundExportTest, WithoutAnInstalledBackendNoFileOpensAndTheExporterDoesNotOpen)
{
    const auto file = makePatternWave("pattern.wav", 32000, 2, 3200);
    // SetSoundExport hands back the backend it replaces; keeping it here allows it to be installed
    // again below.
    const auto ffmpeg = SetSoundExport(nullptr);
    ASSERT_TRUE(ffmpeg) << "the backend the fixture installed";
    EXPECT_FALSE(SoundExport().OpenAsMovie(FolderItem(file))) << "a program that installed no decoder";
    auto exporter = SoundExport().NewExporter();
    // Without a backend there is still an exporter object, so callers meet the refusal at
    // OpenExporter and not as a null pointer.
    ASSERT_TRUE(exporter);
    EXPECT_FALSE(exporter->OpenExporter("WAVE", "soun"));
    EXPECT_FALSE(SetSoundExport(ffmpeg)) << "none was installed";
    // The same file opens again, so the refusal above came from the absent backend and not from
    // the file.
    EXPECT_TRUE(SoundExport().OpenAsMovie(FolderItem(file)));
}
