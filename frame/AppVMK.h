#pragma once
// The application object of the kit: the program's identity, its folders, logs and remote logger.
// This header holds only windowless state, so that every layer can read it; the start-up, quit and
// crash handling that need windows are added by the application layer.

#include "platform/Application.h"
#include "platform/FolderItem.h"

#include <memory>
#include <optional>
#include <string>

class LogToFileAndWindow;
class VenmarkLogger;
namespace platform {
class MenuBar;
class Picture;
} // namespace platform

class AppVMK : public platform::Application {
public:
    AppVMK();
    ~AppVMK() override;

    std::shared_ptr<LogToFileAndWindow> Logger;
    std::optional<platform::FolderItem> LogFolder;
    std::optional<platform::FolderItem> BackupFolder;
    std::shared_ptr<platform::MenuBar> MenuBarVMK;
    bool FeedbackShowAtClose = false;
    std::string CompanyEmail;
    /// Sent with every server call; never written to any log.
    std::string CompanyKey;
    std::string CompanyName;
    std::string CompanyUrl;
    std::string ProgramID;
    std::string ProgramYear;
    std::string EulaPictureUrl;
    std::shared_ptr<platform::Picture> EulaPicture;
    std::shared_ptr<platform::Picture> ProgramIcon;
    std::shared_ptr<platform::Picture> FeedbackPicture;
    std::string FeedbackPictureUrl;
    std::string FeedbackErrorMessage;
    bool FeedbackAlwaysShow = false;
    std::string FeedbackRegularMessage;
    std::string ServerUrl;
    std::shared_ptr<LogToFileAndWindow> LoggerVMKSystem;
    std::string XMLRPCVersion;
    std::string EulaText;
    std::string VersionNumber;
    std::string ProgramEncryptionSeed;
    std::shared_ptr<VenmarkLogger> ServerLoggerVMK;
    bool ServerLoggingOnVMK = true;
    std::optional<platform::FolderItem> TempFolder;

    /// Raises OpenMainWindow: the start pages call it when they are done. Once the program quits it
    /// does nothing: a late answer of the update check brings no page back.
    void OpenMainWindow()
    {
        if (!QuitHasBegun())
            Event_OpenMainWindow();
    }
    /// CompanyUrl without its first "http://www.".
    std::string DisplayCompanyUrl() const;
    /// ProgramIcon scaled to width x height without smoothing; null when there is no icon. Defined in
    /// frame_pictures (AppVMKProgramIcon.cpp), which programs with windows link.
    std::shared_ptr<platform::Picture> ReturnProgramIcon(int width, int height) const;

protected:
    /// The application's handler of OpenMainWindow (shows the main or the incompatible-version page).
    virtual void Event_OpenMainWindow() {}
};

/// The single application object; NilObjectException while there is none.
AppVMK& App();
/// True once an application object exists (for code that may run before start-up finished).
bool AppExists() noexcept;
