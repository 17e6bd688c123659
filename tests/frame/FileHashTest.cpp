/*
 * Compares the MD5 text of files with what Python's hashlib gives for the same bytes, and checks
 * that input which cannot be read yields empty text instead of a digest.
 */
#include "frame/FileHash.h"

#include "tests/support/DroppedPrivileges.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using corvane::test::RunPythonCode;
using corvane::test::TempHome;
using corvane::test::WriteFile;
using platform::FolderItem;

TEST(FileHash, AgreesWithHashlibAcrossChunkBoundaries)
{
    TempHome home;
    std::vector<std::string> paths;
    // The sizes lie just below, at and above 4000 and at twice that; 123457 is 30 times 4000 plus
    // 3457, so it ends in a partial piece.
    for (size_t size : {0u, 1u, 3999u, 4000u, 4001u, 8000u, 123457u}) {
        std::string data(size, '\0');
        // The pattern repeats every 256 bytes and 4000 is not a multiple of 256, so pieces of 4000
        // hashed in the wrong order change the digest.
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>((i * 31 + size) & 0xff);
        paths.push_back(home.Sub("f" + std::to_string(size)));
        WriteFile(paths.back(), data);
    }
    const auto py = RunPythonCode(
        "import sys,hashlib\nfor p in sys.argv[1:]: print(hashlib.md5(open(p,'rb').read()).hexdigest().upper())", paths);
    ASSERT_EQ(py.ExitCode, 0) << py.Stderr;
    std::string ours;
    for (const auto& p : paths)
        ours += FileHash::MD5(FolderItem(p)) + "\n";
    EXPECT_EQ(ours, py.Stdout);
    // An existing empty file has a digest of its own, unlike a missing one.
    EXPECT_EQ(FileHash::MD5(FolderItem(paths[0])), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(FileHash, NoFileOrAnUnreadableItemGivesEmptyText)
{
    TempHome home;
    EXPECT_EQ(FileHash::MD5(std::nullopt), "");
    EXPECT_EQ(FileHash::MD5(FolderItem(home.Sub("missing"))), "");
    EXPECT_EQ(FileHash::MD5(FolderItem(home.Path())), "");
    std::filesystem::create_directory_symlink(home.Path(), home.Sub("folder-link"));
    EXPECT_EQ(FileHash::MD5(FolderItem(home.Sub("folder-link"))), "");
#if defined(__linux__)
    WriteFile(home.Sub("secret"), "x");
    chmod(home.Sub("secret").c_str(), 0);
    // Privileges go only after the file is made and its mode cleared; root could read it despite
    // mode 0.
    corvane::test::DroppedPrivileges asAnyUser;
    EXPECT_EQ(FileHash::MD5(FolderItem(home.Sub("secret"))), "");
#endif
}
