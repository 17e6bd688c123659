#pragma once
// The program's application object. It carries the kit's start-up and quit steps (AppVMK holds
// only the windowless state, so the steps that need the remote logger, the frame window and the
// start pages live here) and the program's own part: the iTunes object, the choice between the
// main page and the incompatible-version page, and the restore of a backup.
//
// Kit code reaches the object through the global App() (an AppVMK&); program code that needs the
// members below uses App::Instance(). The accessor App() hides the class name outside the class,
// so a declaration of the type there is spelled `class App`.

#include "frame/AppVMK.h"
#include "platform/Exceptions.h"
#include "platform/FolderItem.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>

class FeedbackWindowVMK;
class iTunesClass;

class App : public AppVMK {
public:
    /// Exit code of a start that could not read the iTunes library.
    static constexpr int kStartFailedExitCode = 1;
    /// The expected iTunes version: the pages compare the library's version with it.
    static constexpr const char* kiTunesVersion = "10.3";
    /// The program's version: VersionNumber, and in the data folder's name.
    static constexpr const char* kVersionNumber = "10.2 Release 1";

    App();
    ~App() override;

    /// The running application object as the program's class; NilObjectException when there is
    /// none or it is not the program's.
    static auto Instance() -> App&;

    /// The single iTunes object, made at start-up before any folder, log or window.
    std::shared_ptr<iTunesClass> iTunes;

    /// Puts a backup copy in place of the iTunes preference file, byte for byte; true on success.
    /// Logs exactly one line: "Selected Backup File Cannot Be Found" (none given, or it does not
    /// exist), "Backup File Location Cannot Be Found", "Selected Backup File Not Restored.  Error "
    /// with a LastErrorCode, or "Selected Backup Restored". The old preference file is replaced in
    /// one step once the copy is complete, so a copy that fails leaves it as it was.
    virtual bool RestorePrefsFile(const std::optional<platform::FolderItem>& file);

    /// Start-up: the settings and the iTunes object (OpenBefore), the data folders with an empty
    /// "Temp" and without what an interrupted run left of its writes, the program log, the remote logger, the frame window with the menu bar, then the
    /// first page: the licence page while "Eula" was never stored, else the update-check page.
    /// When OpenBefore fails it tells the user the cause, naming the support address, and quits
    /// with kStartFailedExitCode; nothing else is made then. Only a missing or unreadable iTunes
    /// library asks the user to see to the library.
    void Event_Open() override;
    /// The one quit path of the program (frame window closed, Quit, a page's quit, the system's
    /// request), in order: closes the frame window with its pages (their timers and requests stop;
    /// no page is shown any more); deletes "Temp"; offers the feedback window (modal) while
    /// FeedbackShowAtClose is on and "Feedback" was never stored, unless the system asked for the
    /// quit (a request of the system's while it is open ends it as "Ask Later" does); hides every
    /// window; sends "ProgramCloseVMK" and waits for the answer or the request's time limit. Never
    /// cancels. Steps whose objects a start that did not finish never made are skipped: without the
    /// remote logger there is no feedback offer and no entry.
    bool Event_CancelClose() override;
    void Event_Close() override;
    /// The system asks to quit while the quit offers the feedback window: the window goes as with
    /// "Ask Later", and the quit goes on.
    void Event_SystemQuitRequestWhileQuitting() override;
    /// An exception no code caught: deletes "Temp", logs the readable call stack as one entry,
    /// sends it as "UnhandledExceptionVMK" without waiting, and shows the feedback window with
    /// FeedbackErrorMessage. Answers true: the program goes on with the page on screen. Each step
    /// needs its object (skipped before start-up made it); a step that fails is dropped and the
    /// others still run, and an exception raised meanwhile waits until this one is done.
    bool Event_UnhandledException(platform::RuntimeException& error) override;

    // The Help menu's commands; each answers true (handled).
    /// A new About window, modal.
    bool _AboutMenuItemVMK_Action();
    /// A new feedback window with FeedbackRegularMessage, modal.
    bool _FeedbackMenuItemVMK_Action();
    /// Packs "Logs" into "<name> <file date-time>.zip" on the desktop, complete when this returns.
    /// Says nothing, whether it worked or not.
    bool _ExportLogMenuItemVMK_Action();

    /// The text of CompanyKey (a setting).
    std::string BuildCompanyKey() const;
    /// The text of ServerUrl (a setting).
    std::string BuildServerUrl() const;

protected:
    /// Assigns the identity and feedback settings and makes the iTunes object.
    virtual void Event_OpenBefore();
    /// Shows the main page when the library's iTunes version is at most "10.3" (dotted numbers),
    /// else the incompatible-version page for "iTunes", "10.3" and that version.
    void Event_OpenMainWindow() override;
    /// The end of start-up; nothing handles it in this program.
    virtual void Event_OpenAfter() {}

private:
    void OpenProgramSpecificStuff();
    /// Removes what a run ended part-way (kill, crash, power loss) left of its writes: unfinished
    /// backups in "Backup", and temporary files in the folders the program writes to (the data
    /// folder, "Backup" and the iTunes preference folder). Only items of ours by their names.
    void RemoveUnfinishedWrites();
    /// Adds the Help menu ("Export Log To Desktop", "Submit Feedback", "About <name>") after the
    /// File menu and gives the frame window (made here, at its first use) the menu bar. Nothing
    /// without a menu bar; a bar that already has the Help menu keeps its one.
    void SetTheMenuBar();
    /// Shows a new feedback window with `message` as its headline and waits until it has closed;
    /// `shown` points to it meanwhile.
    void showFeedbackWindow(const std::string& message, QPointer<FeedbackWindowVMK>* shown = nullptr);
    void ShowFirstPage();
    /// Tells the user why the start failed, then `request` and the support address; quits.
    void FailStart(const std::string& problem, const std::string& request);

    /// The quit's feedback offer while it is open.
    QPointer<FeedbackWindowVMK> mQuitFeedback;
};

/// Binds the application's menu commands by item name: the Help menu's three items. Start-up calls
/// it once, right after the application object is made.
void ApplicationAddMenuHandlers(class App& app);
