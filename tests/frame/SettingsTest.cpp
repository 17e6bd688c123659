// The time limits as the program ships them: the compiled-in defaults, and the Settings.ini of the
// application folder that the build makes, read the way the program reads it at start-up.
#include "frame/AppVMK.h"
#include "frame/Settings.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

TEST(Settings, TheShippedTimeLimits)
{
    AppVMK app;
    app.SetExecutableFile(platform::FolderItem(corvane::test::BinaryDir() + "/Corvane/bin/Corvane"));
    ASSERT_TRUE(app.ResourcesFolder() && app.ResourcesFolder()->Child("Settings.ini").Exists());
    const Settings compiled = Settings::Load(platform::FolderItem(corvane::test::BinaryDir() + "/no Settings.ini"));
    const Settings& shipped = Settings::Current();

    struct Limit {
        const char* name;
        int Settings::*seconds;
        int expected;
    };
    const Limit limits[] = {
        {"asynchronous call, without progress", &Settings::RequestStallSeconds, 30},
        {"blocking call, without progress", &Settings::BlockingStallSeconds, 10},
        {"blocking call, in all", &Settings::BlockingTotalSeconds, 30},
        {"update-check page", &Settings::UpdateCheckLimitSeconds, 30},
    };
    for (const Limit& limit : limits) {
        EXPECT_EQ(compiled.*limit.seconds, limit.expected) << "compiled in: " << limit.name;
        EXPECT_EQ(shipped.*limit.seconds, limit.expected) << "Settings.ini: " << limit.name;
    }
}
