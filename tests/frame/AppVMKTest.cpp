/*
 * Checks two display helpers of AppVMK: the company address as shown to the user and the program
 * icon at a requested size, which is null while no icon is set.
 */
#include "frame/AppVMK.h"

#include "platform/desktop/Picture.h"

#include <gtest/gtest.h>

TEST(AppVMK, DisplayCompanyUrlDropsTheFirstWebPrefixOnly)
{
    AppVMK app;
    struct Case { const char* url; const char* shown; };
    const Case cases[] = {
        {"http://www.quorvin.example", "quorvin.example"},
        {"https://www.quorvin.example", "https://www.quorvin.example"},
        {"quorvin.example/http://www.x", "quorvin.example/x"},
        {"", ""},
    };
    for (const auto& c : cases) {
        app.CompanyUrl = c.url;
        EXPECT_EQ(app.DisplayCompanyUrl(), c.shown) << c.url;
    }
}

TEST(AppVMK, ReturnProgramIconScalesTheIconOrGivesNone)
{
    AppVMK app;
    EXPECT_EQ(app.ReturnProgramIcon(64, 64), nullptr);
    app.ProgramIcon = std::make_shared<platform::Picture>(128, 128);
    const auto icon = app.ReturnProgramIcon(64, 32);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Width(), 64);
    EXPECT_EQ(icon->Height(), 32);
    EXPECT_EQ(app.ProgramIcon->Width(), 128) << "the icon itself is not changed";
}
