/*
 * Checks that the known folders resolve to their usual places under a temporary home directory.
 */
#include "platform/SpecialFolder.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(SpecialFolder, FollowsTheHomeAndXdgVariables)
{
    // Comes before the lookups because Desktop() creates a missing folder, which must land under
    // this home.
    corvane::test::TempHome home;
    EXPECT_EQ(SpecialFolder::ApplicationData().NativePath(), home.Sub(".local/share"));
    EXPECT_EQ(SpecialFolder::Preferences().NativePath(), home.Sub(".config"));
    EXPECT_EQ(SpecialFolder::Music().NativePath(), home.Sub("Music"));
    const FolderItem desktop = SpecialFolder::Desktop();
    EXPECT_EQ(desktop.NativePath(), home.Sub("Desktop"));
    EXPECT_TRUE(desktop.Directory()) << "the desktop is made when missing";
}
