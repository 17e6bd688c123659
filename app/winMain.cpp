/*
 * Builds the page's controls and menu, and runs the job that blocks automatic sync on a
 * cooperative thread reporting through those same controls. A button press starts Thread1, whose
 * body goes through the shared opening steps, a backup where one is needed, and the switching off
 * of the flag. A failed step goes through fail(), which tells the user and brings the idle look
 * back; success keeps a look of its own. The restore page, opened from the menu, reports back
 * through ClosedAfterRun, which leads to ShowReady.
 */
#include "app/winMain.h"

#include "app/App.h"
#include "app/MenuBar1.h"
#include "app/PrefsBackup.h"
#include "app/WorkerMessages.h"
#include "app/WorkerSteps.h"
#include "app/winBackup.h"
#include "frame/AppHelper.h"
#include "frame/DateHelper.h"
#include "frame/LogToFileAndWindow.h"
#include "frame/Settings.h"
#include "frame/ZipHelper.h"
#include "itunes/iTunesClass.h"
#include "itunes/iTunesSpecialFolder.h"
#include "itunes/ui/PinWheel.h"
#include "platform/Date.h"
#include "platform/Dialogs.h"
#include "platform/Menu.h"
#include "platform/SpecialFolder.h"
#include "platform/desktop/Desktop.h"
#include "platform/ui/Build.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/StaticText.h"

#include <QPointer>

using namespace platform::ui;

namespace {

constexpr const char* kIdleText = "Do Not Plug In Your iPhone, iPod, or iPad";
// The first status, unlike the idle one, ends with "!".
constexpr const char* kReadyText = "Do Not Plug In Your iPhone, iPod, or iPad!";

} // namespace

winMain::winMain()
{
    Apply({.Width = kWidth, .Height = kHeight, .Locks = kLockAll, .EraseBackground = false});

    txtUpdate = Build<StaticText>(*this, {.Name = "txtUpdate",
                                          .At = {0, 335, 460, 35},
                                          .Text = kReadyText,
                                          .Font = {.Name = "System", .Size = 19, .Bold = true},
                                          .TextAlign = kAlignCenter,
                                          .TextColor = {0, 0, 0},
                                          .Multiline = false,
                                          .Selectable = false,
                                          .TabIndex = 12,
                                          .Open = [this] { txtUpdate_Open(); }});
    StaticText6 = Build<StaticText>(*this, {.Name = "StaticText6",
                                            .At = {0, 437, 460, 20},
                                            .Text = "Visit " + App().DisplayCompanyUrl() + " For More Great Software!",
                                            .Font = {.Name = "System"},
                                            .TextAlign = kAlignCenter,
                                            .TextColor = {0x00, 0x00, 0xFF},
                                            .Multiline = false,
                                            .Selectable = false,
                                            .TabIndex = 14,
                                            .MouseDown = [this](int x, int y) { return StaticText6_MouseDown(x, y); },
                                            .MouseEnter = [this] { StaticText6_MouseEnter(); },
                                            .MouseExit = [this] { StaticText6_MouseExit(); }});
    btnDisableAutoSync = Build<PushButton>(*this, {.Name = "btnDisableAutoSync",
                                                   .At = {119, 381, 223, 44},
                                                   .Caption = "Block iTunes Auto Sync Now!",
                                                   .Font = {.Name = "System"},
                                                   .Default = false,
                                                   .Cancel = false,
                                                   .TabIndex = 15,
                                                   .Action = [this] { btnDisableAutoSync_Action(); }});
    // Only wires the thread up; nothing runs until the button's action calls Run.
    Thread1.OnRun = [this](platform::Thread&) { Thread1_Run(); };
    // Whatever the worker did not expect, the page is usable again once the user was told.
    Thread1.AfterUnhandledException = [this](platform::Thread&) { InitializeUI(); };
    s5 = Build<PinWheel>(*this, {.Name = "s5",
                                 .At = {70, 6, 320, 320},
                                 .DoubleBuffer = false,
                                 .EraseBackground = true,
                                 .AcceptFocus = false,
                                 .TabIndex = 0,
                                 .Open = [this] { s5_Open(); }});

    // The item names are the keys that AddMenuHandlers binds by, so a name changed here must
    // change there too.
    mMenu = std::make_shared<platform::MenuItem>("ToolsMenu", "&Tools");
    mMenu->Append(std::make_shared<platform::MenuItem>("mnuRestore", "Restore iTunes Preferences..."));
    mMenu->Append(std::make_shared<platform::MenuItem>("mnuExport", "Save Log Archive To Desktop"));
    AddMenuHandlers();
}

winMain::~winMain()
{
    // The worker uses the controls: it stops before they go.
    Thread1.Kill();
}

void winMain::PageOpen()
{
    Title = AppHelper::Name(App()) + " for iTunes v" + App().VersionNumber;
    // FileMenu may answer null, and then there is nothing to hide.
    if (const auto file = FileMenu())
        file->SetVisible(false);
}

void winMain::txtUpdate_Open() { txtUpdate->SetTextSize(17); }

bool winMain::StaticText6_MouseDown(int, int)
{
    // The address opened comes from the settings and not from the label, whose text is built from
    // DisplayCompanyUrl: changing one does not change the other.
    platform::ShowURL(Settings::Current().SupportPageUrl);
    return false;
}

void winMain::StaticText6_MouseEnter()
{
    StaticText6->SetMouseCursor(Cursor::PointingFinger);
    StaticText6->SetUnderline(true);
}

// Undoes both changes of MouseEnter, so that the line looks like a link only while the pointer is
// over it.
void winMain::StaticText6_MouseExit()
{
    StaticText6->SetMouseCursor(Cursor::Standard);
    StaticText6->SetUnderline(false);
}

void winMain::btnDisableAutoSync_Action() { Thread1.Run(); }

void winMain::s5_Open() {}

void winMain::AddMenuHandlers()
{
    AddMenuHandler("mnuRestore", [this] { return _mnuRestore_Action(); });
    AddMenuHandler("mnuExport", [this] { return _mnuExport_Action(); });
}

bool winMain::_mnuRestore_Action()
{
    // A new page each time, so that its list shows the Backup folder as it is now.
    auto* page = new winBackup();
    // A restore may switch automatic sync on again: "OK to Plug In" would no longer hold.
    page->ClosedAfterRun = [self = QPointer<winMain>(this)] {
        // The QPointer turns null once this page is destroyed, so a restore page that closes later
        // calls nothing instead of a dead object.
        if (self)
            self->ShowReady();
    };
    page->Show(true);
    return true;
}

bool winMain::_mnuExport_Action()
{
    // The name is built once because the file and both messages use it; a second reading of the
    // clock could give the user a name that does not exist.
    const std::string name = AppHelper::Name(App()) + " " + DateHelper::DateTimeFilePath(platform::Date::Now()) + " Log.zip";
    const bool written
        = ZipHelper::ZipFolderToFile(platform::SpecialFolder::Desktop().Child(name), App().LogFolder, "global comment");
    // Only an archive that was written completely is reported as made.
    if (written)
        platform::MsgBox("The log file " + name + " has been created on your desktop.");
    else
        platform::MsgBox(WorkerMessages::Contact("The log file " + name + " could not be created on your desktop."));
    return true;
}

// Serves fail() as well as the handler for unexpected exceptions, so the button comes back on
// after either; a control that the worker newly disables must be enabled here too.
void winMain::InitializeUI()
{
    txtUpdate->SetText(kIdleText);
    s5->Initialize();
    btnDisableAutoSync->SetEnabled(true);
}

void winMain::ShowReady()
{
    // Without this check, a restore page closed while the worker is busy would enable the button
    // and reset the wheel in the middle of the job.
    if (Thread1.State() != platform::Thread::States::NotRunning)
        return;
    txtUpdate->SetText(kReadyText);
    s5->Initialize();
    btnDisableAutoSync->SetEnabled(true);
}

std::shared_ptr<platform::MenuItem> winMain::PageMenu() { return mMenu; }

// The order matters: iTunes and its helper are dealt with before the preference file is copied,
// and the copy is made before the flag is changed. An early way out must go through fail(), or the
// button stays disabled.
void winMain::Thread1_Run()
{
    btnDisableAutoSync->SetEnabled(false);
    s5->Working();

    iTunesClass& itunes = *App::Instance().iTunes;
    // The shared steps know nothing of this page: they show their status and wait through these
    // two callbacks, which run on the worker's thread.
    const auto failure = WorkerSteps::PrepareiTunes(
        itunes, [this](const std::string& step) { txtUpdate->SetText(step); }, [this] { pause(); });
    if (failure) {
        fail(*failure);
        return;
    }

    pause();
    txtUpdate->SetText("Stopping iTunes Auto Sync");
    // The flag is read only when a backup exists already. A flag that cannot be read may be on.
    const bool noBackupYet = !App().BackupFolder || App().BackupFolder->Count() == 0;
    // With no backup yet, the short circuit skips ReadAutoSync and goes straight to makeBackup.
    // With a backup present, the reading Off skips the copy, and any other reading makes a new
    // one. A copy that fails ends the job here, with the flag untouched.
    if ((noBackupYet || itunes.ReadAutoSync() != AutoSyncFlag::Reading::Off) && !makeBackup()) {
        fail(WorkerMessages::Contact("Cannot Stop iTunes Auto Sync."));
        return;
    }
    // Runs even when the flag was just read as Off; that reading decides only about the backup.
    if (!itunes.AbleToStopAutoSync()) {
        fail(WorkerMessages::Contact("Cannot Stop iTunes Auto Sync."));
        return;
    }

    pause();
    // Success does not use InitializeUI, which would replace the final status and the finished
    // wheel with the idle look. The button still has to come back on, so that the job can be run
    // again.
    btnDisableAutoSync->SetEnabled(true);
    txtUpdate->SetText("OK to Plug In Your iPhone, iPod, or iPad");
    s5->Done();
}

// Does not stop the worker by itself, so the caller has to return right after it. The controls are
// reset after the message box, which keeps the button disabled until the user has answered.
void winMain::fail(const std::string& text)
{
    platform::MsgBox(text);
    InitializeUI();
}

// Puts Thread1 to sleep, so it belongs in the worker's code only. A successful run pauses four
// times, twice in the shared steps and twice here: at 1500 milliseconds that is 6 seconds of
// waiting.
void winMain::pause() { Thread1.Sleep(StepPauseMilliseconds); }

bool winMain::makeBackup()
{
    const auto prefs = iTunesSpecialFolder::Prefs();
    // Tested before the Backup folder: with no preference file the answer is true even if that
    // folder is missing too.
    if (!prefs)
        return true;
    if (!App().BackupFolder)
        return false;
    // The callback lets Make wait on the worker's own thread without knowing about it.
    return PrefsBackup::Make(*App().BackupFolder, *prefs, [this](int ms) { Thread1.Sleep(ms); });
}
