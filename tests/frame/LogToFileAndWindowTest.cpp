/*
 * Runs the log writer against real files in a temporary home folder and compares what lands on
 * disk. A writer gets its target once and separate switches for file, window and date, which the
 * tests set before logging. A target that cannot be written costs the line but must not reach the
 * caller as an exception. The window hook is static and so shared by the writers of the whole
 * process, which is why the test that installs one also takes it out. The last test covers the
 * escaping that a caller applies to outside text before logging it.
 */
#include "frame/LogToFileAndWindow.h"

#include "tests/support/Fixtures.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;
using corvane::test::ReadFile;
using corvane::test::TempHome;
using platform::Date;
using platform::FolderItem;

namespace {

// The form 2011-06-10 14:23:05. It is a raw string, so the backslashes reach the regex unchanged.
const std::string kStamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})";

// Files this process holds open under `path`.
int openDescriptorsOn(const std::string& path)
{
    // Each entry in this folder is a link to what the descriptor has open. The descriptor used for
    // the listing itself appears too, but it points at the folder and so is not counted.
    int n = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // A descriptor can be gone by the time its link is read. The error code overload then
        // returns an empty path, which does not match, where the other overload would throw.
        if (fs::read_symlink(fd.path(), ec) == path)
            ++n;
    }
    return n;
}

// Clears the static hook even when a failed ASSERT leaves the test early. Otherwise later tests
// would call a hook that refers to a vector already destroyed.
struct HookGuard {
    ~HookGuard() { LogToFileAndWindow::SetWindowHook({}); }
};

} // namespace

TEST(LogToFileAndWindow, DatedLinesAreAppendedAndTheFileIsClosedBetweenCalls)
{
    TempHome home;
    const std::string path = home.Sub("Logs/2011-06-10 14.23.05 Corvane Log.txt");
    fs::create_directories(home.Sub("Logs"));
    LogToFileAndWindow log{FolderItem(path)};
    log.LogToFile = true;
    log.LogWithDateAndTime = true;

    // Taken on both sides of the calls, so the stamp found in the file can be bounded from below
    // and above.
    const Date before = Date::Now();
    log.Log("abc");
    EXPECT_EQ(openDescriptorsOn(path), 0);
    log.Log("second line");
    log.LogDateAndTime();
    const Date after = Date::Now();

    const std::string text = ReadFile(path);
    // LogDateAndTime logs a stamp as its text, and the date switch puts another in front, so the
    // third line holds two.
    EXPECT_TRUE(std::regex_match(text, std::regex("(" + kStamp + ") abc\n" + kStamp + " second line\n" + kStamp + " "
                                                  + kStamp + "\n")))
        << text;
    // The first 19 characters are the stamp: ten for the date, one space, eight for the time.
    const auto stamped = Date::FromSQLDateTime(text.substr(0, 19));
    ASSERT_TRUE(stamped);
    EXPECT_LE(before, *stamped);
    EXPECT_LE(*stamped, after);

    // A file deleted between two calls is made again, with only the later lines.
    fs::remove(path);
    log.Log("again");
    EXPECT_TRUE(std::regex_match(ReadFile(path), std::regex(kStamp + " again\n"))) << ReadFile(path);
}

TEST(LogToFileAndWindow, UndatedTextIsWrittenByteForByte)
{
    TempHome home;
    // The date switch stays off here, so the expected bytes hold nothing but the texts and one
    // line feed after each.
    LogToFileAndWindow log{FolderItem(home.Sub("plain.txt"))};
    log.LogToFile = true;
    log.Log("abc");
    log.Log("two\nlines");
    log.Log("");
    // The s suffix keeps the length of the literal. Without it the text would end at the zero byte
    // and the invalid UTF-8 after it would go untested.
    log.Log("nul\0\xff\xfe bytes"s);
    log.Log("caf\xc3\xa9\r");
    EXPECT_EQ(ReadFile(home.Sub("plain.txt")), "abc\ntwo\nlines\n\nnul\0\xff\xfe bytes\ncaf\xc3\xa9\r\n"s);
}

TEST(LogToFileAndWindow, WritersThatMayNotWriteCreateNothing)
{
    TempHome home;
    LogToFileAndWindow off{FolderItem(home.Sub("off.txt"))};
    // The date switch alone does not turn writing on; both calls below must leave the disk
    // untouched.
    off.LogWithDateAndTime = true;
    off.Log("x");
    off.LogDateAndTime();
    LogToFileAndWindow never{FolderItem(home.Sub("never.txt"))};
    // No line is logged through this writer: construction and the switch must not make the file on
    // their own.
    never.LogToFile = true;
    // Has no target at all, so the line has nowhere to go and is dropped.
    LogToFileAndWindow noFile;
    noFile.LogToFile = true;
    noFile.Log("nowhere");
    EXPECT_FALSE(fs::exists(home.Sub("off.txt")));
    EXPECT_FALSE(fs::exists(home.Sub("never.txt")));
}

TEST(LogToFileAndWindow, LinesThatCannotBeWrittenAreDroppedWithoutAThrow)
{
    TempHome home;
    fs::create_directories(home.Sub("Logs"));
    LogToFileAndWindow log{FolderItem(home.Sub("Logs/run Log.txt"))};
    log.LogToFile = true;
    log.LogWithDateAndTime = true;
    log.Log("first");
    // The file is opened anew for each line, so the missing folder first shows at the next call.
    fs::remove_all(home.Sub("Logs"));
    EXPECT_NO_THROW(log.Log("lost"));
    EXPECT_NO_THROW(log.LogDateAndTime());
    EXPECT_FALSE(fs::exists(home.Sub("Logs"))) << "the folder is not made again";

    fs::create_directories(home.Sub("Logs"));
    // The file holds this line alone: those lost meanwhile were not kept for a later write.
    log.Log("back");
    EXPECT_TRUE(std::regex_match(ReadFile(home.Sub("Logs/run Log.txt")), std::regex(kStamp + " back\n")));

    // A device that refuses every byte; and a folder where the file should be.
    LogToFileAndWindow full{FolderItem("/dev/full")};
    full.LogToFile = true;
    // Longer than a usual stream buffer, so the failure can come up during the write and not just
    // when the file is closed.
    EXPECT_NO_THROW(full.Log(std::string(100000, 'x')));
    LogToFileAndWindow folder{FolderItem(home.Path())};
    folder.LogToFile = true;
    EXPECT_NO_THROW(folder.Log("x"));
}

TEST(LogToFileAndWindow, WindowLinesGoToTheInstalledHook)
{
    TempHome home;
    HookGuard guard;
    LogToFileAndWindow log{FolderItem(home.Sub("w.txt"))};
    log.LogWithDateAndTime = true;
    log.LogToWindow = true;
    // With no hook installed, the window line is dropped quietly.
    EXPECT_NO_THROW(log.Log("before any hook"));

    std::vector<std::string> lines;
    LogToFileAndWindow::SetWindowHook([&lines](const std::string& line) { lines.push_back(line); });
    log.Log("shown");
    log.LogToWindow = false;
    log.Log("not shown");
    ASSERT_EQ(lines.size(), 1u);
    // The hook gets the line with its stamp but without a line feed; the match covers the whole
    // string and would fail on one.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(kStamp + " shown"))) << lines[0];
    EXPECT_FALSE(fs::exists(home.Sub("w.txt"))) << "LogToFile is off";

    // A failing window must not cost the file its line, so the exception has to be caught inside
    // Log.
    LogToFileAndWindow::SetWindowHook([](const std::string&) { throw std::runtime_error("window gone"); });
    log.LogToWindow = true;
    log.LogToFile = true;
    EXPECT_NO_THROW(log.Log("still logged"));
    EXPECT_TRUE(std::regex_match(ReadFile(home.Sub("w.txt")), std::regex(kStamp + " still logged\n")));
}

TEST(LogToFileAndWindow, OutsideTextIsEscapedToStayInItsLine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"10.3", "10.3"},
        {"", ""},
        {"10.3\n2011-06-10 14:23:05 Stop Auto Sync", "10.3\\n2011-06-10 14:23:05 Stop Auto Sync"},
        {"a\r\nb\rc", "a\\r\\nb\\rc"},
        {"tab\there", "tab\\there"},
        {"nul\0esc\x1b del\x7f"s, "nul\\x00esc\\x1B del\\x7F"},
        {"\x01\x1f", "\\x01\\x1F"},
        // A backslash is doubled, so that an escape in the log always stands for a character.
        {"C:\\n", "C:\\\\n"},
        // NEL (U+0085) and the Unicode line and paragraph separators; other characters stay.
        {"a\xc2\x85" "b\xe2\x80\xa8" "c\xe2\x80\xa9" "d", "a\\u0085b\\u2028c\\u2029d"},
        {"\xc2\x80\xc2\x9f", "\\u0080\\u009F"},
        {"caf\xc3\xa9 \xc2\xa0\xe2\x80\xa6 Bj\xc3\xb6rk", "caf\xc3\xa9 \xc2\xa0\xe2\x80\xa6 Bj\xc3\xb6rk"},
        // Bytes of broken UTF-8 are left as they are, even cut off at the end.
        {"\xff\xfe\xc2", "\xff\xfe\xc2"},
        {"x\xe2\x80", "x\xe2\x80"},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(LogToFileAndWindow::OneLine(text), escaped) << text;

    // Logged, it stays one dated line.
    TempHome home;
    LogToFileAndWindow log{FolderItem(home.Sub("one.txt"))};
    log.LogToFile = true;
    log.LogWithDateAndTime = true;
    // Unescaped, the line break would start a second line that reads like a dated entry of its
    // own.
    log.Log("Version " + LogToFileAndWindow::OneLine("10.3\r\n2011-06-10 14:23:05 forged"));
    EXPECT_TRUE(std::regex_match(ReadFile(home.Sub("one.txt")),
                                 std::regex(kStamp + R"( Version 10\.3\\r\\n2011-06-10 14:23:05 forged\n)")))
        << ReadFile(home.Sub("one.txt"));
}
