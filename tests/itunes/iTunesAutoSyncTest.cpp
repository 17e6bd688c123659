/*
 * Checks reading and writing of one preference flag, a single letter at a fixed place in the
 * base64 text of a preference file. Each test has MakePrefs write a file in a chosen state, calls
 * AutoSync or SetAutoSync on the library object, then compares the file's bytes with a copy taken
 * beforehand. Reading may rewrite a binary file as XML, so the order of reads and copies matters.
 * A write must either change that one letter or leave the file as it was and return false.
 */
#include "itunes/iTunesClass.h"
#include "itunes/iTunesSpecialFolder.h"

#include "tests/itunes/ITunesPrefs.h"
#include "tests/support/Mounts.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

using corvane::test::MakePrefs;
using corvane::test::ReadFile;
using corvane::test::SamePlist;
using corvane::test::TempHome;
using corvane::test::WriteFile;
using platform::FolderItem;

namespace {

// The iTunes object needs a library; the flag itself lives in the preference file only.
class AutoSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mLibrary = std::make_unique<iTunesClass>(FolderItem(corvane::test::FixturePath("itunes/Small Library.xml")));
        mPrefs = iTunesSpecialFolder::Prefs()->NativePath();
        // MakePrefs and WriteFile put a file straight at this path, so its folder is made first;
        // mkpath also succeeds when the folder exists.
        QDir().mkpath(QString::fromStdString(FolderItem(mPrefs).Parent()->NativePath()));
    }
    // Declared first, so it exists before SetUp asks for the preference path and is destroyed
    // after the library.
    TempHome mHome;
    std::unique_ptr<iTunesClass> mLibrary;
    std::string mPrefs;
};

// Positions where two byte strings of the same length differ.
std::vector<size_t> differences(const std::string& a, const std::string& b)
{
    std::vector<size_t> at;
    EXPECT_EQ(a.size(), b.size());
    // EXPECT_EQ records a size mismatch without stopping, so the shorter length bounds the loop.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            at.push_back(i);
    return at;
}

// Character 19,875 of the pref:130 data text, read with Python from the file as it stands, once
// plistlib has loaded the file.
std::string flagCharacter(const std::string& path)
{
    // The 6 skips the tag "<data>" itself, and index 19874 counted from zero is the 19,875th
    // character, line breaks and indentation included. A file plistlib rejects ends the script
    // with a non-zero exit code. print adds a line end, so callers compare with "E\n".
    const auto r = corvane::test::RunPythonCode(R"PY(
import plistlib, sys
plistlib.load(open(sys.argv[1], "rb"))
t = open(sys.argv[1], encoding="utf-8").read()
s = t.index("<data>", t.index("<key>pref:130:Preferences</key>")) + 6
print(t[s:t.index("</data>", s)][19874])
)PY",
        { path });
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    return r.Stdout;
}

} // namespace

TEST_F(AutoSyncTest, ReadsTheFlagAtItsPlace)
{
    struct Case {
        std::vector<std::string> options;
        bool on;
    } cases[] = {
        { { "--flag", "on" }, true },
        { { "--flag", "off" }, false },
        { { "--flag", "other" }, false },
        { { "--flag", "on", "--format", "binary" }, true },
        { { "--flag", "off", "--format", "binary" }, false },
        { { "--flag", "on", "--pref-length", "1000" }, false },
        { { "--flag", "none" }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[1] + (c.options.size() > 2 ? " " + c.options[3] : ""));
        MakePrefs(mPrefs, c.options);
        // One library object serves all cases, so a value remembered from an earlier file would
        // fail here. The call must also precede the next check, since reading is what converts a
        // binary file.
        EXPECT_EQ(mLibrary->AutoSync(), c.on);
        EXPECT_TRUE(ReadFile(mPrefs).starts_with("<?xml")) << "read as XML, converted when binary";
    }
    std::filesystem::remove(mPrefs);
    EXPECT_FALSE(mLibrary->AutoSync());
    EXPECT_FALSE(std::filesystem::exists(mPrefs));
}

TEST_F(AutoSyncTest, WritingChangesExactlyOneCharacter)
{
    MakePrefs(mPrefs, { "--flag", "on" });
    const std::string before = ReadFile(mPrefs);
    ASSERT_TRUE(mLibrary->AutoSync());

    EXPECT_TRUE(mLibrary->SetAutoSync(false));
    const std::string off = ReadFile(mPrefs);
    const auto changed = differences(before, off);
    // An assertion that stops the test, because changed[0] is read next.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(before[changed[0]], 'A');
    EXPECT_EQ(off[changed[0]], 'E');
    // Python finds the new letter at the place and plistlib still loads the file.
    EXPECT_EQ(flagCharacter(mPrefs), "E\n");
    EXPECT_FALSE(mLibrary->AutoSync());

    EXPECT_TRUE(mLibrary->SetAutoSync(true));
    EXPECT_EQ(ReadFile(mPrefs), before) << "back to A";
    EXPECT_TRUE(mLibrary->SetAutoSync(true)) << "already on";
    EXPECT_EQ(ReadFile(mPrefs), before);
}

TEST_F(AutoSyncTest, ABinaryFileIsSavedAsXmlWithTheOneChange)
{
    MakePrefs(mPrefs, { "--flag", "on", "--format", "binary", "--alias-target", mHome.Path() });
    // The binary file is copied before the first AutoSync call, which replaces it with XML.
    const std::string original = mHome.Sub("original.plist");
    WriteFile(original, ReadFile(mPrefs));
    EXPECT_TRUE(mLibrary->AutoSync());
    // Taken after the conversion, so the later comparison counts only the letter changed by the
    // write.
    const std::string xml = ReadFile(mPrefs);
    ASSERT_TRUE(xml.starts_with("<?xml"));
    EXPECT_TRUE(SamePlist(mPrefs, original)) << "the conversion keeps every value";

    EXPECT_TRUE(mLibrary->SetAutoSync(false));
    EXPECT_EQ(differences(xml, ReadFile(mPrefs)).size(), 1u);
    EXPECT_FALSE(mLibrary->AutoSync());
}

TEST_F(AutoSyncTest, WritesNothingWhereTheFlagIsNotFound)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;
    } cases[] = {
        { "another letter at the place", { "--flag", "other" } },
        { "data text too short", { "--flag", "on", "--pref-length", "1000" } },
        { "no pref:130 key", { "--flag", "none" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakePrefs(mPrefs, c.options);
        const std::string before = ReadFile(mPrefs);
        EXPECT_FALSE(mLibrary->SetAutoSync(false));
        EXPECT_FALSE(mLibrary->SetAutoSync(true));
        EXPECT_EQ(ReadFile(mPrefs), before);
    }
    // Line ends that XML reading rewrites: the parsed text is not the file's bytes, so no write.
    MakePrefs(mPrefs, { "--flag", "on" });
    // A parser turns each CR LF into one LF, so a character after 100 line ends sits 100 bytes
    // further on in the file than in the parsed text.
    std::string crlf;
    for (char ch : ReadFile(mPrefs))
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    WriteFile(mPrefs, crlf);
    EXPECT_FALSE(mLibrary->SetAutoSync(false));
    EXPECT_EQ(ReadFile(mPrefs), crlf);

    std::filesystem::remove(mPrefs);
    EXPECT_FALSE(mLibrary->SetAutoSync(false));
    EXPECT_FALSE(std::filesystem::exists(mPrefs)) << "a missing file is not created";
}

#if defined(__linux__)
TEST_F(AutoSyncTest, AFailedSaveIsReportedAndLeavesTheFileAsItWas)
{
    MakePrefs(mPrefs, { "--flag", "on" });
    const std::string before = ReadFile(mPrefs);
    const QString folder = QString::fromStdString(FolderItem(mPrefs).Parent()->NativePath());
    // Starts as true so that only a false returned by SetAutoSync passes the check below.
    bool written = true;
    {
        // The whole folder is read-only, so neither rewriting the file nor creating a replacement
        // beside it can succeed. The block ends the mount's lifetime before the file is compared.
        corvane::test::ReadOnlyMount readOnly(folder);
        ASSERT_TRUE(readOnly.IsMounted());
        written = mLibrary->SetAutoSync(false);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(mPrefs), before);
    EXPECT_TRUE(mLibrary->AutoSync());
}
#endif
