// Programs that only read a library, as real processes: what the dynamic loader loads for them.
// They stand on the windowless core, so neither Qt's GUI modules nor the audio decoders may come
// in, and the libraries they do load stay few (each costs start-up time and memory).

#include "tests/support/Fixtures.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using corvane::test::FixturePath;
using corvane::test::ReadFile;

namespace {

struct Loaded {
    int ExitCode = -1;
    std::string Output;
    /// The file names of every shared library the loader mapped, dlopen included.
    std::set<std::string> Libraries;
};

/// Runs the program with the loader's file trace on. `traceOnly`: the loader loads the libraries
/// and stops before the program runs (for programs whose run is long).
Loaded run(const std::string& program, const QStringList& args, bool traceOnly)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), dir.filePath(QStringLiteral("loader")));
    if (traceOnly)
        env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(program), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    Loaded out;
    out.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    out.Output = p.readAllStandardOutput().toStdString();
    // The loader writes its trace to loader.<pid>; "file=NAME [ns];" names each library it maps.
    for (const QString& name : QDir(dir.path()).entryList({ QStringLiteral("loader.*") }, QDir::Files)) {
        const std::string trace = ReadFile(dir.filePath(name).toStdString());
        for (size_t at = trace.find("file="); at != std::string::npos; at = trace.find("file=", at)) {
            at += 5;
            out.Libraries.insert(trace.substr(at, trace.find(' ', at) - at));
        }
    }
    return out;
}

/// The libraries that only windows, pictures or sound decoding need.
std::vector<std::string> forbidden(const std::set<std::string>& libraries)
{
    static const std::vector<std::string> kPrefixes { "libQt6Gui", "libQt6Widgets", "libQt6OpenGL", "libGL", "libEGL",
        "libX11", "libxcb", "libfontconfig", "libfreetype", "libpng", "libavformat", "libavcodec", "libavutil",
        "libswresample", "libswscale" };
    std::vector<std::string> found;
    for (const auto& library : libraries) {
        for (const auto& prefix : kPrefixes) {
            if (library.rfind(prefix, 0) == 0)
                found.push_back(library);
        }
    }
    return found;
}

// Measured: 21 for library_stats (Qt Core with its ICU and GLib, the crypto and XML libraries, the
// C and C++ run-times), a few more under the sanitizers. The program with windows loads over 150.
constexpr size_t kFewLibraries = 40;

} // namespace

TEST(WindowlessPrograms, TheLibraryToolLoadsNoGuiNorDecoderAndFewLibraries)
{
    const auto loaded
        = run(LIBRARY_STATS_TOOL, { QString::fromStdString(FixturePath("itunes/Small Library.xml")) }, false);
    EXPECT_EQ(loaded.ExitCode, 0);
    EXPECT_NE(loaded.Output.find("application version  10.3"), std::string::npos) << loaded.Output;
    ASSERT_FALSE(loaded.Libraries.empty()) << "no loader trace";
    EXPECT_EQ(forbidden(loaded.Libraries), std::vector<std::string> {});
    EXPECT_LE(loaded.Libraries.size(), kFewLibraries);
}

#ifdef LIBRARY_READER_BENCH
TEST(WindowlessPrograms, TheReaderBenchmarkLoadsNoGuiNorDecoder)
{
    const auto loaded = run(LIBRARY_READER_BENCH, {}, true);
    EXPECT_EQ(loaded.ExitCode, 0);
    ASSERT_FALSE(loaded.Libraries.empty()) << "no loader trace";
    EXPECT_EQ(forbidden(loaded.Libraries), std::vector<std::string> {});
    EXPECT_LE(loaded.Libraries.size(), kFewLibraries);
}
#endif
