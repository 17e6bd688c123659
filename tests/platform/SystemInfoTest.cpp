// The computer facts, checked against what Python reads from the same system.
#include "platform/SystemInfo.h"

#include "platform/Numbers.h"
#include "tests/support/Python.h"

#include <gtest/gtest.h>

namespace SystemInfo = platform::SystemInfo;

TEST(SystemInfo, MachineIDIsAKeyedHashOfTheMachineIdentifier)
{
    const std::string id = SystemInfo::MachineID("Corvane test");
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(SystemInfo::MachineID("Corvane test"), id) << "stable";
    EXPECT_NE(SystemInfo::MachineID("another program"), id) << "specific to the application";

    const auto r = corvane::test::RunPythonCode(R"PY(
import hmac, hashlib, os, sys
for path in ("/etc/machine-id", "/var/lib/dbus/machine-id"):
    if os.path.exists(path):
        raw = open(path, "rb").read().strip()
        if raw:
            print(hmac.new(raw, b"Corvane test", hashlib.sha256).hexdigest()[:32].upper())
            break
)PY");
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    if (r.Stdout.empty())
        GTEST_SKIP() << "this system has no machine identifier";
    EXPECT_EQ(id + "\n", r.Stdout);
    const auto raw = corvane::test::RunPythonCode("print(open('/etc/machine-id').read().strip().upper())");
    EXPECT_EQ(raw.Stdout.find(id), std::string::npos) << "never the raw identifier";
}

TEST(SystemInfo, ProcessorAndMemory)
{
    const auto r = corvane::test::RunPythonCode(
        "import os\n"
        "print(os.sysconf('SC_NPROCESSORS_ONLN'))\n"
        "print(os.sysconf('SC_PHYS_PAGES') * os.sysconf('SC_PAGE_SIZE'))\n"
        "name = [l.split(':', 1)[1].strip() for l in open('/proc/cpuinfo') if l.startswith('model name')]\n"
        "print(name[0] if name else '')\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    const std::string expected = platform::Str(int64_t{SystemInfo::ProcessorCount()}) + "\n" +
                                 platform::FormatFixed(SystemInfo::PhysicalRAM(), 0) + "\n";
    EXPECT_EQ(r.Stdout.substr(0, expected.size()), expected);
    const std::string cpu = r.Stdout.substr(expected.size());
    if (cpu != "\n") {
        EXPECT_EQ(SystemInfo::CPUBrandString() + "\n", cpu);
    }
    EXPECT_FALSE(SystemInfo::CPUBrandString().empty());
}
