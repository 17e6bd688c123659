/*
 * Shows log lines in one window that is built on demand and lets the user clear or save them.
 * InstallLogHook has to run before any line can arrive; from then on the log writer's hook passes
 * each line through Instance to Append. Instance reuses the window held in gLogWindow or builds
 * and shows a fresh one. The text area is the only store, so Append, Clear and Save all work on
 * its current contents.
 */
#include "frame/ui/winLog.h"

#include "frame/AppHelper.h"
#include "frame/AppVMK.h"
#include "frame/LogToFileAndWindow.h"
#include "platform/AtomicFile.h"
#include "platform/ByteString.h"
#include "platform/Date.h"
#include "platform/Dialogs.h"
#include "platform/ui/Build.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/TextArea.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

using namespace platform::ui;

namespace {

// A QPointer turns null when its object is destroyed, so a deleted window reads as none instead of
// leaving a dangling pointer.
QPointer<winLog> gLogWindow;

const char* const kEndOfLine = "\n";

constexpr LockFlags kLockRightBottom{.Right = true, .Bottom = true};
constexpr LockFlags kLockLeftBottom{.Left = true, .Bottom = true};
constexpr LockFlags kLockLeftRightBottom{.Left = true, .Right = true, .Bottom = true};

const WindowSpec kWindowSpec{
    .Title = "Log",
    .Width = winLog::kWidth,
    .Height = winLog::kHeight,
    .MinWidth = 64,
    .MinHeight = 64,
    .MaxWidth = 32000,
    .MaxHeight = 32000,
    .Resizeable = true,
    .CloseButton = true,
    .MinimizeButton = true,
    .MaximizeButton = false,
    .MenuBarVisible = true,
};

} // namespace

winLog& winLog::Instance()
{
    // Both tests are needed: null covers first use and a destroyed window, IsClosed a closed
    // window whose object still exists.
    if (!gLogWindow || gLogWindow->IsClosed()) {
        // Set only after the constructor returns, so nothing in the constructor may log through
        // the hook: Instance would still find no window and start another.
        gLogWindow = new winLog();
        gLogWindow->Show();
    }
    return *gLogWindow;
}

bool winLog::Exists() noexcept { return gLogWindow && !gLogWindow->IsClosed(); }

void winLog::InstallLogHook()
{
    // Captures no window but asks Instance for each line, so the hook stays valid after the window
    // is closed.
    LogToFileAndWindow::SetWindowHook([](const std::string& line) { Instance().Append(line); });
}

winLog::winLog()
{
    Apply(kWindowSpec);

    // Not read-only, so what Save writes includes the user's own edits.
    txtLog = Build<TextArea>(*this, {.Name = "txtLog",
                                     .At = {20, 14, 646, 468},
                                     .Locks = kLockAll,
                                     .Text = "",
                                     .Font = {.Name = "System"},
                                     .TextColor = {0, 0, 0},
                                     .BackColor = {255, 255, 255},
                                     .Multiline = true,
                                     .ReadOnly = false,
                                     .ScrollbarVertical = true,
                                     .ScrollbarHorizontal = false,
                                     .Border = true,
                                     .AcceptTabs = false,
                                     .HideSelection = true,
                                     .LimitText = 0,
                                     .TabIndex = 0});
    // Ends at 586 + 80 = 666, level with the text area (20 + 646), which leaves 20 of kWidth as
    // margin.
    btnClear = Build<PushButton>(*this, {.Name = "btnClear",
                                         .At = {586, 494, 80, 22},
                                         .Locks = kLockRightBottom,
                                         .Caption = "Clear",
                                         .Font = {.Name = "System"},
                                         .TabIndex = 1,
                                         .Action = [this] { btnClear_Action(); }});
    btnSave = Build<PushButton>(*this, {.Name = "btnSave",
                                        .At = {20, 494, 80, 22},
                                        .Locks = kLockLeftBottom,
                                        .Caption = "Save",
                                        .Font = {.Name = "System"},
                                        .TabIndex = 2,
                                        .Action = [this] { btnSave_Action(); }});
    chkScroll = Build<CheckBox>(*this, {.Name = "chkScroll",
                                        .At = {112, 494, 462, 20},
                                        .Locks = kLockLeftRightBottom,
                                        .Caption = "Automatic Scroll",
                                        .Font = {.Name = "System"},
                                        .Value = true,
                                        .TabIndex = 3});
}

void winLog::Event_Open()
{
    SetTop(kTopWhenOpened);
    // On a screen 1920 wide, a window 686 wide gets left 1234; without a primary screen the left
    // position stays as it was.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        SetLeft(screen->geometry().width() - Width());
}

void winLog::Append(const std::string& text)
{
    txtLog->AppendText(text + kEndOfLine);
    // Read for every line, so a change of the box counts from the next one. Length is taken after
    // the append, which makes the target the end of the new text.
    if (chkScroll->Value())
        txtLog->SetScrollPosition(txtLog->LineNumAtCharPos(txtLog->Length()));
}

void winLog::btnClear_Action() { txtLog->SetText(""); }

std::string winLog::SuggestedFileName(const std::string& sqlDateTime)
{
    // "2011-06-10 14:23:05" becomes "2011.06.10 14.23.05", as a colon is not allowed in file names
    // on every platform.
    const std::string stamp = platform::ReplaceAll(platform::ReplaceAll(sqlDateTime, ":", "."), "-", ".");
    return "Log " + stamp + " " + AppHelper::Name(App()) + ".txt";
}

void winLog::btnSave_Action()
{
    // The suggested time is fixed before the dialog opens, but the text is read after it returns.
    // No file chosen ends the save silently.
    const auto file = platform::GetSaveFolderItem("txt", SuggestedFileName(platform::Date::Now().SQLDateTime()));
    if (!file)
        return;
    // Written whole or not at all, so that a failed save never leaves half a log behind.
    if (!platform::ReplaceFileAtomically(*file, txtLog->Text()))
        platform::MsgBox("Unable To Save");
}
