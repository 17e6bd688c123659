// The computer facts, checked against what Python reads from the same system.
#include "platform/SystemInfo.h"

#include "platform/Numbers.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Mounts.h"
#include "tests/support/Python.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace SystemInfo = platform::SystemInfo;

#if defined(__linux__)
// Works the ID out a second time in Python: an HMAC-SHA256 with the raw identifier as key and the
// application name as message, cut to the first 32 hex digits and put in upper case. A change to
// any of these steps in MachineID fails here.
TEST(SystemInfo, MachineIDIsAKeyedHashOfTheMachineIdentifier)
{
    // The identifier is this test's own, on a small filesystem over the folder where the system
    // keeps it (seen by this thread alone), so the test runs alike on every machine.
    const std::string folder = std::filesystem::exists("/var/lib/dbus") ? "/var/lib/dbus" : "/var/lib";
    // Where /var/lib/dbus is missing, the mount covers its parent, so the writes below still land
    // on the test's own filesystem.
    corvane::test::SmallFilesystem identifiers(QString::fromStdString(folder), 64 * 1024);
    ASSERT_TRUE(identifiers.IsMounted());

    std::vector<std::string> ids;
    for (const std::string raw : {"0f8c3a6e5b2d4e1f9a7b6c5d4e3f2a1b", "5e0a1c7d9b3f42e68a1d0c2b4f6e8a9c"}) {
        // The file ends in a newline but Python gets the identifier without it, so the IDs agree
        // only if the newline stays out of the key.
        corvane::test::WriteFile("/var/lib/dbus/machine-id", raw + "\n");
        const std::string id = SystemInfo::MachineID("Corvane test");
        const auto r = corvane::test::RunPythonCode(
            "import hmac, hashlib, sys\n"
            "print(hmac.new(sys.argv[1].encode(), b'Corvane test', hashlib.sha256).hexdigest()[:32].upper())\n",
            {raw});
        ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
        EXPECT_EQ(id + "\n", r.Stdout) << raw;
        EXPECT_EQ(SystemInfo::MachineID("Corvane test"), id) << "stable";
        EXPECT_NE(SystemInfo::MachineID("another program"), id) << "specific to the application";
        // The ID is in upper case, so the identifier is raised too; searched for in lower case it
        // could never match, and the check would prove nothing.
        EXPECT_EQ(id.find(QByteArray::fromStdString(raw).toUpper().toStdString()), std::string::npos)
            << "never the raw identifier";
        ids.push_back(id);
    }
    EXPECT_NE(ids[0], ids[1]) << "specific to the machine";
}
#endif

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
    // Without a model name in cpuinfo only the newline is left, and there is nothing to compare;
    // the name must still not be empty.
    if (cpu != "\n") {
        EXPECT_EQ(SystemInfo::CPUBrandString() + "\n", cpu);
    }
    EXPECT_FALSE(SystemInfo::CPUBrandString().empty());
}
