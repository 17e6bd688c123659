/*
 * Builds alias records with a Python script, parses them and resolves the result to a folder on
 * disk. Parsing works on the bytes alone, while resolving looks at the file system, so the same
 * record can resolve at one moment and fail at the next. The targets therefore lie in temporary
 * folders that each test creates or leaves out. Damaged records are made by changing or cutting
 * the bytes of a good one.
 */
#include "platform/MacAlias.h"

#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::AliasRecord;
using platform::FolderItem;
using platform::ParseAliasRecord;
using platform::ResolveAlias;

namespace {

// An alias record made by the independent builder in tools/.
std::string buildAlias(const QTemporaryDir& dir, const std::string& target, std::vector<std::string> options = {})
{
    // Each call overwrites this one file, which is why the bytes are returned and not the path.
    const std::string out = dir.filePath(QStringLiteral("alias.bin")).toStdString();
    std::vector<std::string> args { "alias", out, "--alias-target", target };
    args.insert(args.end(), options.begin(), options.end());
    const auto r = corvane::test::RunPythonScript(corvane::test::ToolPath("make_itunes_prefs.py"), args);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    return corvane::test::ReadFile(out);
}

} // namespace

TEST(MacAlias, ReadsAndResolvesRecordsOfBothVersions)
{
    QTemporaryDir dir;
    const std::string target = dir.filePath(QStringLiteral("Music/iTunes Ä")).toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(target)));

    struct Case {
        std::vector<std::string> options;
        int version;
        bool posix;
    } cases[] = {
        { { "--alias-version", "2" }, 2, true },
        { { "--alias-version", "3" }, 3, true },
        // Without the POSIX extras the classic "Volume:Folder" path (Mac OS Roman) is used.
        { { "--alias-version", "2", "--no-posix" }, 2, false },
        { { "--alias-version", "3", "--no-posix" }, 3, false },
    };
    for (const auto& c : cases) {
        // Names the failing row in one number: 21 is version 2 with the POSIX extras, 30 is
        // version 3 without them.
        SCOPED_TRACE(c.version * 10 + c.posix);
        const auto rec = ParseAliasRecord(buildAlias(dir, target, c.options));
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->Version, c.version);
        EXPECT_EQ(rec->Kind, 1);
        EXPECT_EQ(rec->VolumeName, "Macintosh HD");
        EXPECT_EQ(rec->TargetName, "iTunes \xC3\x84");
        EXPECT_EQ(rec->POSIXPath, c.posix ? target : "");
        EXPECT_EQ(rec->VolumeMountPoint, c.posix ? "/" : "");
        EXPECT_TRUE(rec->HFSPath.starts_with("Macintosh HD:")) << rec->HFSPath;
        EXPECT_TRUE(rec->HFSPath.ends_with(":Music:iTunes \xC3\x84")) << rec->HFSPath;
        const auto item = ResolveAlias(*rec);
        ASSERT_TRUE(item);
        // Without a POSIX path the colon path must lead to the same folder: the volume name is
        // dropped and the rest is read from the root.
        EXPECT_EQ(item->NativePath(), target);
    }
}

TEST(MacAlias, JoinsThePathToItsVolumesMountPoint)
{
    QTemporaryDir dir;
    const std::string volume = dir.filePath(QStringLiteral("Volumes/Music Disk")).toStdString();
    const std::string target = volume + "/Library/iTunes";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(target)));
    const auto rec
        = ParseAliasRecord(buildAlias(dir, target, { "--mount-point", volume, "--volume-name", "Music Disk" }));
    ASSERT_TRUE(rec);
    // The record holds the path as seen from its volume; only ResolveAlias puts the mount point in
    // front.
    EXPECT_EQ(rec->POSIXPath, "/Library/iTunes");
    EXPECT_EQ(rec->VolumeMountPoint, volume);
    const auto item = ResolveAlias(*rec);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->NativePath(), target);

    // The volume is not mounted: no guessing on the start-up volume.
    ASSERT_TRUE(QDir(QString::fromStdString(volume)).removeRecursively());
    EXPECT_FALSE(ResolveAlias(*rec));
}

TEST(MacAlias, AGoneTargetResolvesToNothing)
{
    QTemporaryDir dir;
    const std::string target = dir.filePath(QStringLiteral("gone")).toStdString();
    const auto rec = ParseAliasRecord(buildAlias(dir, target));
    ASSERT_TRUE(rec);
    EXPECT_FALSE(ResolveAlias(*rec));
    // A record without any path resolves to nothing and not to the root or the current folder.
    EXPECT_FALSE(ResolveAlias(AliasRecord {}));
}

TEST(MacAlias, RejectsWhatIsNoRecordAndStopsAtTruncatedExtras)
{
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString();
    const std::string good = buildAlias(dir, target);
    // The edits below reach up to byte 150 and must lie inside the record.
    ASSERT_GT(good.size(), 150u);

    // Writes a number with its high byte first: 150 becomes 00 96. The record size stands at
    // offset 4 and the version at offset 6.
    auto withU16 = [](std::string bytes, size_t at, uint16_t v) {
        bytes[at] = static_cast<char>(v >> 8);
        bytes[at + 1] = static_cast<char>(v & 0xFF);
        return bytes;
    };
    const std::vector<std::pair<const char*, std::string>> invalid = {
        { "empty", "" },
        { "shorter than a header", good.substr(0, 7) },
        { "version 1", withU16(good, 6, 1) },
        { "version 4", withU16(good, 6, 4) },
        { "record size below the header", withU16(good, 4, 100) },
        { "cut inside the header", good.substr(0, 120) },
    };
    for (const auto& [what, bytes] : invalid)
        EXPECT_FALSE(ParseAliasRecord(bytes)) << what;

    // Extras that run past the record's end are not read; what came before them stays.
    const auto cut = ParseAliasRecord(good.substr(0, good.size() - 20));
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->HFSPath.empty());
    // The record's own size bounds it, whatever follows.
    const auto bounded = ParseAliasRecord(withU16(good, 4, 150) + std::string(64, '\xff'));
    ASSERT_TRUE(bounded);
    EXPECT_TRUE(bounded->HFSPath.empty());
    EXPECT_EQ(ParseAliasRecord(good + "trailing bytes")->POSIXPath, target);
}
