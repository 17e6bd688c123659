#include "app/winBackup.h"

#include "app/App.h"
#include "app/WorkerSteps.h"
#include "app/winMain.h"
#include "frame/DateHelper.h"
#include "frame/LogToFileAndWindow.h"
#include "itunes/iTunesClass.h"
#include "itunes/ui/PinWheel.h"
#include "platform/Dialogs.h"
#include "platform/Variant.h"
#include "platform/Yield.h"
#include "platform/ui/Build.h"
#include "platform/ui/Listbox.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/StaticText.h"

#include <memory>
#include <optional>

using namespace platform::ui;
using platform::FolderItem;

namespace {

// After a failure the status ends with a full stop, unlike the page's first "!".
constexpr const char* kIdleText = "Do Not Plug In Your iPhone, iPod, or iPad.";

} // namespace

winBackup::winBackup()
{
    Apply({.Width = kWidth, .Height = kHeight, .Locks = kLockNone, .EraseBackground = true});

    txtUpdate = Build<StaticText>(*this, {.Name = "txtUpdate",
                                          .At = {0, 335, 460, 35},
                                          .Text = "Do Not Plug In Your iPhone, iPod, or iPad!",
                                          .Font = {.Name = "System", .Size = 19, .Bold = true},
                                          .TextAlign = kAlignCenter,
                                          .TextColor = {0, 0, 0},
                                          .Multiline = false,
                                          .Selectable = false,
                                          .TabIndex = 12,
                                          .Open = [this] { txtUpdate_Open(); }});
    btnRestore = Build<PushButton>(*this, {.Name = "btnRestore",
                                           .At = {221, 598, 169, 44},
                                           .Caption = "Restore",
                                           .Font = {.Name = "System"},
                                           .Default = false,
                                           .Cancel = false,
                                           .TabIndex = 15,
                                           .Action = [this] { btnRestore_Action(); }});
    s5 = Build<PinWheel>(*this, {.Name = "s5",
                                 .At = {70, 6, 320, 320},
                                 .DoubleBuffer = false,
                                 .EraseBackground = true,
                                 .AcceptFocus = false,
                                 .TabIndex = 0,
                                 .Open = [this] { s5_Open(); }});
    lstBackup = Build<Listbox>(*this, {.Name = "lstBackup",
                                       .At = {70, 403, 322, 183},
                                       .Locks = kLockAll,
                                       .ColumnCount = 1,
                                       .HasHeading = false,
                                       .Border = true,
                                       .ScrollbarVertical = true,
                                       .ScrollbarHorizontal = false,
                                       .Font = {.Name = "System"},
                                       .TabIndex = 20,
                                       .Open = [this] { lstBackup_Open(); },
                                       .Change = [this] { lstBackup_Change(); }});
    StaticText1 = Build<StaticText>(*this, {.Name = "StaticText1",
                                            .At = {0, 375, 460, 25},
                                            .Text = "Select A Backup To Restore",
                                            .Font = {.Name = "System", .Bold = true},
                                            .TextAlign = kAlignCenter,
                                            .TextColor = {0, 0, 0},
                                            .Multiline = false,
                                            .Selectable = false,
                                            .TabIndex = 21});
    Thread1.OnRun = [this](platform::Thread&) { Thread1_Run(); };
    // Whatever the worker did not expect, the page is usable again once the user was told.
    Thread1.AfterUnhandledException = [this](platform::Thread&) { InitializeUI(); };
    mFiller.OnRun = [this](platform::Thread&) { fillRows(); };
    PushButton1 = Build<PushButton>(*this, {.Name = "PushButton1",
                                            .At = {70, 620, 80, 22},
                                            .Locks = kLockLeftTop,
                                            .Caption = "Back",
                                            .Font = {.Name = "System"},
                                            .Default = false,
                                            .Cancel = false,
                                            .TabIndex = 22,
                                            .Action = [this] { PushButton1_Action(); }});
}

winBackup::~winBackup()
{
    // The worker and the filler use the controls: they stop before the controls go.
    Thread1.Kill();
    mFiller.Kill();
}

void winBackup::txtUpdate_Open() { txtUpdate->SetTextSize(17); }

void winBackup::s5_Open() {}

void winBackup::lstBackup_Open()
{
    const std::optional<FolderItem>& folder = App().BackupFolder;
    lstBackup->DeleteAllRows();
    if (!folder || !folder->Exists())
        return;
    // One reading of the folder: reading it again for every row made a large folder cost the
    // square of its size. The rows come from a thread of the page, since this handler runs on the
    // event loop, where yielding does nothing.
    mItems = folder->Items();
    mFiller.Run();
}

void winBackup::fillRows()
{
    for (const FolderItem& item : mItems) {
        // Anything not named by a file date-time (a file the system's browser left there, a backup
        // still being built) is no backup of ours.
        if (const auto date = DateHelper::StringToDate(item.Name())) {
            lstBackup->AddRow(date->SQLDateTime());
            lstBackup->SetRowTag(lstBackup->LastIndex(),
                                 platform::Variant(std::make_shared<FolderItem>(item.Child(winMain::kBackupFileName))));
        }
        platform::yieldPoint();
    }
    mItems = {};
}

void winBackup::lstBackup_Change() { btnRestore->SetEnabled(lstBackup->ListIndex() >= 0 && !Working()); }

void winBackup::btnRestore_Action()
{
    if (lstBackup->ListIndex() < 0) {
        platform::MsgBox("Please select a backup to restore.");
        return;
    }
    mRan = true;
    Thread1.Run();
}

void winBackup::PushButton1_Action()
{
    Close();
    if (mRan && ClosedAfterRun)
        ClosedAfterRun();
}

void winBackup::InitializeUI()
{
    txtUpdate->SetText(kIdleText);
    s5->Initialize();
    setButtonsEnabled(true);
}

bool winBackup::Working() const { return Thread1.State() != platform::Thread::States::NotRunning; }

bool winBackup::Filling() const { return mFiller.State() != platform::Thread::States::NotRunning; }

void winBackup::Thread1_Run()
{
    // "Back" goes off too: closing the page would pull the controls from under the worker.
    setButtonsEnabled(false);
    s5->Working();

    const auto failure = WorkerSteps::PrepareiTunes(
        *App::Instance().iTunes, [this](const std::string& step) { txtUpdate->SetText(step); }, [this] { pause(); });
    if (failure) {
        fail(*failure);
        return;
    }

    pause();
    // The selection of this moment counts; with none, the tag is empty and reads as not found.
    std::optional<FolderItem> chosen;
    if (const auto copy = lstBackup->RowTag(lstBackup->ListIndex()).AsFolderItem())
        chosen = *copy;
    if (App::Instance().RestorePrefsFile(chosen))
        txtUpdate->SetText("Selected Backup Restored");
    else
        txtUpdate->SetText("Selected Backup File Not Restored.");

    setButtonsEnabled(true);
    s5->Done();
}

void winBackup::fail(const std::string& text)
{
    platform::MsgBox(text);
    InitializeUI();
}

void winBackup::pause() { Thread1.Sleep(StepPauseMilliseconds); }

void winBackup::setButtonsEnabled(bool on)
{
    btnRestore->SetEnabled(on);
    PushButton1->SetEnabled(on);
}
