// Whether a path is root's own, on real folders: the test's own folders stand for root's (the check
// lets their owner ask for their own, which for root is root's), and items of another user's are given
// away where the test may (as root), else the test's own folder is the first of another user's for
// root.
#include "platform/RootsOwn.h"

#include "tests/support/ActingAsUser.h"
#include "tests/support/Fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

using platform::ForeignItem;
using platform::ForeignItemBelow;
using platform::ForeignItemOnTheWayTo;
using platform::PathEnd;

namespace {

namespace fs = std::filesystem;

std::string owned(uid_t uid)
{
    const passwd* entry = getpwuid(uid);
    return "owned by " + (entry ? std::string(entry->pw_name) : "user " + std::to_string(uid));
}

std::string describe(const std::optional<ForeignItem>& item)
{
    return item ? item->Path + " " + item->Why : "none";
}

class RootsOwn : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mTop = fs::canonical(mDir.path().toStdString()).string();
    }
    std::string At(const std::string& relative) const { return mTop + "/" + relative; }
    void Folder(const std::string& relative, mode_t mode)
    {
        fs::create_directories(At(relative));
        ASSERT_EQ(chmod(At(relative).c_str(), mode), 0) << relative;
    }
    void File(const std::string& relative, mode_t mode)
    {
        corvane::test::WriteFile(At(relative), "x");
        ASSERT_EQ(chmod(At(relative).c_str(), mode), 0) << relative;
    }
    void Link(const std::string& relative, const std::string& target) { fs::create_symlink(target, At(relative)); }

    QTemporaryDir mDir;
    std::string mTop;
};

} // namespace

TEST_F(RootsOwn, APathIsOwnWhereEveryItemOnTheWayIsAndOnlyItsOwnerMayMakeItemsWhereTheyAreMade)
{
    Folder("a/b", 0755);
    Folder("a/c", 0755);
    File("a/file.txt", 0644);
    File("a/open.txt", 0666);
    Folder("open", 0777);
    Folder("group", 0775);
    Folder("sticky", 01777);
    Folder("sticky/inside", 0755);
    Folder("c", 0777);
    Link("link-a", "a");
    Link("link-abs", At("a"));
    Link("link-open", "open/x");
    Link("link-sticky", "sticky/missing");
    Link("loop1", "loop2");
    Link("loop2", "loop1");
    Link("linkb", "a/b");

    struct Case {
        const char* what;
        std::string path;
        PathEnd end;
        std::optional<ForeignItem> expected;
    };
    const Case cases[] = {
        {"folders of its own", At("a/b"), PathEnd::Folder, std::nullopt},
        {"what is missing is made in a folder of its own", At("a/missing/more"), PathEnd::Folder, std::nullopt},
        {"a file where a folder is needed", At("a/file.txt"), PathEnd::Folder,
         ForeignItem{At("a/file.txt"), "not a folder"}},
        {"a file on the way", At("a/file.txt/x"), PathEnd::Folder, ForeignItem{At("a/file.txt"), "not a folder"}},
        {"a file of its own", At("a/file.txt"), PathEnd::File, std::nullopt},
        {"a file that others may write", At("a/open.txt"), PathEnd::File,
         ForeignItem{At("a/open.txt"), "writable by others"}},
        {"a file that is missing", At("a/missing.txt"), PathEnd::File, std::nullopt},
        {"a folder open to all on the way", At("open/x"), PathEnd::Folder,
         ForeignItem{At("open"), "writable by others"}},
        {"a folder that its group may write", At("group"), PathEnd::Folder,
         ForeignItem{At("group"), "writable by others"}},
        {"a sticky folder on the way to what is there", At("sticky/inside"), PathEnd::Folder, std::nullopt},
        {"a sticky folder in which the item would be made", At("sticky/missing"), PathEnd::Folder,
         ForeignItem{At("sticky"), "writable by others"}},
        {"a sticky folder at the end", At("sticky"), PathEnd::Folder, ForeignItem{At("sticky"), "writable by others"}},
        {"a link of its own to a folder of its own", At("link-a/b"), PathEnd::Folder, std::nullopt},
        {"a link by the whole path", At("link-abs/b"), PathEnd::Folder, std::nullopt},
        {"a link into a folder open to all", At("link-open"), PathEnd::Folder,
         ForeignItem{At("open"), "writable by others"}},
        {"a link to nothing in a sticky folder", At("link-sticky"), PathEnd::Folder,
         ForeignItem{At("sticky"), "writable by others"}},
        {"links that name each other", At("loop1"), PathEnd::Folder,
         ForeignItem{At("loop1"), "one of too many links in a row"}},
        // Through a link, ".." is the parent of the folder the link names (a/c), not of the link (c).
        {"a parent reached through a link", At("linkb/../c"), PathEnd::Folder, std::nullopt},
    };
    const uid_t self = geteuid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = ForeignItemOnTheWayTo(c.path, c.end, self);
        EXPECT_EQ(describe(found), describe(c.expected));
    }
}

// For the system's root an item of any other user's is foreign: on the way, as a link, through a link,
// and anywhere below the program's own folder.
TEST_F(RootsOwn, AnItemOfAnotherUsersIsNamedWithItsOwner)
{
    const corvane::test::UserIds other = corvane::test::OtherUserOrThisOne();
    Folder("a", 0755);
    Folder("theirs/inner", 0755);
    Link("their-link", "a");
    Link("link-to-theirs", "theirs/inner");
    Folder("tree/x/y", 0755);
    File("tree/x/y/z", 0644);
    for (const std::string& item : {At("theirs"), At("theirs/inner"), At("their-link"), At("tree/x/y/z")})
        ASSERT_EQ(lchown(item.c_str(), other.uid, other.gid), 0) << item;
    // An ordinary user can give nothing away: the first of their folders above is then the first
    // item that is not root's.
    const bool givenAway = other.uid != geteuid();
    const std::string why = owned(givenAway ? other.uid : geteuid());
    std::string firstOfTheirs = mTop;
    for (fs::path above = mTop; above != above.root_path(); above = above.parent_path()) {
        struct stat st {};
        ASSERT_EQ(lstat(above.c_str(), &st), 0);
        if (st.st_uid != 0)
            firstOfTheirs = above.string();
    }
    const auto first = [&](const std::string& item) { return givenAway ? item : firstOfTheirs; };
    struct Case {
        const char* what;
        std::optional<ForeignItem> found;
        ForeignItem expected;
    };
    const Case cases[] = {
        {"a folder on the way",
         ForeignItemOnTheWayTo(At("theirs/inner/x"), PathEnd::Folder),
         {first(At("theirs")), why}},
        {"a link", ForeignItemOnTheWayTo(At("their-link"), PathEnd::Folder), {first(At("their-link")), why}},
        {"through a link", ForeignItemOnTheWayTo(At("link-to-theirs"), PathEnd::Folder), {first(At("theirs")), why}},
        {"deep below", ForeignItemBelow(At("tree")), {givenAway ? At("tree/x/y/z") : At("tree/x"), why}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(c.found), describe(c.expected));
    }
    // Nothing but the folder that the path leads to is looked into.
    EXPECT_EQ(describe(ForeignItemOnTheWayTo(At("tree"), PathEnd::Folder, geteuid())), "none");
}

TEST_F(RootsOwn, BelowAFolderEveryItemIsLookedAtAndNoLinkFollowed)
{
    const uid_t self = geteuid();
    Folder("own/Backup/2011-06-10 14.23.05", 0755);
    File("own/Backup/2011-06-10 14.23.05/iTunesPrefs.xml", 0600);
    Folder("own/Logs", 0700);
    Folder("outside", 0777);
    // Links stay links: what they name is no item of the folder's.
    Link("own/Logs/to-outside", At("outside"));
    Link("own/to-nothing", At("missing"));
    EXPECT_EQ(describe(ForeignItemBelow(At("own"), self)), "none");
    EXPECT_EQ(describe(ForeignItemBelow(At("missing"), self)), "none") << "no folder, nothing below it";

    Folder("own/Temp/open", 0777);
    EXPECT_EQ(describe(ForeignItemBelow(At("own"), self)), At("own/Temp/open") + " writable by others");
    ASSERT_EQ(chmod(At("own/Temp/open").c_str(), 0755), 0);

    std::string deep = "own/Temp/open";
    for (int i = 0; i < 70; ++i)
        deep += "/d";
    Folder(deep, 0755);
    const auto tooDeep = ForeignItemBelow(At("own"), self);
    ASSERT_TRUE(tooDeep);
    EXPECT_EQ(tooDeep->Why, "too deep to be looked into");
}
