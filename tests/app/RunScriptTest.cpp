// tools/run on a machine without a display: it says so at once, before it installs or builds
// anything. The real script runs in a copy of the tools folder whose bootstrap only reports that it
// was reached.
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(RunScript, WithoutADisplayItStopsAtOnceAndSaysHowToRunIt)
{
    QTemporaryDir tree;
    QDir().mkpath(tree.filePath(QStringLiteral("tools")));
    const QString run = tree.filePath(QStringLiteral("tools/run"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(corvane::test::ToolPath("run")), run));
    QFile bootstrap(tree.filePath(QStringLiteral("tools/bootstrap")));
    ASSERT_TRUE(bootstrap.open(QIODevice::WriteOnly));
    bootstrap.write("#!/bin/sh\necho 'bootstrap reached'\nexit 3\n");
    bootstrap.close();
    bootstrap.setPermissions(bootstrap.permissions() | QFile::ExeOwner);

    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> environment;
        int exitCode;
        const char* said;
    };
    const Case cases[] = {
        {"no display", {}, 1, "xvfb-run -a tools/run"},
        {"an X11 display that is not there", {{"DISPLAY", ":97"}}, 1, "DISPLAY=:97"},
        {"a Wayland display that is not there", {{"WAYLAND_DISPLAY", "wayland-97"}}, 1, "WAYLAND_DISPLAY=wayland-97"},
        {"a Qt platform chosen on purpose", {{"QT_QPA_PLATFORM", "offscreen"}}, 3, "bootstrap reached"},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tree.path());
        for (const auto& [name, value] : c.environment)
            env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("/bin/bash"), {run});
        ASSERT_TRUE(process.waitForFinished(60000)) << c.name;
        const std::string output = process.readAll().toStdString();
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.name << "\n" << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << c.name << "\n" << output;
        if (c.exitCode == 1) {
            EXPECT_EQ(output.find("bootstrap reached"), std::string::npos) << c.name;
        }
    }
}

} // namespace
