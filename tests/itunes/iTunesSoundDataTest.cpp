// The sound exports of the iTunes object: the half-second slice of the fingerprint and the two
// quarter-second variants, against files written by Python's wave module and ffmpeg.

#include "tests/itunes/FinderFixture.h"
#include "tests/support/CountingSoundExport.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"

#include "platform/Exceptions.h"
#include "platform/sound/FFmpegSoundExport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvane::test;
using platform::MemoryBlock;

namespace {

class iTunesSoundDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        platform::InstallFFmpegSoundExport();
        mITunes = MakeLibrary(mFolder, {});
        // One second of 32 kHz stereo, every frame distinct: an export at that rate is the file's
        // own bytes, so it can be checked byte for byte.
        const auto r = RunPythonCode("import sys, wave, struct\n"
                                     "w = wave.open(sys.argv[1], 'wb')\n"
                                     "w.setnchannels(2); w.setsampwidth(2); w.setframerate(32000)\n"
                                     "w.writeframes(b''.join(struct.pack('<hh', (i * 3) % 30000, -((i * 5) % 30000))\n"
                                     "                       for i in range(32000)))\n"
                                     "w.close()\n",
            { pattern() });
        ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
        mPatternBytes = ReadFile(pattern());
        ASSERT_EQ(mPatternBytes.size(), 44u + 128000u);
    }

    void TearDown() override { platform::SetSoundExport(nullptr); }

    std::string pattern() const { return mFolder + "/pattern.wav"; }
    /// The file's data bytes of `frames` frames from `first` on.
    std::string patternData(size_t first, size_t frames) const { return mPatternBytes.substr(44 + first * 4, frames * 4); }

    /// A WAVE header followed by the data bytes: what the exports must give for this file.
    static std::string data(const MemoryBlock& image) { return image.ToString().substr(44); }

    QTemporaryDir mDir;
    std::string mFolder = mDir.path().toStdString();
    std::unique_ptr<ExposedITunes> mITunes;
    std::string mPatternBytes;
};

} // namespace

TEST_F(iTunesSoundDataTest, TheSliceIsHalfASecondAt32kHzFromTheStartInTheFilesTime)
{
    CountingSoundExport exports;
    auto track = MakeTrack({ "Pattern", "SLICE-A", pattern() });
    const auto slice = mITunes->ReturnStandardSoundData2(*track, 0.25);
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->StringValue(0, 4), "RIFF");
    EXPECT_EQ(slice->Int16Value(22), 2);
    EXPECT_EQ(slice->Int32Value(24), 32000);
    EXPECT_EQ(slice->Int16Value(34), 16);
    EXPECT_EQ(data(*slice), patternData(8000, 16000));
    EXPECT_EQ(exports.Exports, (std::vector<std::pair<int32_t, int32_t>> { { 8000, 16000 } }))
        << "start and length in the file's own time units";
    EXPECT_EQ(exports.Count.OpenAsMovie, 1);
    EXPECT_EQ(exports.Count.SetSoundFormat, 1);
    EXPECT_EQ(exports.Count.Close, 1);

    // Past the end: the part that exists, then silence.
    const auto late = mITunes->ReturnStandardSoundData2(*track, 0.75);
    ASSERT_TRUE(late);
    EXPECT_EQ(data(*late), patternData(24000, 8000) + std::string(32000, '\0'));
}

TEST_F(iTunesSoundDataTest, TheSliceIsAskedInTheMoviesTimeScale)
{
    CountingSoundExport exports;
    exports.TimeScaleOverride = 600;
    auto track = MakeTrack({ "Pattern", "SLICE-B", pattern() });
    ASSERT_TRUE(mITunes->ReturnStandardSoundData2(*track, 90.0));
    EXPECT_EQ(exports.Exports, (std::vector<std::pair<int32_t, int32_t>> { { 54000, 300 } }));
}

TEST_F(iTunesSoundDataTest, AnExporterThatDoesNotOpenGivesNothingAndAsksNothingMore)
{
    CountingSoundExport exports;
    exports.FailOpenExporter = true;
    auto track = MakeTrack({ "Pattern", "SLICE-C", pattern() });
    EXPECT_FALSE(mITunes->ReturnStandardSoundData2(*track, 0.0));
    EXPECT_EQ(mITunes->ReturnStandardSoundData(platform::FolderItem(pattern()), 0), "");
    EXPECT_EQ(exports.Count.OpenExporter, 2);
    EXPECT_EQ(exports.Count.SetSoundFormat, 0);
    EXPECT_EQ(exports.Count.TimeScale, 0);
    EXPECT_EQ(exports.Count.ExportToMemory, 0);
}

TEST_F(iTunesSoundDataTest, ATrackWithoutAFileOrWithAFileThatIsNoSoundIsANilObjectError)
{
    WriteFile(mFolder + "/notes.mp3", "not a sound\n");
    auto noFile = MakeTrack({ "No file", "SLICE-D", "" });
    auto noSound = MakeTrack({ "No sound", "SLICE-E", mFolder + "/notes.mp3" });
    auto missing = MakeTrack({ "Missing", "SLICE-F", mFolder + "/missing.mp3" });
    EXPECT_THROW(mITunes->ReturnStandardSoundData2(*noFile, 1.0), platform::NilObjectException);
    EXPECT_THROW(mITunes->ReturnStandardSoundData2(*noSound, 1.0), platform::NilObjectException);
    EXPECT_THROW(mITunes->ReturnStandardSoundData2(*missing, 1.0), platform::NilObjectException);
    EXPECT_THROW(
        mITunes->ReturnStandardSoundData(platform::FolderItem(mFolder + "/notes.mp3"), 0), platform::NilObjectException);
    EXPECT_THROW(mITunes->ReturnStandardSoundDataCACHEDIDNOTWORK(*noFile, 0, 0), platform::NilObjectException);
}

TEST_F(iTunesSoundDataTest, TheTextExportIsAQuarterSecondInTheFilesOwnFormat)
{
    ASSERT_TRUE(MakeAudio({ mFolder + "/mono.aiff" }, { "--seconds", "3", "--rate", "22050", "--channels", "1" }));
    const std::string image = mITunes->ReturnStandardSoundData(platform::FolderItem(mFolder + "/mono.aiff"), 0);
    ASSERT_EQ(image.size(), 44u + 5512u * 2);
    const MemoryBlock block(image);
    EXPECT_EQ(block.Int16Value(22), 1);
    EXPECT_EQ(block.Int32Value(24), 22050);

    // From whole seconds: the first quarter second of the file, byte for byte in its own format.
    const std::string own = mITunes->ReturnStandardSoundData(platform::FolderItem(pattern()), 0);
    ASSERT_EQ(own.size(), 44u + 32000u);
    EXPECT_EQ(own.substr(44), patternData(0, 8000));

    // Whole seconds times the time scale: a start far beyond the range saturates instead of
    // wrapping into a negative position.
    CountingSoundExport exports;
    EXPECT_EQ(mITunes->ReturnStandardSoundData(platform::FolderItem(pattern()), 2000000000).substr(44),
        std::string(32000, '\0'));
    EXPECT_EQ(exports.Exports.back(), std::make_pair(int32_t { 2147483647 }, int32_t { 8000 }));
}

TEST_F(iTunesSoundDataTest, TheKeptExportIsMadeOnceAndSlicedByTenths)
{
    CountingSoundExport exports;
    auto track = MakeTrack({ "Pattern", "KEPT-A", pattern() });
    // 0.25 s from 0.5 s: 8,000 frames, a block of 32,044 bytes.
    const std::string whole = std::string(44, '\0') + patternData(16000, 8000);
    const auto first = mITunes->ReturnStandardSoundDataCACHEDIDNOTWORK(*track, 0.5, 7);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->Size(), 4005u) << "the first eighth of the new export; the slice index plays no part";
    EXPECT_EQ(first->ToString().substr(44), whole.substr(44, 4005 - 44));
    EXPECT_EQ(exports.Count.ExportToMemory, 1);

    struct Case {
        int32_t Slice;
        size_t Offset;
        size_t Length;
    };
    // tenth = 3,204.4 bytes; offset = slice x tenth, length = 2 x tenth, both cut toward zero and
    // then to the block.
    for (const Case c : { Case { 3, 9613, 6408 }, Case { 0, 0, 6408 }, Case { 9, 28839, 3205 },
             Case { -1, 0, 3204 }, Case { 12, 32044, 0 } }) {
        const auto slice = mITunes->ReturnStandardSoundDataCACHEDIDNOTWORK(*track, 99.0, c.Slice);
        ASSERT_TRUE(slice) << c.Slice;
        ASSERT_EQ(slice->Size(), c.Length) << c.Slice;
        if (c.Offset >= 44) {
            EXPECT_EQ(slice->ToString(), whole.substr(c.Offset, c.Length)) << c.Slice;
        }
    }
    EXPECT_EQ(exports.Count.ExportToMemory, 1) << "later calls slice the kept block, whatever their start";
}

TEST_F(iTunesSoundDataTest, AFailedKeptExportIsNotKept)
{
    CountingSoundExport exports;
    auto track = MakeTrack({ "Pattern", "KEPT-B", pattern() });
    exports.FailOpenExporter = true;
    EXPECT_FALSE(mITunes->ReturnStandardSoundDataCACHEDIDNOTWORK(*track, 0.0, 0));
    exports.FailOpenExporter = false;
    exports.FailExport = true;
    EXPECT_FALSE(mITunes->ReturnStandardSoundDataCACHEDIDNOTWORK(*track, 0.0, 0)) << "an export that gave nothing";
    exports.FailExport = false;
    const auto made = mITunes->ReturnStandardSoundDataCACHEDIDNOTWORK(*track, 0.0, 0);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Size(), 4005u);
    EXPECT_EQ(exports.Count.ExportToMemory, 2);
}
