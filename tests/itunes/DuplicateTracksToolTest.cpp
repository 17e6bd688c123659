// The developer's command-line tool: the real executable on a library file of real WAVE files.

#include "tests/itunes/FinderFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvane::test;

namespace {

// ExitCode starts at -1, the value runTool also reports for a run that crashed, so a comparison
// with 0 or 1 fails in both cases.
struct ToolRun {
    int ExitCode = -1;
    std::string Stdout;
    std::string Stderr;
};

// Starts the built executable with the library path as its sole argument and waits for it to end
// before reading the two output streams, which are kept apart.
ToolRun runTool(const std::string& library)
{
    QProcess p;
    p.start(QStringLiteral(DUPLICATE_TRACKS_TOOL), QStringList { QString::fromStdString(library) });
    // EXPECT rather than ASSERT, because a fatal assertion needs a void function and this one
    // returns a value. The limit is 60 seconds.
    EXPECT_TRUE(p.waitForFinished(60000));
    // QProcess's exit code means something only after a normal exit, hence the look at the exit
    // status first.
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
        p.readAllStandardError().toStdString() };
}

} // namespace

TEST(DuplicateTracksToolTest, PrintsTheGroupsOfALibrary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    // Two copies of one sound and a third sound of the same length: the same kind, bit rate and
    // size, so the three are compared by their bytes alone.
    const auto r = RunPythonCode("import sys, wave, struct, shutil\n"
                                 "def write(name, step):\n"
                                 "    w = wave.open(name, 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)\n"
                                 "    w.writeframes(b''.join(struct.pack('<h', (i * step) % 20000) for i in range(16000)))\n"
                                 "    w.close()\n"
                                 "write(sys.argv[1] + '/one.wav', 3)\n"
                                 "shutil.copy(sys.argv[1] + '/one.wav', sys.argv[1] + '/copy.wav')\n"
                                 "write(sys.argv[1] + '/other.wav', 7)\n",
        { folder });
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    // The files hold 16000 frames at 8000 per second, which gives the 2000 ms stated here. Size
    // stays at -1, so the real file sizes go into the library. The copy is listed last, apart from
    // its twin.
    MakeLibrary(folder, { { "One", "TOOL-1", folder + "/one.wav", "WAV audio file", 2000, 128 },
                            { "Other", "TOOL-2", folder + "/other.wav", "WAV audio file", 2000, 128 },
                            { "Copy", "TOOL-3", folder + "/copy.wav", "WAV audio file", 2000, 128 } });

    const auto run = runTool(folder + "/iTunes Library.xml");
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
    EXPECT_EQ(run.Stdout, "TOOL-1\t2000\tWAV audio file\tOne\t" + folder + "/one.wav\n" + "TOOL-3\t2000\tWAV audio file\tCopy\t"
            + folder + "/copy.wav\n");
    // The 19 characters are just the counts; the rest of the message stays untested.
    EXPECT_EQ(run.Stderr.substr(0, 19), "3 tracks, 1 groups,");

    // A library path that does not exist must give exit code 1 and leave standard output empty.
    const auto missing = runTool(folder + "/none.xml");
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Stdout, "");
}

TEST(DuplicateTracksToolTest, ComparesTracksOfOtherKindsByTheirSound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    // One sound as WAVE and as FLAC, another as WAVE: only the tool's sound exporter can tell.
    ASSERT_TRUE(MakeAudio({ folder + "/one.wav", folder + "/one.flac" }, { "--seconds", "6", "--seed", "41" }));
    ASSERT_TRUE(MakeAudio({ folder + "/other.wav" }, { "--seconds", "6", "--seed", "42" }));
    // No two entries agree in both kind and bit rate, unlike in the first test, while all three
    // state the same 6000 ms, so time alone cannot separate KIND-2 from the others.
    MakeLibrary(folder,
        { { "One", "KIND-1", folder + "/one.wav", "WAV audio file", 6000, 1411 },
            { "Other", "KIND-2", folder + "/other.wav", "WAV audio file", 6000, 705 },
            { "One FLAC", "KIND-3", folder + "/one.flac", "FLAC audio file", 6000, 800 } });

    const auto run = runTool(folder + "/iTunes Library.xml");
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
    EXPECT_EQ(run.Stdout,
        "KIND-1\t6000\tWAV audio file\tOne\t" + folder + "/one.wav\n" + "KIND-3\t6000\tFLAC audio file\tOne FLAC\t"
            + folder + "/one.flac\n");
}
