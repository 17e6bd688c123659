#pragma once
// iTunes preference files for tests, made by the independent builder in tools/ (Python plistlib).

#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::test {

/// Writes a preference file to `out` with make_itunes_prefs.py and the given options.
inline void MakePrefs(const std::string& out, const std::vector<std::string>& options)
{
    std::vector<std::string> args { "prefs", out };
    args.insert(args.end(), options.begin(), options.end());
    const auto r = RunPythonScript(ToolPath("make_itunes_prefs.py"), args);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
}

/// Whether plistlib reads the same values from two property-list files.
inline bool SamePlist(const std::string& a, const std::string& b)
{
    const auto r = RunPythonCode("import plistlib, sys\n"
                                 "load = lambda p: plistlib.load(open(p, 'rb'))\n"
                                 "print(load(sys.argv[1]) == load(sys.argv[2]))",
        { a, b });
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    return r.Stdout == "True\n";
}

} // namespace corvane::test
