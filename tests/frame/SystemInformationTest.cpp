/*
 * Reads the system version from the output of sw_vers, with small shell scripts taking the place
 * of the tool. The full text is trimmed, and the general version keeps at most its first two
 * parts. A tool that is missing or hangs must give empty text.
 */
#include "frame/SystemInformation.h"

#include "tests/support/StubTools.h"

#include <gtest/gtest.h>

#include <chrono>

using corvane::test::StubTools;

TEST(SystemInformation, VersionFromTheToolOutput)
{
    struct Case { const char* script; const char* version; const char* general; };
    // Output counts even when the tool exits with 1. The last script answers with a version just
    // when its first argument is the expected one.
    const Case cases[] = {
        {R"(printf '10.6.8\n')", "10.6.8", "10.6"},
        {R"(printf '10.6\n')", "10.6", "10.6"},
        {R"(printf '11\n')", "11", "11"},
        {R"(printf ' 10.5.8 \r\n')", "10.5.8", "10.5"},
        {R"(printf '10.4.11\n'; exit 1)", "10.4.11", "10.4"},
        {"exit 0", "", ""},
        {R"([ "$1" = -productVersion ] && echo 10.7.1 || echo wrong-arguments)", "10.7.1", "10.7"},
    };
    StubTools stubs;
    for (const auto& c : cases) {
        stubs.Add("sw_vers", c.script);
        EXPECT_EQ(SystemInformation::MacOSVersion(), c.version) << c.script;
        EXPECT_EQ(SystemInformation::MacOSVersionGeneral(), c.general) << c.script;
    }
}

TEST(SystemInformation, MissingOrHangingToolGivesEmptyText)
{
    StubTools stubs(/*only=*/true);
    EXPECT_EQ(SystemInformation::MacOSVersionGeneral(), "");

    // Hanging for ten minutes: a wait for its end would not come back for that long.
    stubs.Add("sw_vers", "echo 10.6.8; exec /bin/sleep 600");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SystemInformation::MacOSVersionGeneral(), "");
    // A wide bound for slow machines, yet far below the 600 seconds of the sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
}
