#pragma once
// The restore page: lists the backups of the iTunes preference file that the main page's worker
// keeps in the Backup folder, and puts the chosen one back in place of the preference file. Its
// worker checks the iTunes version, closes iTunes and ends its helper as the main page's worker
// does, then hands the chosen copy to App::RestorePrefsFile.
//
// Each item of the Backup folder whose name is a file date-time ("2011-06-10 14.23.05") is one row,
// shown as the SQL date-time ("2011-06-10 14:23:05") in the folder's own order; its row tag is the
// copy inside it, "iTunesPrefs.xml". Other items are left out. The folder is read once, when the
// page opens; the rows are then added by a cooperative thread of the page that yields as it goes,
// so that thousands of backups do not freeze the window.

#include "frame/ui/HelperWindowVMK.h"
#include "platform/FolderItem.h"
#include "platform/Thread.h"

#include <functional>
#include <vector>

class PinWheel;
namespace platform::ui {
class Listbox;
class PushButton;
class StaticText;
} // namespace platform::ui

class winBackup : public HelperWindowVMK {
public:
    static constexpr int kWidth = 462;
    static constexpr int kHeight = 662;

    /// The worker's pause between its steps; tests shorten it.
    static inline int StepPauseMilliseconds = 1500;

    winBackup();
    /// Stops the worker first: it must never touch the controls of a closed page.
    ~winBackup() override;

    // Controls, in the order they are made.
    platform::ui::StaticText* txtUpdate = nullptr;
    platform::ui::PushButton* btnRestore = nullptr;
    PinWheel* s5 = nullptr;
    platform::ui::Listbox* lstBackup = nullptr;
    platform::ui::StaticText* StaticText1 = nullptr;
    platform::Thread Thread1;
    /// "Back".
    platform::ui::PushButton* PushButton1 = nullptr;

    // Handlers.
    void txtUpdate_Open();
    /// Without a selected row: the message "Please select a backup to restore." and nothing else;
    /// otherwise starts the worker (a press while it runs changes nothing).
    void btnRestore_Action();
    void s5_Open();
    /// Fills the list once, from the Backup folder as it is when the page opens: reads the folder
    /// here and leaves the rows to the page's list filler.
    void lstBackup_Open();
    /// "Restore" follows the selection, except while the worker runs: then it stays off.
    void lstBackup_Change();
    /// The restore worker, on the page's own cooperative thread. "Restore" and "Back" are off from
    /// its start to its end; the selection is read only at the restore step, where none selected
    /// counts as a backup that cannot be found.
    void Thread1_Run();
    /// Closes the page, which shows the main page again.
    void PushButton1_Action();
    /// Back to idle after a failure: status with a full stop, stop picture, buttons enabled.
    void InitializeUI();

    /// Called when "Back" closes the page after the worker has run at least once, whatever came
    /// of it.
    std::function<void()> ClosedAfterRun;

    /// True from the press that starts the worker until the worker has ended.
    bool Working() const;
    /// True from the page's opening until every backup of the folder is in the list.
    bool Filling() const;

private:
    /// The list filler's work: one row per backup among the items read at the opening, in their
    /// order, with a yield per item.
    void fillRows();
    /// Ends the worker with a message box and the idle look.
    void fail(const std::string& text);
    void pause();
    void setButtonsEnabled(bool on);

    /// The Backup folder's items as the opening read them, until the filler has listed them.
    std::vector<platform::FolderItem> mItems;
    platform::Thread mFiller;
    bool mRan = false;
};
