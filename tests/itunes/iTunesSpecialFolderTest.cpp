/*
 * Checks where the library file, the preference file and the application are looked for, and how
 * stored file URLs become paths. Except for the URL table, the tests make a TempHome before asking
 * for a path, so the files they write and the lookups they check meet in the same temporary
 * folders. The helpers put a library file or a preference file in place, and found() then gives
 * the lookup's answer as text. The lookup reads the preferences for an alias to the library folder
 * and uses the iTunes folder in Music when there is no usable one. It may rewrite the preference
 * file on the way, so a test that compares contents must copy them first.
 */
#include "itunes/iTunesSpecialFolder.h"

#include "platform/Crypto.h"
#include "platform/SpecialFolder.h"
#include "tests/itunes/ITunesPrefs.h"
#include "tests/support/TempHome.h"

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>

using corvane::test::MakePrefs;
using corvane::test::ReadFile;
using corvane::test::TempHome;
using corvane::test::WriteFile;
using platform::FolderItem;

namespace {

// Asked anew at each call and never stored, because the path belongs to the TempHome of the
// moment.
std::string prefsPath()
{
    return iTunesSpecialFolder::Prefs()->NativePath();
}

// A library file named `name` in `folder` (made when missing).
std::string putLibrary(const std::string& folder, const std::string& name)
{
    // Succeeds for a folder that already exists, so a second library file can be put beside the
    // first.
    QDir().mkpath(QString::fromStdString(folder));
    const std::string path = folder + "/" + name;
    // A stub is enough, since these tests look only at which path is found and never load the
    // library.
    WriteFile(path, "<dict>\n");
    return path;
}

std::string found()
{
    // An empty result becomes the text "(none)", so one EXPECT_EQ covers both outcomes and a
    // failure prints something readable.
    const auto f = iTunesSpecialFolder::MusicLibraryMac();
    return f ? f->NativePath() : "(none)";
}

// Preferences whose alias data is the given text.
std::string prefsWithAliasText(const std::string& dataText)
{
    // The text goes between the data tags as it is, neither encoded nor escaped. That lets a
    // caller store broken base64, but a text with "<" or "&" would break the XML itself.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>alis:1:iTunes Library Location</key>\n\t<data>\n\t"
        + dataText + "\n\t</data>\n</dict>\n</plist>\n";
}

} // namespace

TEST(iTunesSpecialFolder, NamesTheFilesInTheUsersFolders)
{
    TempHome home;
    EXPECT_EQ(prefsPath(), platform::SpecialFolder::Preferences().Child("com.apple.iTunes.plist").NativePath());
    EXPECT_EQ(iTunesSpecialFolder::iTunesApplication()->NativePath(),
        platform::SpecialFolder::Applications().Child("iTunes.app").NativePath());
    EXPECT_FALSE(std::filesystem::exists(prefsPath())) << "answered whether or not it exists";
}

TEST(iTunesSpecialFolder, WithoutAliasTheLibraryIsInTheMusicFoldersITunesFolder)
{
    TempHome home;
    const std::string folder = platform::SpecialFolder::Music().Child("iTunes").NativePath();
    EXPECT_EQ(found(), "(none)");
    const std::string older = putLibrary(folder, "iTunes Music Library.xml");
    // Checked while the older name stands alone, so that the next step shows precedence and not
    // merely that the newer name is known.
    EXPECT_EQ(found(), older);
    const std::string newer = putLibrary(folder, "iTunes Library.xml");
    EXPECT_EQ(found(), newer) << "with both present, \"iTunes Library.xml\" wins";
    EXPECT_EQ(iTunesSpecialFolder::MusicLibrary()->NativePath(), newer);
    EXPECT_FALSE(std::filesystem::exists(prefsPath())) << "a missing preference file is not created";

    // A preference file without the alias key, or that is no property list at all.
    MakePrefs(prefsPath(), { "--flag", "on" });
    EXPECT_EQ(found(), newer);
    WriteFile(prefsPath(), "\x01\x02 not a property list");
    // Bytes that cannot be parsed count as "no alias"; they raise no error and do not stop the
    // search.
    EXPECT_EQ(found(), newer);
    EXPECT_EQ(ReadFile(prefsPath()), "\x01\x02 not a property list") << "left as it was";
}

TEST(iTunesSpecialFolder, TheAliasInThePreferencesNamesTheLibraryFolder)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;
    } cases[] = {
        { "XML, version 2", { "--format", "xml", "--alias-version", "2" } },
        { "XML, version 3", { "--format", "xml", "--alias-version", "3" } },
        { "binary, version 3", { "--format", "binary", "--alias-version", "3" } },
        { "classic path only", { "--format", "binary", "--alias-version", "2", "--no-posix" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made inside the loop, so each case starts without the preferences and library files of
        // the one before.
        TempHome home;
        // A decoy: if the alias were ignored, found() would return this file and the comparison
        // below would fail.
        putLibrary(platform::SpecialFolder::Music().Child("iTunes").NativePath(), "iTunes Library.xml");
        // The space and the ampersand must survive the alias record and, in the XML cases, the
        // escaping in the property list.
        const std::string elsewhere = home.Sub("Shared Disk/iTunes & More");
        const std::string library = putLibrary(elsewhere, "iTunes Music Library.xml");
        auto options = c.options;
        options.insert(options.end(), { "--alias-target", elsewhere });
        MakePrefs(prefsPath(), options);
        // Copied before found() runs, because that call converts the preference file; afterwards
        // there would be nothing left to compare with.
        const std::string original = home.Sub("original.plist");
        WriteFile(original, ReadFile(prefsPath()));
        EXPECT_EQ(found(), library);
        // The preference file is XML now, holding the same values.
        EXPECT_TRUE(ReadFile(prefsPath()).starts_with("<?xml")) << "converted in place";
        EXPECT_TRUE(corvane::test::SamePlist(prefsPath(), original));
    }
}

TEST(iTunesSpecialFolder, AnAliasThatCannotBeUsedFallsBackToTheDefaultFolder)
{
    TempHome home;
    const std::string standard
        = putLibrary(platform::SpecialFolder::Music().Child("iTunes").NativePath(), "iTunes Library.xml");
    // Points at a folder that is gone.
    const std::string gone = home.Sub("Gone/iTunes");
    MakePrefs(prefsPath(), { "--alias-target", gone });
    EXPECT_EQ(found(), standard);
    // Data that is no alias record, no base64, or nothing.
    for (const std::string& text :
        { platform::EncodeBase64("short record"), std::string("%%% no base64 %%%"), std::string("") }) {
        // Rewritten for each text. "short record" is valid base64 but too short for an alias, so
        // it fails at a later step than the text that does not decode.
        WriteFile(prefsPath(), prefsWithAliasText(text));
        EXPECT_EQ(found(), standard) << text;
    }
    // A usable alias to a folder without a library file: no library (no fall-back then).
    const std::string empty = home.Sub("Empty Folder");
    QDir().mkpath(QString::fromStdString(empty));
    MakePrefs(prefsPath(), { "--alias-target", empty });
    // The library in the default folder still exists here, so "(none)" shows that an alias that
    // resolves settles the matter even when its folder holds no library.
    EXPECT_EQ(found(), "(none)");
}

TEST(iTunesSpecialFolder, FileUrlsAsTheLibraryStoresThem)
{
    struct Case {
        const char* url;
        const char* path;
    } cases[] = {
        { "file://localhost/Users/mara/Music/a%20b.mp3", "/Users/mara/Music/a b.mp3" },
        { "file:///Users/mara/Music/a.mp3", "/Users/mara/Music/a.mp3" },
        { "file://localhost/Music/Bj%C3%B6rk/&%2301.mp3", "/Music/Bj\xC3\xB6rk/&#01.mp3" },
        { "file://localhost/a/file://localhost/b", "/a/file:/localhost/b" },
        { "http://localhost/a.mp3", nullptr },
        { "", nullptr },
        { "file://localhost", nullptr },
        // Host names are read without regard to case.
        { "file://LocalHost/Music/a.mp3", "/Music/a.mp3" },
        // Another machine's file, or a path that a decoded zero byte would cut short: no file.
        { "file://otherhost/x", nullptr },
        { "file://127.0.0.1/Music/a.mp3", nullptr },
        { "file://localhost.example/Music/a.mp3", nullptr },
        { "file://localhost/Music/a%00.mp3", nullptr },
        { "file:///Music/%00/a.mp3", nullptr },
    };
    for (const auto& c : cases) {
        const auto item = iTunesSpecialFolder::GetFolderItemFromFileURL(c.url);
        if (c.path) {
            // Ends the whole test on a missing item, since the next line dereferences it.
            ASSERT_TRUE(item) << c.url;
            EXPECT_EQ(item->NativePath(), c.path) << c.url;
        } else {
            EXPECT_FALSE(item) << c.url;
        }
    }
}
