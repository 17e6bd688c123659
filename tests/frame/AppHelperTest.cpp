/*
 * Checks how AppHelper compares version strings and where it puts the data folder of an
 * application. The folder tests work in a temporary home and name the program through its
 * executable path and version, because the folder's name is made from both.
 */
#include "frame/AppHelper.h"
#include "frame/AppVMK.h"

#include "tests/support/FolderSyncs.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using platform::FolderItem;

TEST(AppHelper, VersionComparisonIsNumericPartByPart)
{
    struct Case { const char* a; const char* b; bool lessOrEqual; };
    const Case cases[] = {
        {"10.3", "10.3", true},   {"10.3.0", "10.3", true}, {"10.3.1", "10.3", false}, {"10.3.0.54", "10.3", false},
        {"10.2.9", "10.3", true}, {"9", "10", true},        {"10.10", "10.9", false},  {"10.2.1", "10.3", true},
        {"10.4", "10.3", false},  {"", "10.3", true},       {"10.3b2", "10.3", true},  {"x.y", "0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppHelper::IsVersion1LessThanOrEqual(c.a, c.b), c.lessOrEqual) << c.a << " <= " << c.b;
}

TEST(AppHelper, NameKeepsTheExtensionAndDataFolderIsPerVersion)
{
    corvane::test::TempHome home;
    AppVMK app;
    app.SetExecutableFile(FolderItem(home.Sub("Corvane.app/bin/Corvane.bin")));
    app.VersionNumber = "10.2 Release 1";
    EXPECT_EQ(AppHelper::Name(app), "Corvane.bin");

    const FolderItem data = AppHelper::ApplicationData(app);
    EXPECT_EQ(data.NativePath(), home.Sub(".local/share/Corvane.bin 10.2 Release 1"));
    EXPECT_TRUE(data.Directory());
    EXPECT_EQ(AppHelper::ApplicationData(app), data);
    // Works on a copy because `data` is const.
    FolderItem(data).Delete();
    EXPECT_TRUE(AppHelper::ApplicationData(app).Directory()) << "made again after it was deleted";
}

TEST(AppHelper, DataFolderIsMadeOnAFreshAccountWithoutAnApplicationDataFolder)
{
    corvane::test::TempHome home;
    const std::string support = home.Sub("fresh/share");
    // Neither `fresh` nor `share` exists yet, so the call has to make the whole chain.
    setenv("XDG_DATA_HOME", support.c_str(), 1);
    AppVMK app;
    app.SetExecutableFile(FolderItem(home.Sub("Corvane/bin/Corvane")));
    app.VersionNumber = "10.2 Release 1";
#if defined(__linux__)
    // Each folder made lasts through a power cut: it is synced into its parent.
    corvane::test::FolderSyncs syncs(home.Path());
#endif
    EXPECT_TRUE(AppHelper::ApplicationData(app).Directory());
    EXPECT_EQ(AppHelper::ApplicationData(app).NativePath(), support + "/Corvane 10.2 Release 1");
#if defined(__linux__)
    EXPECT_EQ(syncs.Changes().size(), 3u) << "fresh, share and the data folder";
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(syncs.Unsynced().empty()) << syncs.Unsynced().front().Path;
#endif
}
