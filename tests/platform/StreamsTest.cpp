#include "platform/AtomicFile.h"
#include "platform/BinaryStream.h"
#include "platform/TextOutputStream.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using namespace platform;
using corvane::test::ReadFile;
using corvane::test::TempHome;
using corvane::test::WriteFile;

TEST(BinaryStream, FileReadsPastTheEndGiveShortData)
{
    TempHome home;
    WriteFile(home.Sub("f"), std::string("\x00\x5B\x00\x00\x00\x0A", 6));
    auto s = BinaryStream::Open(FolderItem(home.Sub("f")));
    ASSERT_TRUE(s);
    s->LittleEndian = false;
    EXPECT_EQ(s->ReadUInt16(), 91);
    EXPECT_EQ(s->ReadInt32(), 10);
    EXPECT_TRUE(s->EndOfFile());
    EXPECT_EQ(s->ReadInt32(), 0);
    s->SetPosition(4);
    EXPECT_EQ(s->Read(100), std::string("\x00\x0A", 2));
    s->SetPosition(uint64_t{1} << 40);
    EXPECT_EQ(s->Read(4), "");
    EXPECT_EQ(s->Length(), 6u);
    EXPECT_FALSE(BinaryStream::Open(FolderItem(home.Sub("missing"))));
    EXPECT_FALSE(BinaryStream::Open(FolderItem(home.Path())));
}

TEST(BinaryStream, WritesToFilesAndGrowingBlocks)
{
    TempHome home;
    {
        auto s = BinaryStream::Create(FolderItem(home.Sub("out")));
        ASSERT_TRUE(s);
        s->LittleEndian = false;
        EXPECT_TRUE(s->Write("BPrefs"));
        EXPECT_TRUE(s->WriteUInt16(256));
        EXPECT_TRUE(s->WriteUInt8(0x80));
        EXPECT_TRUE(s->Close());
    }
    EXPECT_EQ(ReadFile(home.Sub("out")), std::string("BPrefs\x01\x00\x80", 9));

    auto block = std::make_shared<MemoryBlock>();
    BinaryStream m(block);
    m.WriteInt32(1);
    m.SetPosition(6);
    m.Write("z");
    EXPECT_EQ(block->Size(), 7u);
    EXPECT_EQ(block->ToString(), std::string("\x01\x00\x00\x00\x00\x00z", 7));
    m.SetPosition(0);
    EXPECT_EQ(m.ReadInt32(), 1);
}

TEST(TextOutputStream, AppendsLinesAndCreatesTheFile)
{
    TempHome home;
    FolderItem f(home.Sub("log.txt"));
    for (const char* line : {"one", "two"}) {
        auto t = TextOutputStream::Append(f);
        ASSERT_TRUE(t);
        t->WriteLine(line);
        EXPECT_TRUE(t->Close());
    }
    EXPECT_EQ(ReadFile(home.Sub("log.txt")), "one\ntwo\n");
    EXPECT_FALSE(TextOutputStream::Append(FolderItem(home.Sub("no/such/dir/x"))));
}

TEST(AtomicFile, ReplacesWholeOrLeavesTheOldFile)
{
    TempHome home;
    WriteFile(home.Sub("p.plist"), "old");
    FolderItem f(home.Sub("p.plist"));
    EXPECT_TRUE(ReplaceFileAtomically(f, "new content"));
    EXPECT_EQ(ReadFile(home.Sub("p.plist")), "new content");

    EXPECT_FALSE(ReplaceFileAtomically(FolderItem(home.Sub("missing-dir/p")), "x"));
    EXPECT_FALSE(ReplaceFileAtomically(FolderItem(home.Path()), "x")) << "a folder is never replaced";
    {
        // A write that stops part-way (disk full, quota) is a failure, not a shorter file.
        corvane::test::FileSizeLimit limit(512);
        EXPECT_FALSE(ReplaceFileAtomically(f, std::string(5000, 'x')));
    }
    EXPECT_EQ(ReadFile(home.Sub("p.plist")), "new content");
    FolderItem dir(home.Path());
    for (size_t i = 1; i <= dir.Count(); ++i)
        EXPECT_FALSE(dir.Item(i)->Name().starts_with("p.plist.")) << "temporary file left: " << dir.Item(i)->Name();
}
