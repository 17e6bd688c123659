#pragma once
// The main page: a spinner, a status line, the button "Block iTunes Auto Sync Now!" and a link line
// to the maker's web site. The button starts the page's worker, which checks the iTunes version
// recorded in the library, closes iTunes, ends its helper, backs the iTunes preference file up and
// switches automatic sync off. The page's own menu offers the log export and the restore.
//
// A backup is a folder in the Backup folder named by the file date-time of its making
// ("2011-06-10 14.23.05"), holding the copy as "iTunesPrefs.xml" (PrefsBackup); it is in place,
// read back and compared, before the flag is touched.

#include "app/PrefsBackup.h"
#include "frame/ui/HelperWindowVMK.h"
#include "platform/Thread.h"

#include <memory>
#include <string>

class PinWheel;
namespace platform {
class MenuItem;
namespace ui {
class PushButton;
class StaticText;
} // namespace ui
} // namespace platform

class winMain : public HelperWindowVMK {
public:
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 467;
    /// The name of a backup's copy inside its folder.
    static constexpr const char* kBackupFileName = PrefsBackup::kFileName;

    /// The worker's pause between its steps; tests shorten it.
    static inline int StepPauseMilliseconds = 1500;

    winMain();
    ~winMain() override;

    // Controls, in the order they are made.
    platform::ui::StaticText* txtUpdate = nullptr;
    platform::ui::StaticText* StaticText6 = nullptr;
    platform::ui::PushButton* btnDisableAutoSync = nullptr;
    platform::Thread Thread1;
    PinWheel* s5 = nullptr;

    // Handlers.
    void txtUpdate_Open();
    bool StaticText6_MouseDown(int x, int y);
    void StaticText6_MouseEnter();
    void StaticText6_MouseExit();
    /// Starts the worker; the worker disables the button itself.
    void btnDisableAutoSync_Action();
    /// The sync worker, on the page's own cooperative thread.
    void Thread1_Run();
    void s5_Open();
    /// Binds "mnuRestore" and "mnuExport" to this page's handlers.
    void AddMenuHandlers();
    /// Opens a new restore page on top of this one.
    bool _mnuRestore_Action();
    /// Packs the Logs folder into "<name> <file date-time> Log.zip" on the desktop and says whether
    /// that worked.
    bool _mnuExport_Action();
    /// Back to idle after a failure: status without "!", stop picture, button enabled.
    void InitializeUI();
    /// Back to the look of a fresh start (status with "!", stop picture, button enabled), as after a
    /// restore, which may have undone what the worker did. A running worker keeps its own look.
    void ShowReady();

    /// The Tools menu with "mnuRestore" and "mnuExport", shown while this page is on top.
    std::shared_ptr<platform::MenuItem> PageMenu() override;

protected:
    /// Sets the title to the program's name, " for iTunes v" and the version, and hides the File
    /// menu for good (Quit keeps its shortcut).
    void PageOpen() override;

private:
    /// Ends the worker with a message box and the idle look.
    void fail(const std::string& text);
    /// Makes the backup of the preference file; false when it could not be made and verified.
    /// A missing preference file has nothing to back up and is no failure.
    bool makeBackup();
    void pause();

    std::shared_ptr<platform::MenuItem> mMenu;
};
