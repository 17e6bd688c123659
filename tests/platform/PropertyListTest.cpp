/*
 * Converts binary property lists to XML and measures the result against Python's plistlib, an
 * independent reader and writer. Python scripts, two of them built on a shared sample, write the
 * input files into a temporary folder; the tests then convert the bytes or the file and compare
 * the outcome with plistlib's own XML or with what plistlib loads from it. Input that cannot be
 * converted must give no value, or false with the file unchanged. For malformed lists, a helper
 * joins raw objects, an offset table and a trailer.
 */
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

// Runs the code with the arguments from sys.argv[1] on and returns what it printed. A failing
// script marks the test as failed and shows its error text, but the caller carries on with
// whatever was printed.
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
    // Both files keep the order in which the sample lists its keys, so the byte comparison below
    // covers the order of keys as well.
    python(std::string(kSample) + R"PY(
open(sys.argv[1], "wb").write(plistlib.dumps(sample, fmt=plistlib.FMT_BINARY, sort_keys=False))
open(sys.argv[2], "wb").write(plistlib.dumps(sample, sort_keys=False))
)PY",
        { bin, xml });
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
        { path });
    // Without a binary file to start from, the conversion below would have nothing to do.
    ASSERT_TRUE(PropertyList::IsBinary(ReadFile(path)));
    ASSERT_TRUE(PropertyList::ConvertFileToXML(FolderItem(path)));
    const std::string converted = ReadFile(path);
    EXPECT_TRUE(converted.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    // The script also sends the sample through plistlib's own binary form. If that second result
    // is True, the sample survives a round trip, and a False in the first place points at the
    // conversion. Python takes -0.0 as equal to 0.0, a difference that shows in the byte
    // comparison of the test above.
    EXPECT_EQ(python(std::string(kSample) + R"PY(
sample["classic line end"] = "one\rtwo"
loaded = plistlib.load(open(sys.argv[1], "rb"))
print(loaded == sample, plistlib.loads(plistlib.dumps(sample, fmt=plistlib.FMT_BINARY)) == sample)
)PY",
                  { path }),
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

    // The last entry begins with the right eight bytes, so a look at the header alone would accept
    // it. Its final 32 bytes, read as a trailer, ask for offsets 127 bytes wide.
    const std::vector<std::pair<const char*, std::string>> untouched = {
        { "xml", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict/>\n</plist>\n" },
        { "text", "not a property list" },
        { "empty", "" },
        { "broken binary", std::string("bplist00") + std::string(40, '\x7f') },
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
    // XML 1.0 allows no control character below a space but tab, line feed and carriage return.
    // The binary form can hold the bell character, so this list is readable but has no XML
    // equivalent.
    python(R"PY(
import plistlib, sys
open(sys.argv[1], "wb").write(plistlib.dumps({"bell": "ring\x07"}, fmt=plistlib.FMT_BINARY))
)PY",
        { path });
    const std::string before = ReadFile(path);
    EXPECT_FALSE(PropertyList::BinaryToXML(before));
    EXPECT_FALSE(PropertyList::ConvertFileToXML(FolderItem(path)));
    EXPECT_EQ(ReadFile(path), before) << "the file keeps its binary form";
}

namespace {

// A binary property list of one-byte offsets and references around the given objects.
std::string bplist(const std::vector<std::string>& objects, uint8_t top = 0)
{
    // The header takes eight bytes, so the first object lies at offset 8.
    std::string out = "bplist00";
    std::string table;
    for (const auto& o : objects) {
        // An offset must fit in one byte, so every object, and the table after them, has to start
        // below 256.
        table += static_cast<char>(out.size());
        out += o;
    }
    const auto tableAt = static_cast<uint8_t>(out.size());
    out += table;
    std::string trailer(32, '\0');
    // Bytes 6 and 7 give the widths of an offset and of a reference. The object count, the top
    // object and the table's place are big-endian numbers of eight bytes ending at 15, 23 and 31,
    // so for small values setting the last byte is enough.
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = static_cast<char>(objects.size());
    trailer[23] = static_cast<char>(top);
    trailer[31] = static_cast<char>(tableAt);
    return out + trailer;
}

} // namespace

TEST(PropertyList, RefusesMalformedBinaryLists)
{
    using S = std::string;
    // Object 0 is a dictionary of one pair whose key is object 1 and whose value is object 2. The
    // objects start at 8, 11 and 13, and the table at 14. If the helper built unreadable lists,
    // every refusal below would pass for the wrong reason; this case rules that out.
    ASSERT_EQ(PropertyList::BinaryToXML(bplist({ S("\xD1\x01\x02", 3), S("\x51k"), S("\x09") })).value_or(""),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n\t<key>k</key>\n"
        "\t<true/>\n</dict>\n</plist>\n")
        << "the well-formed control case";

    // Each of the 40 arrays holds the next one twice, and the last holds the true value twice.
    // Nothing refers back to itself, so looking for cycles does not catch it, yet written out in
    // full its 41 objects would become 2^40 values.
    std::vector<std::string> dag;
    for (int i = 0; i < 40; ++i)
        dag.push_back(S("\xA2") + static_cast<char>(i + 1) + static_cast<char>(i + 1));
    dag.push_back(S("\x09"));
    // Each list breaks one rule while the helper keeps the rest well formed, except the last two,
    // which are written out by hand. The string claims five characters and has two, and the
    // reference asks for object 7 in a list of one. The integer beyond the range is exactly 2^64,
    // one more than the "huge" value in the sample, which does convert.
    const std::vector<std::pair<const char*, std::string>> cases = {
        { "integer key", bplist({ S("\xD1\x01\x02", 3), S("\x10\x05", 2), S("\x09") }) },
        { "array holding itself", bplist({ S("\xA1\x00", 2) }) },
        { "null", bplist({ S("\x00", 1) }) },
        { "set", bplist({ S("\xC1\x01", 2), S("\x09") }) },
        { "reference past the objects", bplist({ S("\xA1\x07", 2) }) },
        { "string longer than the data",
            bplist({ S("\x55"
                       "ab") }) },
        { "length that is no integer", bplist({ S("\x4F\x51x") }) },
        { "top object out of range", bplist({ S("\x09") }, 3) },
        { "unpaired surrogate", bplist({ S("\x61\xD8\x00", 3) }) },
        { "non-ASCII in an ASCII string", bplist({ S("\x51\xE9") }) },
        { "integer of 32 bytes", bplist({ S("\x15") + S(32, '\x01') }) },
        { "integer beyond 2^64", bplist({ S("\x14") + S(7, '\0') + S("\x01") + S(8, '\0') }) },
        { "doubling references", bplist(dag) },
        { "no trailer", S("bplist00\x09") },
        { "trailer pointing nowhere", S("bplist00\x09") + S(31, '\xff') + S(1, '\x08') },
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_FALSE(PropertyList::BinaryToXML(bytes)) << what;
}
