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
#include <cmath>
#include <filesystem>

using namespace corvane::test;

namespace {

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

TEST_F(iTunesDuplicatesTest, TracksWithoutSoundInTheirSlicesMatchNothing)
{
    // A file of silence, and a one-second tone whose library play time says twelve seconds, so
    // that every slice lies past the end of its sound: both give nine silent slices.
    const auto r = RunPythonCode("import sys, wave, struct, math\n"
                                 "def write(name, frames):\n"
                                 "    w = wave.open(name, 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)\n"
                                 "    w.writeframes(frames); w.close()\n"
                                 "write(sys.argv[1], bytes(2 * 8000 * 12))\n"
                                 "write(sys.argv[2], b''.join(struct.pack('<h', int(8000 * math.sin(i / 5))) for i in range(8000)))\n",
        { file("silence.wav"), file("short.wav") });
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    auto library = MakeLibrary(mFolder, { { "silence", id("silence"), file("silence.wav"), "WAV audio file", 12000, 128 },
                                            { "short", id("short"), file("short.wav"), "WAV audio file", 12000, 256 } });
    EXPECT_TRUE(library->DuplicateTracks().empty());
    EXPECT_EQ(logged("X Cannot Read " + id("silence")), 1u);
    EXPECT_EQ(logged("X Cannot Read " + id("short")), 0u) << "the pair ended at the first track";
    EXPECT_THROW(library->LoadSongAndSumFrequencyBands(*library->Tracks()[1]), platform::RuntimeException);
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
