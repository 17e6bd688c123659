// The program's iTunes object is windowless and reaches the sound exporter and the program log
// only through what the program installs at start-up: after a start, its duplicate finder groups
// one sound in two encodings and writes its steps to the program log.
#include "itunes/iTunesClass.h"
#include "itunes/iTunesTrack.h"

#include "tests/app/ProgramFixture.h"
#include "tests/itunes/FinderFixture.h"

#include <QDir>

#include <algorithm>

using corvane::test::ProgramFixture;

namespace {

class AppDuplicateFinder : public ProgramFixture { };

TEST_F(AppDuplicateFinder, TheProgramsITunesObjectComparesBySoundAndLogsToTheProgramLog)
{
    const std::string folder = mHome.Sub("Music/iTunes");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ASSERT_TRUE(
        corvane::test::MakeAudio({ folder + "/one.wav", folder + "/one.flac" }, { "--seconds", "6", "--seed", "51" }));
    corvane::test::MakeLibrary(folder,
        { { "One", "APP-1", folder + "/one.wav", "WAV audio file", 6000, 1411 },
            { "One FLAC", "APP-2", folder + "/one.flac", "FLAC audio file", 6000, 800 } });
    MakePrefs();
    Start();
    ASSERT_TRUE(mApp->iTunes);

    const auto groups = mApp->iTunes->DuplicateTracks();
    ASSERT_EQ(groups.size(), 1u) << "the two encodings were fingerprinted";
    ASSERT_EQ(groups[0]->Tracks.size(), 2u);
    const auto lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Checking For Duplicates 6000 6000 APP-1 APP-2 | One | One FLAC"),
        lines.end());
    EXPECT_TRUE(
        std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Match ", 0) == 0; }));
}

} // namespace
