#include "platform/PropertyList.h"

#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using corvane::test::ReadFile;
using corvane::test::RunPythonCode;
using corvane::test::WriteFile;
using platform::FolderItem;
namespace PropertyList = platform::PropertyList;

namespace {

// A dictionary with every kind of value that a preference file holds, written by plistlib.
const char* const kSample = R"PY(
import datetime, plistlib, sys
def deep(n):
    d = b"\x00\x01deep" * 40
    for i in range(n):
        d = {"level%d" % i: d, "empty": b""}
    return d
sample = {
    "alis:1:iTunes Library Location": bytes(range(256)) * 3,
    "pref:130:Preferences": bytes((i * 7) % 256 for i in range(20000)),
    "int": 42, "negative": -1, "min": -2**63, "max": 2**63 - 1, "huge": 2**64 - 1, "zero": 0,
    "reals": [0.1, 1.5, -0.0, 3.0, 1e16, 1.5e-7, 123456789.125, 1e300, -2.5e-300, 0.0001],
    "yes": True, "no": False,
    "text": "Mara & Co <home> \"quoted\" caf\u00e9 \u6771\u4eac \U0001F3B5",
    "tabs and lines": "a\tb\nc", "empty string": "",
    "date": datetime.datetime(2011, 6, 10, 14, 23, 5), "old date": datetime.datetime(1950, 1, 2, 3, 4, 5),
    "list": [1, "x", {"k": b"ab"}, [], {}, [[b"z" * 90]]],
    "empty dict": {}, "empty list": [], "empty data": b"",
    "deep": deep(9),
}
)PY";

std::string python(const std::string& code, const std::vector<std::string>& args = {})
{
    const auto r = RunPythonCode(code, args);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    return r.Stdout;
}

} // namespace

TEST(PropertyList, BinaryBecomesTheXmlThatTheSystemToolsWrite)
{
    QTemporaryDir dir;
    const std::string bin = dir.filePath(QStringLiteral("p.bin")).toStdString();
    const std::string xml = dir.filePath(QStringLiteral("p.xml")).toStdString();
    python(std::string(kSample) + R"PY(
open(sys.argv[1], "wb").write(plistlib.dumps(sample, fmt=plistlib.FMT_BINARY, sort_keys=False))
open(sys.argv[2], "wb").write(plistlib.dumps(sample, sort_keys=False))
)PY",
           {bin, xml});
    const auto converted = PropertyList::BinaryToXML(ReadFile(bin));
    ASSERT_TRUE(converted);
    // Byte for byte what plistlib writes: same indentation, line breaks, data lines, number forms.
    EXPECT_EQ(*converted, ReadFile(xml));
}

TEST(PropertyList, ConvertsAFileInPlaceToXmlThatLoadsAsTheSameDictionary)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("com.apple.iTunes.plist")).toStdString();
    // A carriage return survives too (plistlib's own XML would turn it into a line feed).
    python(std::string(kSample) + R"PY(
sample["classic line end"] = "one\rtwo"
open(sys.argv[1], "wb").write(plistlib.dumps(sample, fmt=plistlib.FMT_BINARY))
)PY",
           {path});
    ASSERT_TRUE(PropertyList::IsBinary(ReadFile(path)));
    ASSERT_TRUE(PropertyList::ConvertFileToXML(FolderItem(path)));
    const std::string converted = ReadFile(path);
    EXPECT_TRUE(converted.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    EXPECT_EQ(python(std::string(kSample) + R"PY(
sample["classic line end"] = "one\rtwo"
loaded = plistlib.load(open(sys.argv[1], "rb"))
print(loaded == sample, plistlib.loads(plistlib.dumps(sample, fmt=plistlib.FMT_BINARY)) == sample)
)PY",
                     {path}),
              "True True\n");

    // Now XML: a second conversion leaves every byte alone.
    EXPECT_FALSE(PropertyList::ConvertFileToXML(FolderItem(path)));
    EXPECT_EQ(ReadFile(path), converted);
}

TEST(PropertyList, LeavesEverythingButReadableBinaryListsAlone)
{
    QTemporaryDir dir;
    const std::string missing = dir.filePath(QStringLiteral("missing.plist")).toStdString();
    EXPECT_FALSE(PropertyList::ConvertFileToXML(FolderItem(missing)));
    EXPECT_FALSE(std::filesystem::exists(missing)) << "a missing file is not created";

    const std::vector<std::pair<const char*, std::string>> untouched = {
        {"xml", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict/>\n</plist>\n"},
        {"text", "not a property list"},
        {"empty", ""},
        {"broken binary", std::string("bplist00") + std::string(40, '\x7f')},
    };
    for (const auto& [name, bytes] : untouched) {
        const std::string path = dir.filePath(QString::fromUtf8(name)).toStdString();
        WriteFile(path, bytes);
        EXPECT_FALSE(PropertyList::ConvertFileToXML(FolderItem(path))) << name;
        EXPECT_EQ(ReadFile(path), bytes) << name;
    }
    EXPECT_FALSE(PropertyList::BinaryToXML("<plist/>"));
    EXPECT_FALSE(PropertyList::ConvertFileToXML(FolderItem(dir.path().toStdString()))) << "a folder";
}

TEST(PropertyList, RefusesTextsThatXmlCannotCarry)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("control.plist")).toStdString();
    python(R"PY(
import plistlib, sys
open(sys.argv[1], "wb").write(plistlib.dumps({"bell": "ring\x07"}, fmt=plistlib.FMT_BINARY))
)PY",
           {path});
    const std::string before = ReadFile(path);
    EXPECT_FALSE(PropertyList::BinaryToXML(before));
    EXPECT_FALSE(PropertyList::ConvertFileToXML(FolderItem(path)));
    EXPECT_EQ(ReadFile(path), before) << "the file keeps its binary form";
}
