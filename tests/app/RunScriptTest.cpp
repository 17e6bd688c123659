// The developer scripts. tools/run on a machine without a display says so at once, before it
// installs or builds anything; tools/run, tools/test and tools/fuzz build with the number of jobs
// that CORVANE_JOBS asks for; tools/sandbox gives the program a private runtime folder. The real
// scripts run in a copy of the tools folder whose bootstrap and sandbox only report that they were
// reached, with cmake and ctest stubs on the PATH that report how they were called.
#include "tests/support/ActingAsUser.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using Environment = std::vector<std::pair<const char*, const char*>>;

struct Outcome {
    int ExitCode = -1;
    std::string Output;
};

void writeScript(const QString& path, const char* text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);
}

/// A copy of the scripts under test beside stubs of what they call.
class ScriptTree {
public:
    ScriptTree()
    {
        QDir().mkpath(mTree.filePath(QStringLiteral("tools")));
        QDir().mkpath(mTree.filePath(QStringLiteral("bin")));
        for (const char* script : {"run", "test", "fuzz"}) {
            const QString name = QString::fromLatin1(script);
            EXPECT_TRUE(QFile::copy(QString::fromStdString(corvane::test::ToolPath(script)),
                                    mTree.filePath(QStringLiteral("tools/") + name)));
        }
        writeScript(mTree.filePath(QStringLiteral("tools/bootstrap")), "#!/bin/sh\necho 'bootstrap reached'\n");
        writeScript(mTree.filePath(QStringLiteral("tools/sandbox")), "#!/bin/sh\necho 'sandbox reached'\n");
        writeScript(mTree.filePath(QStringLiteral("bin/cmake")), "#!/bin/sh\necho \"cmake $*\"\n");
        writeScript(mTree.filePath(QStringLiteral("bin/ctest")), "#!/bin/sh\necho \"ctest $*\"\n");
    }

    /// Runs tools/`script` with the given variables on top of this test's own environment, with no
    /// display, no job count, nothing skipped and the stubs first on the PATH.
    Outcome Run(const char* script, const Environment& environment) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "CORVANE_JOBS", "CORVANE_SKIP_SANITIZE",
                                 "CORVANE_SKIP_FUZZ"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), mTree.path());
        env.insert(QStringLiteral("PATH"), mTree.filePath(QStringLiteral("bin:")) + env.value(QStringLiteral("PATH")));
        for (const auto& [name, value] : environment)
            env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("/bin/bash"), {mTree.filePath(QStringLiteral("tools/") + QString::fromLatin1(script))});
        if (!process.waitForFinished(60000))
            return {-1, "did not end"};
        return {process.exitCode(), process.readAll().toStdString()};
    }

private:
    QTemporaryDir mTree;
};

TEST(RunScript, WithoutADisplayItStopsAtOnceAndSaysHowToRunIt)
{
    const ScriptTree tree;
    struct Case {
        const char* name;
        Environment environment;
        int exitCode;
        const char* said;
    };
    const Case cases[] = {
        {"no display", {}, 1, "xvfb-run -a tools/run"},
        {"an X11 display that is not there", {{"DISPLAY", ":97"}}, 1, "DISPLAY=:97"},
        {"a Wayland display that is not there", {{"WAYLAND_DISPLAY", "wayland-97"}}, 1, "WAYLAND_DISPLAY=wayland-97"},
        {"a Qt platform chosen on purpose", {{"QT_QPA_PLATFORM", "offscreen"}}, 0, "sandbox reached"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = tree.Run("run", c.environment);
        EXPECT_EQ(outcome.ExitCode, c.exitCode) << c.name << "\n" << outcome.Output;
        EXPECT_NE(outcome.Output.find(c.said), std::string::npos) << c.name << "\n" << outcome.Output;
        if (c.exitCode == 1) {
            EXPECT_EQ(outcome.Output.find("bootstrap reached"), std::string::npos) << c.name;
        }
    }
}

TEST(RunScript, TheBuildsAndTheTestsRunAsManyJobsAsAsked)
{
    const ScriptTree tree;
    QProcess nproc;
    nproc.start(QStringLiteral("nproc"), {});
    ASSERT_TRUE(nproc.waitForFinished(60000));
    const std::string all = nproc.readAll().trimmed().toStdString();

    const Environment offscreen = {{"QT_QPA_PLATFORM", "offscreen"}};
    const Environment threeJobs = {{"QT_QPA_PLATFORM", "offscreen"}, {"CORVANE_JOBS", "3"}};
    struct Case {
        const char* script;
        Environment environment;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"run", threeJobs, {"cmake --build build-run -j 3 --target Corvane"}},
        {"run", offscreen, {"cmake --build build-run -j " + all + " --target Corvane"}},
        {"test",
         threeJobs,
         {"cmake --build build -j 3", "ctest --test-dir build -j 3 ", "cmake --build build-asan -j 3",
          "ctest --test-dir build-asan -j 3 ", "cmake --build build-fuzz -j 3 --target fuzzers"}},
        {"test", offscreen, {"cmake --build build -j " + all, "ctest --test-dir build -j " + all + " "}},
        {"fuzz", threeJobs, {"cmake --build build-fuzz -j 3 --target fuzzers"}},
    };
    for (const Case& c : cases) {
        const Outcome outcome = tree.Run(c.script, c.environment);
        EXPECT_EQ(outcome.ExitCode, 0) << c.script << "\n" << outcome.Output;
        for (const std::string& call : c.calls)
            EXPECT_NE(outcome.Output.find(call), std::string::npos) << c.script << ": " << call << "\n" << outcome.Output;
    }

    // A count that is no count stops each script before it installs or builds anything.
    for (const char* script : {"run", "test", "fuzz"}) {
        for (const char* jobs : {"0", "four", "-2"}) {
            const Outcome outcome = tree.Run(script, {{"QT_QPA_PLATFORM", "offscreen"}, {"CORVANE_JOBS", jobs}});
            EXPECT_EQ(outcome.ExitCode, 2) << script << " " << jobs << "\n" << outcome.Output;
            EXPECT_NE(outcome.Output.find(std::string("CORVANE_JOBS must be a whole number from 1 up, not '") + jobs + "'"),
                      std::string::npos)
                << outcome.Output;
            EXPECT_EQ(outcome.Output.find("reached"), std::string::npos) << outcome.Output;
            EXPECT_EQ(outcome.Output.find("cmake"), std::string::npos) << outcome.Output;
        }
    }
}

TEST(RunScript, TheSandboxGivesTheProgramARuntimeFolderOfItsOwn)
{
    QTemporaryDir sandbox;
    // Left open by someone: made private again.
    ASSERT_TRUE(QDir().mkpath(sandbox.filePath(QStringLiteral("runtime"))));
    ASSERT_EQ(chmod(sandbox.filePath(QStringLiteral("runtime")).toLocal8Bit().constData(), 0755), 0);
    const std::string runtime = sandbox.filePath(QStringLiteral("runtime")).toStdString();
    // In the program's place: what Qt checks of its runtime folder (owned by the user, mode 0700),
    // and the Wayland display it would connect to.
    const QString look = QStringLiteral("import os, stat\n"
                                        "d = os.environ['XDG_RUNTIME_DIR']\n"
                                        "s = os.stat(d)\n"
                                        "print(d, oct(stat.S_IMODE(s.st_mode)), s.st_uid == os.geteuid(), "
                                        "os.environ.get('WAYLAND_DISPLAY', '-'))\n");
    struct Case {
        const char* name;
        Environment environment;
        std::string wayland;
    };
    const Case cases[] = {
        {"no session", {}, "-"},
        {"a Wayland session", {{"XDG_RUNTIME_DIR", "/run/user/4242"}, {"WAYLAND_DISPLAY", "wayland-7"}},
         "/run/user/4242/wayland-7"},
        {"a Wayland display named by its path", {{"XDG_RUNTIME_DIR", "/run/user/4242"}, {"WAYLAND_DISPLAY", "/tmp/w-7"}},
         "/tmp/w-7"},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        for (const auto& [name, value] : c.environment)
            env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QString::fromStdString(corvane::test::ToolPath("sandbox")),
                      {QString::fromStdString(corvane::test::BinaryDir() + "/Corvane"), sandbox.path(),
                       QStringLiteral("--"), QStringLiteral("python3"), QStringLiteral("-c"), look});
        ASSERT_TRUE(process.waitForFinished(300000)) << c.name;
        const std::string output = process.readAll().toStdString();
        EXPECT_EQ(process.exitCode(), 0) << c.name << "\n" << output;
        EXPECT_NE(output.find("\n" + runtime + " 0o700 True " + c.wayland + "\n"), std::string::npos)
            << c.name << "\n" << output;
    }
}

// The sandbox starts the program for whoever runs it: root in a sandbox of its own starts it as root,
// an ordinary user through a user namespace, in which it is root of no more than that user's.
TEST(RunScript, TheSandboxStartsTheProgramForRootAndForAnOrdinaryUser)
{
    // In the program's place: the program itself, until it has made its "Temp"; then the system's
    // request to quit.
    const QString start
        = QStringLiteral("import os, subprocess, sys, time\n"
                         "temp = os.path.join(os.environ['XDG_DATA_HOME'], 'Corvane 10.2 Release 1', 'Temp')\n"
                         "p = subprocess.Popen([sys.argv[1]], stderr=subprocess.PIPE)\n"
                         "while p.poll() is None and not os.path.isdir(temp):\n"
                         "    time.sleep(0.05)\n"
                         "if p.poll() is None:\n"
                         "    print('started', flush=True)\n"
                         "    p.terminate()\n"
                         "said = p.communicate()[1].decode()\n"
                         "print('exit', p.returncode, said)\n");
    std::vector<corvane::test::UserIds> users{corvane::test::ThisUser()};
    if (corvane::test::OtherUserOrThisOne() != corvane::test::ThisUser())
        users.push_back(corvane::test::OtherUserOrThisOne());
    for (const corvane::test::UserIds& user : users) {
        SCOPED_TRACE(user.uid);
        // The scripts, the sample home, the server and the built program, all the user's.
        QTemporaryDir tree;
        const std::string top = tree.path().toStdString();
        namespace fs = std::filesystem;
        fs::create_directories(top + "/tools");
        fs::create_directories(top + "/tests");
        fs::copy(corvane::test::ToolPath("sandbox"), top + "/tools/sandbox");
        fs::copy(corvane::test::SourceDir() + "/sample", top + "/sample", fs::copy_options::recursive);
        fs::copy(corvane::test::SourceDir() + "/tests/peers", top + "/tests/peers", fs::copy_options::recursive);
        fs::copy(corvane::test::BinaryDir() + "/Corvane", top + "/app", fs::copy_options::recursive);
        ASSERT_EQ(lchown(top.c_str(), user.uid, user.gid), 0);
        for (const auto& entry : fs::recursive_directory_iterator(top))
            ASSERT_EQ(lchown(entry.path().c_str(), user.uid, user.gid), 0) << entry.path();

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
        env.insert(QStringLiteral("HOME"), tree.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(tree.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setChildProcessModifier([user] { corvane::test::BecomeUserInChild(user); });
        process.start(tree.filePath(QStringLiteral("tools/sandbox")),
                      {tree.filePath(QStringLiteral("app")), tree.filePath(QStringLiteral("sandbox")), QStringLiteral("--"),
                       QStringLiteral("python3"), QStringLiteral("-c"), start,
                       tree.filePath(QStringLiteral("sandbox/Corvane/bin/Corvane"))});
        ASSERT_TRUE(process.waitForFinished(corvane::test::kHangLimitMs));
        const std::string output = process.readAll().toStdString();
        EXPECT_EQ(process.exitCode(), 0) << output;
        EXPECT_NE(output.find("\nstarted\nexit 0 "), std::string::npos) << output;
    }
}

} // namespace
