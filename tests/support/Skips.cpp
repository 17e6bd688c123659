/*
 * Turns a run with skipped tests into a failed one when the environment asks for it, naming the
 * skipped tests on stderr.
 */
#include "tests/support/Skips.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace corvane::test {

bool SkipsForbidden()
{
    const char* value = std::getenv("CORVANE_NO_SKIPS");
    return value && std::string_view(value) == "1";
}

int FailOnForbiddenSkips(int result)
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    // A skip in the global set-up is recorded in the ad hoc result, not against a test: no test
    // runs then and the skipped count stays 0, so both places are checked.
    if (!SkipsForbidden() || (unit.skipped_test_count() == 0 && !unit.ad_hoc_test_result().Skipped()))
        return result;
    std::fprintf(stderr, "CORVANE_NO_SKIPS=1: every test must run here, and these were skipped:\n");
    if (unit.ad_hoc_test_result().Skipped())
        std::fprintf(stderr, "  all of them, by the global set-up\n");
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(j);
            if (test.result()->Skipped())
                std::fprintf(stderr, "  %s.%s\n", suite.name(), test.name());
        }
    }
    return 1;
}

} // namespace corvane::test
