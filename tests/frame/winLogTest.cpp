// The log window: its layout and place, Append with and without automatic scrolling, Clear, Save
// through the save dialog, and the lines that log writers hand to it.
#include "frame/ui/winLog.h"

#include "frame/LogToFileAndWindow.h"
#include "platform/Date.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/TextArea.h"

#include "tests/support/Fixtures.h"
#include "tests/support/Screenshots.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestAppVMK.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

using namespace corvane::test;
using platform::FolderItem;
using platform::ui::Bounds;

namespace {

const std::string kStamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})";

// Gives each test its own home folder and application, and undoes what outlives a test: the log
// hook and the single window are static.
class LogWindow : public ::testing::Test {
protected:
    // The hook goes first, so that a late line cannot make a new window. Exists is asked before
    // Instance, which would otherwise create a window just to close it.
    void TearDown() override
    {
        LogToFileAndWindow::SetWindowHook({});
        if (winLog::Exists())
            winLog::Instance().Close();
        // Deletions put off with deleteLater wait for an event loop, and none runs here. Sending
        // them now gets rid of closed windows while the application still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The text expected after appending these numbers, both ends included, with a line feed after
    // each line.
    static std::string lines(int from, int to)
    {
        std::string text;
        for (int i = from; i <= to; ++i)
            text += "line " + std::to_string(i) + "\n";
        return text;
    }

    TempHome home;
    TestAppVMK app;
};

} // namespace

TEST_F(LogWindow, LayoutAndPlaceOnTheScreen)
{
    // Has to come before the first call of Instance, since that call makes the window.
    ASSERT_FALSE(winLog::Exists());
    winLog& w = winLog::Instance();
    EXPECT_TRUE(winLog::Exists());
    EXPECT_EQ(&winLog::Instance(), &w) << "one window at a time";
    EXPECT_TRUE(w.isVisible()) << "shown at once";
    EXPECT_EQ(w.Title(), "Log");
    EXPECT_EQ(w.Width(), 686);
    EXPECT_EQ(w.Height(), 528);
    EXPECT_TRUE(w.Resizeable());
    EXPECT_EQ(w.MinWidth(), 64);
    EXPECT_EQ(w.MinHeight(), 64);
    // Against the right edge of the main screen, 60 pixels from its top.
    EXPECT_EQ(w.Top(), 60);
    // On a screen 1024 pixels wide, the window of 686 starts at 338.
    EXPECT_EQ(w.Left(), QGuiApplication::primaryScreen()->geometry().width() - 686);

    // Left, top, width and height: 20 + 646 leaves a margin of 20 on the right of the 686 wide
    // window.
    EXPECT_EQ(w.txtLog->GetBounds(), (Bounds{20, 14, 646, 468}));
    EXPECT_EQ(w.txtLog->Text(), "");
    EXPECT_FALSE(w.txtLog->ReadOnly());
    EXPECT_EQ(w.txtLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The Tab key moves on to the next control and is not typed into the log.
    EXPECT_TRUE(w.txtLog->tabChangesFocus());
    EXPECT_EQ(w.btnClear->GetBounds(), (Bounds{586, 494, 80, 22}));
    EXPECT_EQ(w.btnClear->Caption(), "Clear");
    EXPECT_EQ(w.btnSave->GetBounds(), (Bounds{20, 494, 80, 22}));
    EXPECT_EQ(w.btnSave->Caption(), "Save");
    // Ends at 574, which leaves 12 pixels before the Clear button at 586.
    EXPECT_EQ(w.chkScroll->GetBounds(), (Bounds{112, 494, 462, 20}));
    EXPECT_EQ(w.chkScroll->Caption(), "Automatic Scroll");
    EXPECT_TRUE(w.chkScroll->Value());

    // Fills the view for the screenshot. The padding keeps the seconds at two digits.
    for (int i = 1; i <= 40; ++i) {
        const std::string n = std::to_string(i);
        w.Append("2011-06-10 14:23:" + std::string(i < 10 ? "0" : "") + n + " line " + n);
    }
    SaveScreenshot(w, "log-window");

    // The text follows the window on all sides, the buttons keep to their corners.
    w.SetSize(786, 628);
    EXPECT_EQ(w.txtLog->GetBounds(), (Bounds{20, 14, 746, 568}));
    EXPECT_EQ(w.btnClear->GetBounds(), (Bounds{686, 594, 80, 22}));
    EXPECT_EQ(w.btnSave->GetBounds(), (Bounds{20, 594, 80, 22}));
    EXPECT_EQ(w.chkScroll->GetBounds(), (Bounds{112, 594, 562, 20}));
}

TEST_F(LogWindow, AppendScrollsToTheNewestLineOnlyWithAutomaticScroll)
{
    winLog& w = winLog::Instance();
    QScrollBar& bar = *w.txtLog->verticalScrollBar();
    for (int i = 1; i <= 200; ++i)
        w.Append("line " + std::to_string(i));
    EXPECT_EQ(w.txtLog->Text(), lines(1, 200));
    // With nothing to scroll, the maximum would be 0 and the position checks would pass without
    // any scrolling.
    ASSERT_GT(bar.maximum(), 0);
    EXPECT_EQ(w.txtLog->ScrollPosition(), bar.maximum()) << "the newest line is in view";

    // Unchecked: new lines arrive without moving the view.
    QTest::mouseClick(w.chkScroll, Qt::LeftButton, {}, QPoint(8, w.chkScroll->height() / 2));
    ASSERT_FALSE(w.chkScroll->Value());
    // A place near the top but not at it, so a jump to either end by the 60 new lines would show.
    w.txtLog->SetScrollPosition(3);
    for (int i = 201; i <= 260; ++i)
        w.Append("line " + std::to_string(i));
    EXPECT_EQ(w.txtLog->Text(), lines(1, 260));
    EXPECT_EQ(w.txtLog->ScrollPosition(), 3);

    // Checked again: the next line brings the end into view.
    w.chkScroll->SetValue(true);
    w.Append("line 261");
    EXPECT_EQ(w.txtLog->ScrollPosition(), bar.maximum());
    // Shows that the end is not at 3, so the line above really proves a move.
    EXPECT_GT(bar.maximum(), 3);
}

TEST_F(LogWindow, SaveWritesTheTextIntoTheChosenFile)
{
    winLog& w = winLog::Instance();
    w.Append("first");
    // Letters outside ASCII, to check that the window and the saved file keep them as the same
    // UTF-8 bytes.
    w.Append("Grüße, zweite Zeile");
    const std::string text = "first\nGrüße, zweite Zeile\n";
    // Answers the dialogs in place of a user and records them. The answer must be set before Save
    // is pressed, since the file is checked as soon as Press returns.
    ScriptedDialogs dialogs;

    const std::string path = home.Sub("Desktop/saved log.txt");
    std::filesystem::create_directories(home.Sub("Desktop"));
    // Saving has to replace this text, not add to it; the exact comparison below would show any
    // rest.
    WriteFile(path, "an older file of that name\n");
    dialogs.ChooseSaveFile(FolderItem(path));
    const platform::Date before = platform::Date::Now();
    w.btnSave->Press();
    const platform::Date after = platform::Date::Now();
    EXPECT_EQ(ReadFile(path), text);
    EXPECT_TRUE(dialogs.Messages().empty());

    // The suggested name: "Log", the date and time with full stops, the program's name.
    ASSERT_EQ(dialogs.All().size(), 1u);
    EXPECT_EQ(dialogs.All()[0].What, ScriptedDialogs::Kind::SaveFile);
    const std::string suggested = dialogs.All()[0].Text;
    std::smatch m;
    const std::regex form(R"(Log (\d{4})\.(\d{2})\.(\d{2}) (\d{2})\.(\d{2})\.(\d{2}) Corvane\.txt)");
    ASSERT_TRUE(std::regex_match(suggested, m, form)) << suggested;
    // Puts the six numbers back into the form that Date reads: 2011.06.10 14.23.05 becomes
    // 2011-06-10 14:23:05.
    const auto when = platform::Date::FromSQLDateTime(m.str(1) + "-" + m.str(2) + "-" + m.str(3) + " " + m.str(4)
                                                      + ":" + m.str(5) + ":" + m.str(6));
    ASSERT_TRUE(when);
    // Compared as text, which sorts by time in this form. The suggested name carries whole
    // seconds, so finer parts of the two clock readings must not count.
    EXPECT_LE(before.SQLDateTime(), when->SQLDateTime());
    EXPECT_LE(when->SQLDateTime(), after.SQLDateTime());
    EXPECT_EQ(winLog::SuggestedFileName("2011-06-10 14:23:05"), "Log 2011.06.10 14.23.05 Corvane.txt");

    // Cancelled: nothing is written and nothing is said.
    const std::string other = home.Sub("Desktop/other.txt");
    // An empty answer stands for the Cancel button.
    dialogs.ChooseSaveFile(std::nullopt);
    w.btnSave->Press();
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_TRUE(dialogs.Messages().empty());

    // A write that fails says so and leaves the window as it was.
    dialogs.ChooseSaveFile(FolderItem(home.Sub("Desktop/no such folder/log.txt")));
    w.btnSave->Press();
    // The list holds this one message, so the earlier successful and cancelled saves added none.
    EXPECT_EQ(dialogs.Messages(), (std::vector<std::string>{"Unable To Save"}));
    EXPECT_EQ(w.txtLog->Text(), text);
    EXPECT_FALSE(w.IsClosed());
    // Save does not make the missing folder.
    EXPECT_FALSE(std::filesystem::exists(home.Sub("Desktop/no such folder")));
}

TEST_F(LogWindow, WritersHandTheirLinesToTheWindowThroughTheHook)
{
    // Connects the log writers to the window; from here on a line with LogToWindow set can create
    // it.
    winLog::InstallLogHook();
    const std::string path = home.Sub("run.log");
    LogToFileAndWindow quiet{FolderItem(home.Sub("quiet.log"))};
    quiet.LogToFile = true;
    quiet.Log("only to the file");
    EXPECT_FALSE(winLog::Exists()) << "a writer without LogToWindow never makes the window";

    LogToFileAndWindow writer{FolderItem(path)};
    writer.LogToFile = true;
    writer.LogToWindow = true;
    writer.LogWithDateAndTime = true;
    writer.Log("abc");
    ASSERT_TRUE(winLog::Exists());
    // A QPointer turns null once the window is deleted. The comparison near the end therefore
    // cannot mistake a new window at the same address for the old one.
    QPointer<winLog> first = &winLog::Instance();
    EXPECT_TRUE(first->isVisible());
    // A text of two lines is one entry: it gets a single stamp, and its inner line feed stays.
    writer.Log("two\nlines");
    EXPECT_TRUE(std::regex_match(first->txtLog->Text(), std::regex(kStamp + " abc\n" + kStamp + " two\nlines\n")))
        << first->txtLog->Text();

    // Clear empties the window only.
    first->btnClear->Press();
    EXPECT_EQ(first->txtLog->Text(), "");
    // The file still has both entries after the window was emptied.
    EXPECT_TRUE(std::regex_match(ReadFile(path), std::regex(kStamp + " abc\n" + kStamp + " two\nlines\n")));

    // Closed by the user: the next line makes a new, empty window.
    writer.Log("before closing");
    first->Close();
    EXPECT_FALSE(winLog::Exists());
    // Without a stamp, the text of the new window can be compared exactly.
    writer.LogWithDateAndTime = false;
    writer.Log("after");
    ASSERT_TRUE(winLog::Exists());
    EXPECT_NE(&winLog::Instance(), first.data());
    EXPECT_EQ(winLog::Instance().txtLog->Text(), "after\n");
    EXPECT_TRUE(winLog::Instance().isVisible());
}
