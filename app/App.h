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

#include <memory>
#include <string>

class iTunesClass;

class App : public AppVMK {
public:
    /// Exit code of a start that could not read the iTunes library.
    static constexpr int kStartFailedExitCode = 1;
    /// The expected iTunes version: the pages compare the library's version with it.
    static constexpr const char* kiTunesVersion = "10.3";

    App();
    ~App() override;

    /// The running application object as the program's class; NilObjectException when there is
    /// none or it is not the program's.
    static auto Instance() -> App&;

    /// The single iTunes object, made at start-up before any folder, log or window.
    std::shared_ptr<iTunesClass> iTunes;

    /// Copies a chosen backup over the iTunes preference file; true on success.
    virtual bool RestorePrefsFile(const platform::FolderItem& file);

    /// Start-up: the settings and the iTunes object (OpenBefore), the data folders with an empty
    /// "Temp", the program log, the remote logger, the frame window with the menu bar, then the
    /// first page: the licence page while "Eula" was never stored, else the update-check page.
    /// Without a readable iTunes library it tells the user, naming the support address, and quits
    /// with kStartFailedExitCode; nothing else is made then.
    void Event_Open() override;
    /// The one quit path of the program (frame window closed, Quit, a page's quit): deletes "Temp"
    /// and never cancels. Steps whose objects a failed start never made are skipped.
    bool Event_CancelClose() override;
    void Event_Close() override;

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
    /// Gives the frame window (made here, at its first use) the application's menu bar.
    void SetTheMenuBar();
    void ShowFirstPage();
    void FailStart(const std::string& problem);
};
