// The duplicate-track finder against real audio files made by sox, ffmpeg and Python's wave module:
// play-time buckets, the grouping, the file gates, the byte blocks, the spectral fingerprint and
// what an unreadable file does to a search.

#include "tests/itunes/FinderFixture.h"
#include "tests/support/CountingSoundExport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"

#include "platform/Exceptions.h"
#include "platform/Thread.h"
#include "platform/sound/FFmpegSoundExport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>

using namespace corvane::test;

namespace {

/// Slices made to order, in place of the decoder: for each file, the nine slices of a track of
/// 10,000 ms (starts 3.0 s to 5.0 s in quarter seconds, a time scale of 32,000). Every slice holds
/// 16,384 samples, so that each tone below falls on one bin of the transform and a band's sum is
/// the tone's strength times 8,192 (and a little rounding noise).
class MadeSlices : public platform::SoundExportBackend {
public:
    /// Per band, its tone's strength in each slice.
    using Strengths = std::array<std::array<double, 25>, 9>;

    void Add(const std::string& path, const Strengths& strengths)
    {
        for (size_t k = 0; k < 9; ++k)
            mSlices[path][k] = image(strengths[k]);
    }

    std::unique_ptr<platform::SoundMovie> OpenAsMovie(const platform::FolderItem& file) override
    {
        return std::make_unique<Movie>(file.NativePath());
    }
    std::unique_ptr<platform::SoundExporter> NewExporter() override { return std::make_unique<Exporter>(*this); }

private:
    struct Movie : platform::SoundMovie {
        explicit Movie(std::string path)
            : Path(std::move(path))
        {
        }
        int32_t TimeScale() const override { return 32000; }
        std::string Path;
    };
    struct Exporter : platform::SoundExporter {
        explicit Exporter(MadeSlices& made)
            : Made(made)
        {
        }
        bool OpenExporter(std::string_view, std::string_view) override { return true; }
        bool SetSoundFormat(int32_t, uint32_t, uint32_t, int32_t) override { return true; }
        std::shared_ptr<platform::MemoryBlock> ExportToMemory(
            platform::SoundMovie& movie, int32_t start, int32_t) override
        {
            const auto& slices = Made.mSlices.at(static_cast<Movie&>(movie).Path);
            return slices.at(static_cast<size_t>((start - 96000) / 8000));
        }
        int64_t SoundFrames() const override { return 16385; }
        void Close() override { }
        MadeSlices& Made;
    };

    /// Stereo, 16 bits, 32 kHz: one tone per band in the middle of its bins, with phases spread so
    /// that the tones never add up past the 16-bit range. The frame after the 16,384th is there to
    /// be dropped, as the WAVE reader drops the frame that ends its input.
    static std::shared_ptr<platform::MemoryBlock> image(const std::array<double, 25>& strengths)
    {
        constexpr int kFrames = 16385;
        constexpr double kEdges[] = { 100, 200, 300, 400, 510, 630, 770, 920, 1080, 1270, 1480, 1720, 2000, 2320, 2700,
            3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500, 20000 };
        const double v = 16383.0 / 2 / 20000;
        auto block = std::make_shared<platform::MemoryBlock>(44 + kFrames * 4);
        block->SetStringValue(0, "RIFF");
        block->SetUInt32Value(4, 36 + kFrames * 4);
        block->SetStringValue(8, "WAVEfmt ");
        block->SetUInt32Value(16, 16);
        block->SetUInt16Value(20, 1);
        block->SetUInt16Value(22, 2);
        block->SetUInt32Value(24, 32000);
        block->SetUInt32Value(28, 128000);
        block->SetUInt16Value(32, 4);
        block->SetUInt16Value(34, 16);
        block->SetStringValue(36, "data");
        block->SetUInt32Value(40, kFrames * 4);
        std::vector<double> wave(kFrames, 0.0);
        double low = 0;
        for (size_t b = 0; b < 25; ++b) {
            const double high = std::ceil(v * kEdges[b]);
            const double bin = std::floor((low + high - 1) / 2);
            low = high;
            for (int t = 0; t < kFrames; ++t)
                wave[t] += strengths[b] * std::cos(2 * M_PI * bin * t / 16384 + M_PI * b * b / 25);
        }
        for (int t = 0; t < kFrames; ++t) {
            const auto sample = static_cast<int16_t>(std::lround(wave[t]));
            block->SetInt16Value(44 + t * 4, sample);
            block->SetInt16Value(46 + t * 4, sample);
        }
        return block;
    }

    std::map<std::string, std::array<std::shared_ptr<platform::MemoryBlock>, 9>> mSlices;
};

/// Tone strengths whose fingerprint has the bits 0 in rows 0 to 6 and 1 in row 7 in every band,
/// except `flipped` cells of rows 0, 2, 4 and 6 (at most four per band, from band 0 on), which
/// are 1. A band's sum falls by one step more from each slice to the next (its changes are 0, -1,
/// ..., -7 steps), so no change is below the next one; raising the change into slice k + 1 by two
/// steps makes bit (k, band) 1 and leaves the bits beside it as they were. `last`: the last
/// slice's strength in steps, which is row 8.
MadeSlices::Strengths strengths(int flipped, double last)
{
    constexpr double kStep = 20;
    MadeSlices::Strengths out {};
    for (size_t b = 0; b < 25; ++b) {
        std::array<double, 8> change { 0, -1, -2, -3, -4, -5, -6, -7 };
        for (size_t k = 0; k <= 6 && flipped > 0; k += 2, --flipped)
            change[k + 1] += 2;
        double sum = last;
        out[8][b] = sum * kStep;
        for (size_t k = 8; k-- > 0;) {
            sum += change[k];
            out[k][b] = sum * kStep;
        }
    }
    return out;
}

class iTunesDuplicatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        iTunesProgram::Install(mLog);
        platform::InstallFFmpegSoundExport();
        // The fingerprint cache lives for the whole process: every test names its tracks anew.
        static int run = 0;
        mPrefix = "T" + std::to_string(++run) + "-";
    }

    void TearDown() override
    {
        platform::SetSoundExport(nullptr);
        iTunesProgram::Install(nullptr);
    }

    std::string file(const std::string& name) const { return mFolder + "/" + name; }
    std::string id(const std::string& name) const { return mPrefix + name; }

    /// The names of the tracks of each group, in order.
    static std::vector<std::vector<std::string>> names(const std::vector<std::shared_ptr<iTunesTrackList>>& groups)
    {
        std::vector<std::vector<std::string>> out;
        for (const auto& group : groups) {
            out.emplace_back();
            for (const auto& track : group->Tracks)
                out.back().push_back(track->Name);
        }
        return out;
    }

    size_t logged(const std::string& start) const
    {
        return static_cast<size_t>(std::count_if(mLog->Lines.begin(), mLog->Lines.end(),
            [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
    }

    /// A: a 12-second melody as WAVE; B: the same file with the two seconds before its middle
    /// taken from another melody, so that the byte blocks at a quarter, half and three quarters of
    /// the two files agree while their fingerprints do not; C and D: B as MP3 and as AAC. All made
    /// by Python's wave module from sox's sound, so A and B have the same size. Made once for the
    /// suite; each test names the tracks anew.
    void makeFourTracks()
    {
        if (!sFourTracks) {
            auto dir = std::make_unique<QTemporaryDir>();
            ASSERT_TRUE(dir->isValid());
            const std::string folder = dir->path().toStdString();
            const auto at = [&](const char* name) { return folder + "/" + name; };
            ASSERT_TRUE(MakeAudio({ at("a0.wav") }, { "--seconds", "12", "--seed", "11" }));
            ASSERT_TRUE(MakeAudio({ at("other.wav") }, { "--seconds", "12", "--seed", "12" }));
            const auto r = RunPythonCode("import sys, wave\n"
                                         "def frames(name):\n"
                                         "    w = wave.open(name, 'rb'); p = w.getparams(); f = w.readframes(p.nframes); w.close()\n"
                                         "    return p, f\n"
                                         "def write(name, p, f):\n"
                                         "    w = wave.open(name, 'wb'); w.setparams(p); w.writeframes(f); w.close()\n"
                                         "p, a = frames(sys.argv[1]); _, other = frames(sys.argv[2])\n"
                                         "width = p.nchannels * p.sampwidth\n"
                                         "s, e = int(3.9 * p.framerate) * width, int(5.99 * p.framerate) * width\n"
                                         "write(sys.argv[3], p, a)\n"
                                         "write(sys.argv[4], p, a[:s] + other[s:e] + a[e:])\n",
                { at("a0.wav"), at("other.wav"), at("A.wav"), at("B.wav") });
            ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
            // C and D are encoded from B's own sound.
            const auto encode = RunPythonCode("import subprocess, sys\n"
                                              "subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-i', sys.argv[1],\n"
                                              "    '-c:a', 'libmp3lame', '-b:a', '160k', sys.argv[2], '-c:a', 'aac', '-b:a', '128k',\n"
                                              "    sys.argv[3]], check=True)\n",
                { at("B.wav"), at("C.mp3"), at("D.m4a") });
            ASSERT_EQ(encode.ExitCode, 0) << encode.Stderr;
            sFourTracks = std::move(dir);
        }
        const std::string folder = sFourTracks->path().toStdString();
        mFourFolder = folder;
        mA = { "A", id("A"), folder + "/A.wav", "WAV audio file", 12000, 1411 };
        mB = { "B", id("B"), folder + "/B.wav", "WAV audio file", 12000, 1411 };
        mC = { "C", id("C"), folder + "/C.mp3", "MPEG audio file", 12000, 160 };
        mD = { "D", id("D"), folder + "/D.m4a", "AAC audio file", 12000, 128 };
    }

    /// A 16-bit stereo WAVE file written by Python's wave module: `frames` frames of noise drawn
    /// from `seed`, or of digital silence for seed 0.
    void writeWave(const std::string& name, int rate, int frames, int seed)
    {
        const auto r = RunPythonCode(
            "import random, struct, sys, wave\n"
            "rate, n, seed = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])\n"
            "rng = random.Random(seed)\n"
            "data = bytes(4 * n) if seed == 0 else b''.join(\n"
            "    struct.pack('<hh', rng.randint(-9000, 9000), rng.randint(-9000, 9000)) for _ in range(n))\n"
            "w = wave.open(sys.argv[1], 'wb')\n"
            "w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate); w.writeframes(data); w.close()\n",
            { file(name), std::to_string(rate), std::to_string(frames), std::to_string(seed) });
        ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    }

    static void TearDownTestSuite() { sFourTracks.reset(); }

    static inline std::unique_ptr<QTemporaryDir> sFourTracks;
    std::string mFourFolder;
    QTemporaryDir mDir;
    std::string mFolder = mDir.path().toStdString();
    std::shared_ptr<RecordingProgram> mLog = std::make_shared<RecordingProgram>();
    std::string mPrefix;
    TrackSpec mA, mB, mC, mD;
};

} // namespace

TEST_F(iTunesDuplicatesTest, TracksAreBucketedByWholeSecondsOfPlayTime)
{
    auto library = MakeLibrary(mFolder, {});
    std::vector<std::shared_ptr<iTunesTrack>> tracks;
    for (const auto& [name, millis] : std::vector<std::pair<std::string, int32_t>> { { "a", 180001 }, { "b", 179999 },
             { "c", 180400 }, { "d", 181999 }, { "e", 180999 }, { "f", 179000 }, { "g", 200000 } })
        tracks.push_back(MakeTrack({ name, id(name), file(name + ".mp3"), "MPEG audio file", millis }));
    EXPECT_EQ(names(library->FindSimilarTracksBasedOnTime(tracks)),
        (std::vector<std::vector<std::string>> { { "a", "c", "e" }, { "b", "f" } }))
        << "buckets of two or more, in the order of their first tracks";

    // No two tracks in one second: nothing is compared, so no file is touched and nothing logged.
    CountingSoundExport exports;
    auto apart = MakeLibrary(mFolder, { { "x", id("x"), file("x.mp3"), "MPEG audio file", 180000 },
                                          { "y", id("y"), file("y.m4a"), "AAC audio file", 181000 },
                                          { "z", id("z"), file("z.mp3"), "MPEG audio file", 179999 } });
    EXPECT_TRUE(apart->DuplicateTracks().empty());
    EXPECT_TRUE(MakeLibrary(mFolder, {})->DuplicateTracks().empty());
    EXPECT_EQ(exports.Count.OpenAsMovie, 0);
    EXPECT_TRUE(mLog->Lines.empty());
}

TEST_F(iTunesDuplicatesTest, ATrackJoinsTheGroupOfTheFirstTrackThatItMatches)
{
    makeFourTracks();
    {
        auto library = MakeLibrary(mFolder, { mA, mB, mC });
        EXPECT_EQ(names(library->DuplicateTracks()), (std::vector<std::vector<std::string>> { { "A", "B" } }))
            << "C matches B, which is grouped already: C stands alone and so in no group";
        ASSERT_GE(mLog->Lines.size(), 4u);
        const std::string size = std::to_string(std::filesystem::file_size(mFourFolder + "/A.wav"));
        EXPECT_EQ(mLog->Lines[0], "Checking For Duplicates Same Kind and Bit Rate " + size + " " + size + " " + id("A")
                + " " + id("B") + " | A | B");
        EXPECT_EQ(mLog->Lines[1], "Match");
        EXPECT_EQ(mLog->Lines[2], "Checking For Duplicates 12000 12000 " + id("A") + " " + id("C") + " | A | C");
        EXPECT_EQ(mLog->Lines[3].substr(0, 2), "X ") << "A's middle is not B's";
        EXPECT_EQ(mLog->Lines.back().substr(0, 6), "Match ") << "B against C";
    }
    auto library = MakeLibrary(mFolder, { mA, mB, mC, mD });
    EXPECT_EQ(names(library->DuplicateTracks()), (std::vector<std::vector<std::string>> { { "A", "B" }, { "C", "D" } }))
        << "C and D both match B and form a group without it";
}

TEST_F(iTunesDuplicatesTest, FileGatesAndByteBlocks)
{
    ASSERT_TRUE(MakeAudio({ file("song.m4a") }, { "--seconds", "6", "--seed", "4" }));
    // Two files of different lengths whose blocks at three quarters, half and one quarter of their
    // own length agree: 8,000 and 16,000 bytes.
    std::string shortFile(8000, 's');
    std::string longFile(16000, 'l');
    for (int i = 1; i <= 3; ++i) {
        const std::string block(2000, static_cast<char>('0' + i));
        shortFile.replace(8000 - 2000 * i, 2000, block);
        longFile.replace(16000 - 4000 * i, 2000, block);
    }
    WriteFile(file("p1.m4a"), shortFile);
    WriteFile(file("p2.m4a"), longFile);
    std::string halfChanged = shortFile;
    halfChanged[4000] = 'x';
    WriteFile(file("same1.mp3"), shortFile);
    WriteFile(file("same2.mp3"), halfChanged);
    WriteFile(file("empty1.mp3"), "");
    WriteFile(file("empty2.mp3"), "");
    std::filesystem::create_directory(file("folder.mp3"));

    auto library = MakeLibrary(mFolder, {});
    CountingSoundExport exports;
    struct Case {
        const char* Name;
        TrackSpec A;
        TrackSpec B;
        bool Expected;
        std::vector<std::string> Log;
    };
    const std::string protectedKind = "Protected AAC audio file";
    const std::vector<Case> cases {
        { "a missing file", { "a", id("a"), file("missing.m4a") }, { "b", id("b"), file("song.m4a") }, false, {} },
        { "no file at all", { "a", id("a"), file("song.m4a") }, { "b", id("b"), "" }, false, {} },
        { "one protected", { "a", id("a"), file("song.m4a"), protectedKind }, { "b", id("b"), file("song.m4a"), "AAC audio file" },
            false, {} },
        { "two protected of different sizes", { "p1", id("p1"), file("p1.m4a"), protectedKind, 0, 256 },
            { "p2", id("p2"), file("p2.m4a"), protectedKind, 0, 128 }, true,
            { "Checking For Duplicates Protected 8000 16000 " + id("p1") + " " + id("p2") + " | p1 | p2", "Match" } },
        { "same kind, bit rate and size, one byte apart at half the length", { "s1", id("s1"), file("same1.mp3") },
            { "s2", id("s2"), file("same2.mp3") }, false,
            { "Checking For Duplicates Same Kind and Bit Rate 8000 8000 " + id("s1") + " " + id("s2") + " | s1 | s2",
                "X" } },
        { "two empty files", { "e1", id("e1"), file("empty1.mp3") }, { "e2", id("e2"), file("empty2.mp3") }, true,
            { "Checking For Duplicates Same Kind and Bit Rate 0 0 " + id("e1") + " " + id("e2") + " | e1 | e2",
                "Match" } },
        // Names come from the library; written as they are they would forge lines of the log.
        { "names with line breaks", { "e1\nMatch", id("e1"), file("empty1.mp3") },
            { "e2\r\n2011-06-10 14:23:05 X", id("e2"), file("empty2.mp3") }, true,
            { "Checking For Duplicates Same Kind and Bit Rate 0 0 " + id("e1") + " " + id("e2")
                    + " | e1\\nMatch | e2\\r\\n2011-06-10 14:23:05 X",
                "Match" } },
        { "a file that cannot be opened", { "d", id("d"), file("folder.mp3"), "MPEG audio file", 0, 128, 8000 },
            { "s1", id("s1"), file("same1.mp3") }, false,
            { "Checking For Duplicates Same Kind and Bit Rate X Cannot Read " + id("d") + " | d" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        mLog->Lines.clear();
        auto a = MakeTrack(c.A);
        auto b = MakeTrack(c.B);
        EXPECT_EQ(library->FolderItemsExact(*a, *b), c.Expected);
        EXPECT_EQ(mLog->Lines, c.Log);
    }
    EXPECT_EQ(exports.Count.OpenAsMovie, 0) << "none of these needed a fingerprint";
}

TEST_F(iTunesDuplicatesTest, AFileThatIsNoSoundMatchesNothingAndTheSearchGoesOn)
{
    ASSERT_TRUE(MakeAudio({ file("g1.wav"), "mp3@128k:" + file("g2.mp3") }, { "--seconds", "12", "--seed", "21" }));
    WriteFile(file("n1.mp3"), "not a sound\n");
    WriteFile(file("n2.m4a"), "not a sound either\n");
    std::filesystem::create_directory(file("folder.m4a"));
    const std::vector<TrackSpec> tracks { { "n1", id("n1"), file("n1.mp3"), "MPEG audio file", 12000 },
        { "g1", id("g1"), file("g1.wav"), "WAV audio file", 12000, 1411 },
        { "n2", id("n2"), file("n2.m4a"), "AAC audio file", 12000 },
        { "f", id("f"), file("folder.m4a"), "Apple Lossless audio file", 12000 },
        { "g2", id("g2"), file("g2.mp3"), "MPEG audio file", 12000 } };
    auto library = MakeLibrary(mFolder, tracks);

    CountingSoundExport exports;
    EXPECT_EQ(names(library->DuplicateTracks()), (std::vector<std::vector<std::string>> { { "g1", "g2" } }))
        << "two unreadable files never match each other";
    EXPECT_GE(logged("X Cannot Read " + id("n1")), 1u);
    EXPECT_GE(logged("X Cannot Read " + id("n2")), 1u);
    EXPECT_GE(logged("X Cannot Read " + id("f")), 1u);
    EXPECT_EQ(logged("Match "), 1u);
    EXPECT_EQ(exports.Count.ExportToMemory, 18) << "nine slices for each of the two readable tracks";

    // A second search uses the kept fingerprints; the unreadable files are tried again.
    const int opened = exports.Count.OpenAsMovie;
    EXPECT_EQ(names(library->DuplicateTracks()), (std::vector<std::vector<std::string>> { { "g1", "g2" } }));
    EXPECT_EQ(exports.Count.ExportToMemory, 18);
    EXPECT_GT(exports.Count.OpenAsMovie, opened);
    for (const auto& path : std::vector<std::string>(exports.Opened.begin() + opened, exports.Opened.end()))
        EXPECT_TRUE(path == file("n1.mp3") || path == file("n2.m4a") || path == file("folder.m4a")) << path;
}

TEST_F(iTunesDuplicatesTest, SilenceIsASoundLikeAnyOther)
{
    // One sound as WAVE, FLAC and MP3: a short tone at 1 s, then silence, so that all nine slices
    // around the middle of its twelve seconds are digital silence.
    ASSERT_TRUE(MakeAudio({ file("quiet.wav"), file("quiet.flac"), "mp3@128k:" + file("quiet.mp3") },
        { "--seconds", "12", "--marker", "1.0" }));
    auto library = MakeLibrary(mFolder,
        { { "wav", id("wav"), file("quiet.wav"), "WAV audio file", 12000, 1411 },
            { "flac", id("flac"), file("quiet.flac"), "FLAC audio file", 12000, 900 },
            { "mp3", id("mp3"), file("quiet.mp3"), "MPEG audio file", 12000, 128 } });
    CountingSoundExport exports;
    EXPECT_EQ(names(library->DuplicateTracks()), (std::vector<std::vector<std::string>> { { "wav", "flac", "mp3" } }));
    EXPECT_EQ(logged("X Cannot Read"), 0u);
    EXPECT_EQ(logged("Match 1"), 2u);
    EXPECT_EQ(exports.Count.ExportToMemory, 27) << "each fingerprint made once and kept";

    const auto print = library->LoadSongAndSumFrequencyBands(*library->Tracks()[0]);
    ASSERT_TRUE(print);
    for (const auto& row : *print)
        EXPECT_EQ(std::count(row.begin(), row.end(), 0.0), 25) << "no band changes, and the last slice sums to 0";
}

TEST_F(iTunesDuplicatesTest, TracksWithoutAPersistentIDDoNotShareAFingerprint)
{
    // Two different sounds of other kinds, neither with a persistent ID.
    ASSERT_TRUE(MakeAudio({ file("first.wav") }, { "--seconds", "12", "--seed", "61" }));
    ASSERT_TRUE(MakeAudio({ "mp3@128k:" + file("second.mp3") }, { "--seconds", "12", "--seed", "62" }));
    auto library = MakeLibrary(mFolder,
        { { "first", "", file("first.wav"), "WAV audio file", 12000, 1411 },
            { "second", "", file("second.mp3"), "MPEG audio file", 12000, 128 } });
    CountingSoundExport exports;
    EXPECT_TRUE(library->DuplicateTracks().empty());
    ASSERT_EQ(mLog->Lines.size(), 2u);
    EXPECT_EQ(mLog->Lines[1].substr(0, 2), "X ");
    EXPECT_EQ(exports.Count.ExportToMemory, 18) << "each track fingerprinted for itself";

    // Not kept either: a second search makes both again.
    EXPECT_TRUE(library->DuplicateTracks().empty());
    EXPECT_EQ(exports.Count.ExportToMemory, 36);
}

TEST_F(iTunesDuplicatesTest, TheFingerprintIsTheBitsOfTheBandChangesBetweenNineSlices)
{
    ASSERT_TRUE(MakeAudio({ file("ten.flac") }, { "--seconds", "10", "--seed", "31" }));
    auto library = MakeLibrary(mFolder, {});
    auto track = MakeTrack({ "ten", id("ten"), file("ten.flac"), "FLAC", 10000 });
    CountingSoundExport exports;
    const auto print = library->LoadSongAndSumFrequencyBands(*track);
    ASSERT_TRUE(print);
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (int k = 0; k <= 8; ++k)
        expected.emplace_back(static_cast<int32_t>((3.0 + 0.25 * k) * 44100), 22050);
    EXPECT_EQ(exports.Exports, expected) << "slices from 3.0 s to 5.0 s in quarter seconds";

    // The same arithmetic in Python over the very slices: its own FFT (moduli only), the bin-to-band
    // rule, the changes and the bits.
    std::vector<std::string> slices;
    for (int k = 0; k <= 8; ++k) {
        slices.push_back(file("slice" + std::to_string(k) + ".wav"));
        const auto slice = library->ReturnStandardSoundData2(*track, 3.0 + 0.25 * k);
        ASSERT_TRUE(slice);
        WriteFile(slices.back(), slice->ToString());
    }
    const auto r = RunPythonCode(
        "import cmath, math, struct, sys, wave\n"
        "EDGES = [100, 200, 300, 400, 510, 630, 770, 920, 1080, 1270, 1480, 1720, 2000, 2320, 2700, 3150,\n"
        "         3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500, 20000]\n"
        "def fft(x):\n"
        "    n = len(x)\n"
        "    if n == 1: return x\n"
        "    even, odd = fft(x[0::2]), fft(x[1::2])\n"
        "    t = [cmath.exp(-2j * math.pi * k / n) * odd[k] for k in range(n // 2)]\n"
        "    return [even[k] + t[k] for k in range(n // 2)] + [even[k] - t[k] for k in range(n // 2)]\n"
        "rows = []\n"
        "for name in sys.argv[1:]:\n"
        "    w = wave.open(name, 'rb'); data = w.readframes(w.getnframes()); w.close()\n"
        "    left = [struct.unpack_from('<h', data, i)[0] for i in range(0, len(data), 4)]\n"
        "    left = left[:-1]  # the reader drops the frame that ends the input\n"
        "    n = 2\n"
        "    while n < len(left): n *= 2\n"
        "    spectrum = fft([complex(v) for v in left] + [0j] * (n - len(left)))\n"
        "    last = n - 1; v = last / 2 / 20000\n"
        "    sums = [0.0] * 25; band = 0; j = 0\n"
        "    while j <= last / 2:\n"
        "        while band < 24 and not j < v * EDGES[band]: band += 1\n"
        "        sums[band] += abs(spectrum[j]); j += 1\n"
        "    rows.append(sums)\n"
        "for k in range(8):\n"
        "    rows[k] = [rows[k][b] - rows[k + 1][b] for b in range(25)]\n"
        "for k in range(8):\n"
        "    rows[k] = [1.0 if rows[k][b] < rows[k + 1][b] else 0.0 for b in range(25)]\n"
        "for row in rows: print(' '.join(repr(x) for x in row))\n",
        slices);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    std::vector<std::vector<double>> rows;
    size_t at = 0;
    while (at < r.Stdout.size()) {
        const size_t end = r.Stdout.find('\n', at);
        rows.emplace_back();
        const std::string line = r.Stdout.substr(at, end - at);
        size_t p = 0;
        while (p < line.size()) {
            const size_t q = std::min(line.find(' ', p), line.size());
            rows.back().push_back(std::stod(line.substr(p, q - p)));
            p = q + 1;
        }
        at = end + 1;
    }
    ASSERT_EQ(rows.size(), 9u);
    int ones = 0;
    for (size_t k = 0; k <= 7; ++k) {
        for (size_t b = 0; b < 25; ++b) {
            EXPECT_EQ((*print)[k][b], rows[k][b]) << "bit " << k << ", " << b;
            ones += (*print)[k][b] == 1.0;
        }
    }
    EXPECT_GT(ones, 40) << "a melody changes from slice to slice";
    EXPECT_LT(ones, 160);
    for (size_t b = 0; b < 25; ++b)
        EXPECT_NEAR((*print)[8][b], rows[8][b], 1e-9 * std::max(1.0, rows[8][b])) << "the last slice's sum " << b;

    // A slice that cannot be exported fails the fingerprint instead of passing as silence.
    exports.FailExport = true;
    EXPECT_THROW(library->LoadSongAndSumFrequencyBands(*track), platform::RuntimeException);
}

TEST_F(iTunesDuplicatesTest, TwoSearchesOnCooperativeThreadsShareTheFingerprints)
{
    makeFourTracks();
    auto first = MakeLibrary(mFolder, { mA, mB, mC, mD });
    auto second = MakeLibrary(mFolder, { mD, mC, mB, mA });
    CountingSoundExport exports;
    std::vector<std::string> events;
    std::vector<std::string> one, two;
    platform::Thread a, b;
    a.OnRun = [&](platform::Thread&) {
        events.push_back("a starts");
        one = names(first->DuplicateTracks()).at(1);
        events.push_back("a ends");
    };
    b.OnRun = [&](platform::Thread&) {
        events.push_back("b starts");
        two = names(second->DuplicateTracks()).at(0);
        events.push_back("b ends");
    };
    a.Run();
    b.Run();
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return a.State() == platform::Thread::States::NotRunning && b.State() == platform::Thread::States::NotRunning; },
        120000));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1], "b starts") << "the searches ran side by side";
    EXPECT_EQ(one, (std::vector<std::string> { "C", "D" }));
    EXPECT_EQ(two, (std::vector<std::string> { "D", "C", "B" }));
    // Each of the four fingerprints is made once, or twice when both searches reached the track
    // before either had stored it; never more.
    EXPECT_GE(exports.Count.ExportToMemory, 36);
    EXPECT_LE(exports.Count.ExportToMemory, 72);
}

TEST_F(iTunesDuplicatesTest, AMatchNeedsMoreThanFourFifthsOfTheBitsOfRowsZeroToSeven)
{
    struct Case {
        const char* Name;
        int Flipped;
        double Last;
        const char* Verdict;
    };
    // Were row 8 compared too, the first pair would agree in 185 of 225 cells and match, the second
    // in 161 of 225 and not.
    const std::vector<Case> cases { { "160 of 200 cells equal, the last row equal", 40, 30, "X 0.8" },
        { "161 of 200 cells equal, the last row different", 39, 31, "Match 0.805" } };
    auto made = std::make_shared<MadeSlices>();
    platform::SetSoundExport(made);
    auto library = MakeLibrary(mFolder, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string tag = std::to_string(c.Flipped);
        WriteFile(file(tag + "a.wav"), "");
        WriteFile(file(tag + "b.mp3"), "");
        made->Add(file(tag + "a.wav"), strengths(0, 30));
        made->Add(file(tag + "b.mp3"), strengths(c.Flipped, c.Last));
        auto a = MakeTrack({ "a", id(tag + "a"), file(tag + "a.wav"), "WAV audio file", 10000, 1411 });
        auto b = MakeTrack({ "b", id(tag + "b"), file(tag + "b.mp3"), "MPEG audio file", 10000, 128 });

        const auto printA = library->LoadSongAndSumFrequencyBands(*a);
        const auto printB = library->LoadSongAndSumFrequencyBands(*b);
        int equal = 0;
        for (size_t k = 0; k <= 7; ++k)
            for (size_t band = 0; band < 25; ++band)
                equal += (*printA)[k][band] == (*printB)[k][band];
        ASSERT_EQ(equal, 200 - c.Flipped) << "the slices make the fingerprints they are meant to";
        EXPECT_EQ((*printA)[8] == (*printB)[8], c.Last == 30);

        mLog->Lines.clear();
        EXPECT_EQ(library->FolderItemsExact(*a, *b), c.Verdict[0] == 'M');
        ASSERT_EQ(mLog->Lines.size(), 2u);
        EXPECT_EQ(mLog->Lines[1], c.Verdict);
    }
}

TEST_F(iTunesDuplicatesTest, TheNineSlicesShareOneOpeningOfTheFileAndKeepTheirSamples)
{
    ASSERT_TRUE(MakeAudio({ file("s.wav"), file("s.flac"), "mp3@128k:" + file("s.mp3"), "aac@128k:" + file("s.m4a"),
                              file("s.ogg"), "alac:" + file("s-alac.m4a") },
        { "--seconds", "10", "--seed", "71" }));
    auto library = MakeLibrary(mFolder, {});
    for (const std::string name : { "s.wav", "s.flac", "s.mp3", "s.m4a", "s.ogg", "s-alac.m4a" }) {
        SCOPED_TRACE(name);
        auto track = MakeTrack({ name, id(name), file(name), "MPEG audio file", 10000 });
        CountingSoundExport exports;
        ASSERT_TRUE(library->LoadSongAndSumFrequencyBands(*track));
        EXPECT_EQ(exports.Count.OpenAsMovie, 1);
        ASSERT_EQ(exports.Images.size(), 9u);
        // Each slice as the export of that slice alone, from a file opened for it, gives it.
        for (int k = 0; k <= 8; ++k) {
            const auto alone = library->ReturnStandardSoundData2(*track, 3.0 + 0.25 * k);
            ASSERT_TRUE(alone && exports.Images[k]);
            EXPECT_TRUE(alone->ToString() == exports.Images[k]->ToString()) << "slice " << k;
        }
        EXPECT_EQ(exports.Count.OpenAsMovie, 10);
    }
}

TEST_F(iTunesDuplicatesTest, TracksWhoseSlicesLiePastTheEndOfTheirSoundMatchNothing)
{
    // Two different noises of two and three seconds whose library play times say a minute, so that
    // every slice lies past the end of their sound; two silences whose slices lie inside it.
    // Sizes differ within each pair, so both pairs are compared by their fingerprints.
    writeWave("late1.wav", 44100, 88200, 1);
    writeWave("late2.wav", 32000, 96000, 2);
    writeWave("quiet1.wav", 44100, 12 * 44100, 0);
    writeWave("quiet2.wav", 32000, 12 * 32000 + 9600, 0);
    auto library = MakeLibrary(mFolder,
        { { "late1", id("late1"), file("late1.wav"), "WAV audio file", 60000, 1411 },
            { "late2", id("late2"), file("late2.wav"), "WAV audio file", 60300, 1024 },
            { "quiet1", id("quiet1"), file("quiet1.wav"), "WAV audio file", 12000, 1411 },
            { "quiet2", id("quiet2"), file("quiet2.wav"), "WAV audio file", 12300, 1024 } });
    CountingSoundExport exports;
    EXPECT_EQ(names(library->DuplicateTracks()), (std::vector<std::vector<std::string>> { { "quiet1", "quiet2" } }))
        << "silence past the end of two sounds is no likeness of theirs";
    EXPECT_EQ(logged("X Cannot Read " + id("late1") + " | late1"), 1u);
    EXPECT_EQ(logged("X Cannot Read " + id("quiet")), 0u);
    EXPECT_EQ(logged("Match 1"), 1u) << "silence inside the sound still matches silence";

    // Like an unreadable file, such a track is tried again by the next search.
    const int exported = exports.Count.ExportToMemory;
    EXPECT_EQ(names(library->DuplicateTracks()), (std::vector<std::vector<std::string>> { { "quiet1", "quiet2" } }));
    EXPECT_GT(exports.Count.ExportToMemory, exported);
    EXPECT_EQ(logged("X Cannot Read " + id("late1") + " | late1"), 2u);
}

TEST_F(iTunesDuplicatesTest, OnlyASliceWhollyPastTheEndOfTheSoundFailsTheFingerprint)
{
    // Tracks of 10,000 ms, whose last slice runs from 5.0 s to 5.5 s, and one of 1,000 ms, whose
    // first four slices lie before its start and whose last one ends with its sound.
    struct Case {
        const char* Name;
        int Rate;
        int Frames;
        int Seed;
        int32_t TotalTime;
        bool Fingerprint;
    };
    const std::vector<Case> cases {
        { "the last slice starts where the sound ends", 32000, 160000, 5, 10000, false },
        { "the same at 44.1 kHz", 44100, 220500, 5, 10000, false },
        { "the last slice holds one frame of the sound", 32000, 160001, 5, 10000, true },
        { "the last slice holds one frame of silence", 32000, 160001, 0, 10000, true },
        { "slices before the start of a short track", 32000, 32000, 6, 1000, true },
        { "a sound of no frames", 32000, 0, 0, 1000, false },
    };
    auto library = MakeLibrary(mFolder, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string name = "t" + std::to_string(&c - cases.data());
        writeWave(name + ".wav", c.Rate, c.Frames, c.Seed);
        auto track = MakeTrack({ name, id(name), file(name + ".wav"), "WAV audio file", c.TotalTime, 1411 });
        if (c.Fingerprint) {
            EXPECT_NO_THROW(library->LoadSongAndSumFrequencyBands(*track));
        } else {
            EXPECT_THROW(library->LoadSongAndSumFrequencyBands(*track), platform::NilObjectException);
        }
    }
}
