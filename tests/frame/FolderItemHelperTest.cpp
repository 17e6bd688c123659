/*
 * Builds small trees in a temporary home, hands their root to DeleteAll and looks at what is left
 * on disk. Links count as plain entries: the link goes and its target stays. Whatever resists
 * deletion keeps its parent folders alive, while its siblings still go. The trees are made and
 * checked without the code under test.
 */
#include "frame/FolderItemHelper.h"

#include "tests/support/DroppedPrivileges.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using corvane::test::ReadFile;
using corvane::test::TempHome;
using corvane::test::WriteFile;
using platform::FolderItem;

TEST(FolderItemHelper, DeleteAllRemovesTheTreeButNeverFollowsLinks)
{
    TempHome home;
    WriteFile(home.Sub("outside/keep.txt"), "keep");
    WriteFile(home.Sub("Temp/a.txt"), "a");
    WriteFile(home.Sub("Temp/sub/b.txt"), "b");
    WriteFile(home.Sub("Temp/sub/deeper/c.txt"), "c");
    fs::create_directories(home.Sub("Temp/empty"));
    fs::create_directory_symlink(home.Sub("outside"), home.Sub("Temp/sub/folder-link"));
    fs::create_symlink(home.Sub("outside/keep.txt"), home.Sub("Temp/file-link"));
    fs::create_symlink(home.Sub("nowhere"), home.Sub("Temp/dangling"));

    FolderItemHelper::DeleteAll(FolderItem(home.Sub("Temp")));
    // symlink_status looks at the entry itself. A plain exists would follow a link and report
    // false for a dangling one that was left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.Sub("Temp"))));
    EXPECT_EQ(ReadFile(home.Sub("outside/keep.txt")), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(home.Sub("outside")), fs::directory_iterator()), 1);

    // A link given directly goes, its target stays.
    fs::create_directory_symlink(home.Sub("outside"), home.Sub("link"));
    FolderItemHelper::DeleteAll(FolderItem(home.Sub("link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.Sub("link"))));
    EXPECT_EQ(ReadFile(home.Sub("outside/keep.txt")), "keep");

    // A single file; a missing item is left alone.
    FolderItemHelper::DeleteAll(FolderItem(home.Sub("outside/keep.txt")));
    EXPECT_FALSE(fs::exists(home.Sub("outside/keep.txt")));
    FolderItemHelper::DeleteAll(FolderItem(home.Sub("never-there")));
    EXPECT_TRUE(fs::exists(home.Sub("outside")));
}

#if defined(__linux__)
TEST(FolderItemHelper, WhatCannotBeDeletedStaysWithTheFoldersAboveIt)
{
    TempHome home;
    WriteFile(home.Sub("Temp/a.txt"), "a"); // visited after the locked folder
    WriteFile(home.Sub("Temp/locked/stuck.txt"), "x");
    WriteFile(home.Sub("Temp/locked-sibling.txt"), "y");
    WriteFile(home.Sub("Temp/z.txt"), "z");
    // Mode 0500 allows listing and entering the folder but not removing entries from it, so
    // stuck.txt stays, and with it locked and Temp.
    ASSERT_EQ(chmod(home.Sub("Temp/locked").c_str(), 0500), 0);

    {
        corvane::test::DroppedPrivileges asAnyUser;
        FolderItemHelper::DeleteAll(FolderItem(home.Sub("Temp")));
    }
    EXPECT_TRUE(fs::exists(home.Sub("Temp/locked/stuck.txt")));
    EXPECT_FALSE(fs::exists(home.Sub("Temp/locked-sibling.txt")));
    EXPECT_FALSE(fs::exists(home.Sub("Temp/z.txt")));
    EXPECT_FALSE(fs::exists(home.Sub("Temp/a.txt")));
    // Write permission has to come back, or an ordinary user could not remove the folder's
    // contents later.
    chmod(home.Sub("Temp/locked").c_str(), 0700);
}
#endif

TEST(FolderItemHelper, DeepTreesDoNotNeedADeepStack)
{
    TempHome home;
    std::string path = home.Sub("Temp");
    // Two characters per level add 600 to the path, so a much higher count could run into the
    // system's path length limit.
    for (int i = 0; i < 300; ++i)
        path += "/d";
    fs::create_directories(path);
    WriteFile(path + "/leaf.txt", "leaf");
    FolderItemHelper::DeleteAll(FolderItem(home.Sub("Temp")));
    EXPECT_FALSE(fs::exists(home.Sub("Temp")));
}
