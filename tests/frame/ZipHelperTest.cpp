/*
 * Packs folders and single files into zip archives and reads them back with Python, so a reader
 * independent of the packing code judges the result. ZipFolder puts the folder's own name in front
 * of its entries and goes down into subfolders, while ZipFile adds one file under a prefix. Links,
 * missing items and unreadable files are passed over, and the archive stays readable. It has to be
 * finished, by Close or by the end of the object, before it is read.
 */
#include "frame/ZipHelper.h"

#include "tests/support/DroppedPrivileges.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempHome.h"
#include "tests/support/ZipListing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using corvane::test::ReadZipWithPython;
using corvane::test::TempHome;
using corvane::test::WriteFile;
using platform::FolderItem;
using platform::ZipArchive;

namespace {

// Keeps the order of the archive, so comparing the result also checks the order of packing.
std::vector<std::string> names(const corvane::test::ZipListing& listing)
{
    std::vector<std::string> out;
    for (const auto& e : listing.Entries)
        out.push_back(e.Name);
    return out;
}

} // namespace

TEST(ZipHelper, LogsFolderIsPackedInListingOrderWithoutFoldersOrLinks)
{
    TempHome home;
    const std::string logs = home.Sub("data/Logs");
    WriteFile(logs + "/2011-06-10 14.23.05 Corvane Log.txt", "2011-06-10 14:23:05 first run\n");
    WriteFile(logs + "/2011-06-11 09.00.00 Corvane Log.txt", "2011-06-11 09:00:00 second run\n");
    fs::create_directories(logs + "/empty");
    WriteFile(logs + "/old/archived.txt", "old");
    WriteFile(logs + "/zzz.txt", "last");
    WriteFile(home.Sub("private/secret.txt"), "not for export");
    // Both links lead out of the folder. Following either would carry the private file into the
    // archive.
    fs::create_symlink(home.Sub("private/secret.txt"), logs + "/link-to-file");
    fs::create_directory_symlink(home.Sub("private"), logs + "/link-to-folder");

    const std::string path = home.Sub("Desktop/Corvane 2011-06-12 10.00.00.zip");
    fs::create_directories(home.Sub("Desktop"));
    {
        // The inner scope ends the archive object, which completes the file before Python opens
        // it.
        auto zip = ZipArchive::Create(FolderItem(path));
        ASSERT_TRUE(zip);
        ZipHelper::ZipFolder(*zip, FolderItem(logs), "");
    }
    const auto listing = ReadZipWithPython(path);
    ASSERT_TRUE(listing.Ok) << listing.Error;
    // Names start at Logs, not at the data folder above it. The empty folder leaves no entry, and
    // the file in old comes in its sorted place before zzz.txt.
    EXPECT_EQ(names(listing), (std::vector<std::string>{"Logs/2011-06-10 14.23.05 Corvane Log.txt",
                                                        "Logs/2011-06-11 09.00.00 Corvane Log.txt",
                                                        "Logs/old/archived.txt", "Logs/zzz.txt"}));
    // Stops here on a wrong count, since the checks below index entries 0 and 2.
    ASSERT_EQ(listing.Entries.size(), 4u);
    EXPECT_EQ(listing.Entries[0].Data, "2011-06-10 14:23:05 first run\n");
    EXPECT_EQ(listing.Entries[2].Data, "old");
    // Method 8 is deflate in the zip format, used here even for texts of a few bytes.
    for (const auto& e : listing.Entries)
        EXPECT_EQ(e.CompressType, 8) << e.Name;
}

TEST(ZipHelper, PrefixesAndSingleFiles)
{
    TempHome home;
    WriteFile(home.Sub("Logs/a.txt"), "a");
    WriteFile(home.Sub("loose.txt"), "loose");
    fs::create_symlink(home.Sub("loose.txt"), home.Sub("loose-link"));
    const std::string path = home.Sub("p.zip");
    auto zip = ZipArchive::Create(FolderItem(path));
    ASSERT_TRUE(zip);
    // The prefix brings its own slash: export/ and the folder name give export/Logs/a.txt.
    ZipHelper::ZipFolder(*zip, FolderItem(home.Sub("Logs")), "export/");
    ZipHelper::ZipFile(*zip, FolderItem(home.Sub("loose.txt")), "x/");
    // This link, the missing file and the missing folder below add no entry and raise no error.
    ZipHelper::ZipFile(*zip, FolderItem(home.Sub("loose-link")), "x/");
    ZipHelper::ZipFile(*zip, FolderItem(home.Sub("missing.txt")), "x/");
    ZipHelper::ZipFolder(*zip, FolderItem(home.Sub("no-folder")), "");
    ASSERT_TRUE(zip->SetComment("global comment"));
    // Closed by hand, as the object lives on to the end of the test while the file is read below.
    ASSERT_TRUE(zip->Close());

    const auto listing = ReadZipWithPython(path);
    ASSERT_TRUE(listing.Ok) << listing.Error;
    EXPECT_EQ(names(listing), (std::vector<std::string>{"export/Logs/a.txt", "x/loose.txt"}));
    EXPECT_EQ(listing.Comment, "global comment");
}

#if defined(__linux__)
TEST(ZipHelper, UnreadableFilesAreSkipped)
{
    TempHome home;
    WriteFile(home.Sub("Logs/a.txt"), "a");
    WriteFile(home.Sub("Logs/b.txt"), "b");
    chmod(home.Sub("Logs/a.txt").c_str(), 0);
    const std::string path = home.Sub("u.zip");
    {
        // Root may read a file of mode 0, so the test gives up its privileges for this block. The
        // archive is declared later and therefore destroyed first, which means it is also finished
        // without them.
        corvane::test::DroppedPrivileges asAnyUser;
        auto zip = ZipArchive::Create(FolderItem(path));
        ASSERT_TRUE(zip);
        ZipHelper::ZipFolder(*zip, FolderItem(home.Sub("Logs")), "");
    }
    const auto listing = ReadZipWithPython(path);
    ASSERT_TRUE(listing.Ok) << listing.Error;
    // The unreadable file comes first in the folder, so finding b.txt shows that packing went on
    // after it.
    EXPECT_EQ(names(listing), std::vector<std::string>{"Logs/b.txt"});
}
#endif
