// Handing addresses and files to the desktop goes to xdg-open with the address as one argument,
// never through a shell.
#include "platform/desktop/Desktop.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StubTools.h"
#include "tests/support/TempHome.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane::test;

TEST(Desktop, AddressesAndFilesReachXdgOpenAsOneArgument)
{
    TempHome home;
    StubTools tools;
    const std::string record = home.Sub("opened.txt");
    tools.Add("xdg-open", "printf '%s|%s\\n' \"$#\" \"$1\" >> '" + record + "'");

    // A shell would expand $(id) and split at ';'; xdg-open must get the address unchanged.
    const std::string tricky = "http://www.quorvin.example/a?x=1;y=$(id)";
    EXPECT_TRUE(platform::ShowURL(tricky));
    WriteFile(home.Sub("Setup.dmg"), "installer");
    EXPECT_TRUE(platform::LaunchFile(platform::FolderItem(home.Sub("Setup.dmg"))));
    // The address's xdg-open is not waited for: either line may come first.
    ASSERT_TRUE(RunEventLoopUntil([&] { return std::ranges::count(ReadFile(record), '\n') == 2; }));
    const std::string lines = ReadFile(record);
    EXPECT_NE(lines.find("1|http://www.quorvin.example/a?x=1;y=$(id)\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("1|file://" + home.Sub("Setup.dmg") + "\n"), std::string::npos) << lines;

    EXPECT_FALSE(platform::ShowURL("not an address"));
    EXPECT_FALSE(platform::LaunchFile(platform::FolderItem(home.Sub("missing.dmg"))));
}

TEST(Desktop, OpeningAFileTakesXdgOpensAnswer)
{
    TempHome home;
    StubTools tools;
    WriteFile(home.Sub("Setup.dmg"), "installer");
    const platform::FolderItem file(home.Sub("Setup.dmg"));

    // No application for the file.
    tools.Add("xdg-open", "exit 3");
    EXPECT_FALSE(platform::LaunchFile(file));

    // A desktop that keeps xdg-open running while the application runs: opened, long before
    // xdg-open ends.
    tools.Add("xdg-open", "exec sleep 600");
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(platform::LaunchFile(file));
    EXPECT_LT(clock.elapsed(), 120000);

    tools.Remove("xdg-open");
    StubTools nothing(true);
    EXPECT_FALSE(platform::LaunchFile(file)) << "no xdg-open at all";
}
