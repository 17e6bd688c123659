#include "app/App.h"

#include "app/MenuBar1.h"
#include "app/PrefsBackup.h"
#include "app/winMain.h"
#include "frame/AppHelper.h"
#include "frame/DateHelper.h"
#include "frame/FolderItemHelper.h"
#include "frame/LogToFileAndWindow.h"
#include "frame/Pictures.h"
#include "frame/Settings.h"
#include "frame/StackCleaner.h"
#include "frame/VMKPrefs.h"
#include "frame/ZipHelper.h"
#include "frame/ui/MainWindowVMK.h"
#include "itunes/ProcessManager.h"
#include "itunes/iTunesClass.h"
#include "itunes/iTunesSpecialFolder.h"
#include "itunes/ui/AppiTunesProgram.h"
#include "itunes/ui/Window1.h"
#include "itunes/ui/winNotCompatible.h"
#include "platform/AtomicFile.h"
#include "platform/ByteString.h"
#include "platform/Date.h"
#include "platform/Dialogs.h"
#include "platform/Menu.h"
#include "platform/Numbers.h"
#include "platform/SpecialFolder.h"
#include "platform/sound/FFmpegSoundExport.h"
#include "platform/ui/Window.h"
#include "services/VenmarkLogger.h"
#include "services/ui/AboutWindowVMK.h"
#include "services/ui/CheckForUpdateVMK.h"
#include "services/ui/EulaWindowVMK.h"
#include "services/ui/FeedbackWindowVMK.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>

using platform::FolderItem;

namespace {

// The start-up failure's request when the library is not to blame.
constexpr const char* kTryAgain = "Please try again or contact ";

constexpr const char* kFeedbackErrorMessage = "An unexpected error has occurred.  Please enter your email address and "
                                              "a description of what exactly happened before this error occurred.";

// A child of the data folder, made when missing; the data folder is asked afresh each time.
FolderItem dataFolderChild(const AppVMK& app, const char* name)
{
    FolderItem folder = AppHelper::ApplicationData(app).Child(name);
    if (!folder.Exists())
        folder.CreateAsFolder();
    return folder;
}

// One step of the quit or the crash path: a step that fails is dropped so that the steps after it
// still run, and nothing it throws can reach the exception handling again.
template <class F>
void guardedStep(const char* what, F&& step) noexcept
{
    try {
        std::forward<F>(step)();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s failed: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s failed\n", what);
    }
}

// The LastErrorCode of a replacement of `target` that failed with `error` (errno): its folder is
// missing, or the write itself failed (disk full, no permission, a folder in the file's place).
int replaceFailureCode(const FolderItem& target, int error)
{
    const auto folder = target.Parent();
    if (!folder || !folder->Directory())
        return FolderItem::kDestDoesNotExist;
    const int code = platform::ErrorCodeFromErrno(error);
    return code != FolderItem::kNoError ? code : FolderItem::kIOError;
}

} // namespace

App::App() = default;
App::~App() = default;

auto App::Instance() -> App&
{
    auto* app = dynamic_cast<App*>(platform::Application::Current());
    if (!app)
        throw platform::NilObjectException("There is no application object of the program");
    return *app;
}

void App::Event_Open()
{
    // The iTunes object is made before any folder or log exists, so a failure here cannot go the
    // uncaught-exception way (which needs them); the start ends with a message instead.
    try {
        Event_OpenBefore();
    } catch (const iTunesLibraryMissingException& e) {
        FailStart(e.Message, "Please make sure iTunes has made its library, or contact ");
        return;
    } catch (const std::bad_alloc&) {
        FailStart("There is not enough memory", kTryAgain);
        return;
    } catch (const platform::RuntimeException& e) {
        FailStart(e.Message, kTryAgain);
        return;
    } catch (const std::exception& e) {
        FailStart(e.what(), kTryAgain);
        return;
    }

    LogFolder = dataFolderChild(*this, "Logs");
    BackupFolder = dataFolderChild(*this, "Backup");
    RemoveUnfinishedWrites();
    TempFolder = AppHelper::ApplicationData(*this).Child("Temp");
    FolderItemHelper::DeleteAll(*TempFolder);
    if (!TempFolder->Exists())
        TempFolder->CreateAsFolder();

    // One moment names both logs; neither file exists until a line is written to it.
    const std::string stamp = DateHelper::DateTimeFilePath(platform::Date::Now()) + " " + AppHelper::Name(*this);
    Logger = std::make_shared<LogToFileAndWindow>(LogFolder->Child(stamp + " Log.txt"));
    Logger->LogToFile = true;
    Logger->LogWithDateAndTime = true;
    LoggerVMKSystem = std::make_shared<LogToFileAndWindow>(LogFolder->Child(stamp + " System Log.txt"));
    LoggerVMKSystem->LogToFile = true;
    LoggerVMKSystem->LogWithDateAndTime = true;

    ServerLoggerVMK = std::make_shared<VenmarkLogger>();
    SetTheMenuBar();
    ShowFirstPage();
    Event_OpenAfter();
}

bool App::Event_CancelClose()
{
    // The frame window goes first, and its pages with it: nothing they started (the update check's
    // request, a timer) may bring a page back while the quit runs.
    guardedStep("Closing the frame window", [] {
        if (MainWindowVMK::Exists())
            MainWindowVMK::Instance().Close();
    });
    // A start that did not finish made no folders and no remote logger: the steps skip them.
    guardedStep("Deleting Temp", [this] {
        if (TempFolder)
            FolderItemHelper::DeleteAll(*TempFolder);
    });
    guardedStep("The feedback offer", [this] {
        // When the system asks (a session ends) nobody may be there to answer the window.
        if (ServerLoggerVMK && FeedbackShowAtClose && !IsSystemQuitRequest() && !VMKPrefs::IsFeedbackSubmitted())
            showFeedbackWindow(FeedbackRegularMessage, &mQuitFeedback);
    });
    // From here on the program is gone for the user, also while the closing entry waits.
    guardedStep("Hiding the windows", [] { platform::ui::HideAllWindows(); });
    // Blocks until the server answers or the request's time limit passes; the answer is ignored.
    guardedStep("The closing remote-log entry", [this] {
        if (ServerLoggerVMK)
            ServerLoggerVMK->LogMessageSynchronous(RemoteLogCategory::ProgramClose, "");
    });
    return false;
}

void App::Event_Close() {}

void App::Event_SystemQuitRequestWhileQuitting()
{
    if (mQuitFeedback && !mQuitFeedback->IsClosed())
        mQuitFeedback->btnLater_Action();
}

bool App::RestorePrefsFile(const std::optional<FolderItem>& file)
{
    const auto log = [this](const std::string& line) {
        if (Logger)
            Logger->Log(line);
    };
    if (!file || !file->Exists()) {
        log("Selected Backup File Cannot Be Found");
        return false;
    }
    const auto prefs = iTunesSpecialFolder::Prefs();
    if (!prefs) {
        log("Backup File Location Cannot Be Found");
        return false;
    }
    // The current file is never deleted first: the copy goes to a temporary file beside it and is
    // renamed over it only once it is complete, so a failed copy leaves the old file in place.
    int code = FolderItem::kNoError;
    if (const auto backup = file->ReadWithPermissions()) {
        // A preference file that is gone gets the backup's permissions, not more.
        if (!platform::ReplaceFileAtomically(*prefs, backup->Bytes, backup->Permissions))
            code = replaceFailureCode(*prefs, errno);
    } else {
        code = file->LastErrorCode() != FolderItem::kNoError ? file->LastErrorCode() : FolderItem::kIOError;
    }
    if (code != FolderItem::kNoError) {
        log("Selected Backup File Not Restored.  Error " + platform::Str(static_cast<int32_t>(code)));
        return false;
    }
    log("Selected Backup Restored");
    return true;
}

std::string App::BuildCompanyKey() const { return Settings::Current().CompanyKey; }

std::string App::BuildServerUrl() const { return Settings::Current().ServerUrl; }

void App::Event_OpenBefore()
{
    const Settings& settings = Settings::Current();
    ServerLoggingOnVMK = true;
    CompanyName = "Quorvin Software";
    CompanyEmail = settings.CompanyEmail;
    CompanyUrl = settings.CompanyUrl;
    CompanyKey = BuildCompanyKey();
    ServerUrl = BuildServerUrl();
    ProgramID = "KORAM10.2.0.1";
    VersionNumber = kVersionNumber;
    ProgramIcon = Corvane_128x128();
    ProgramYear = "2011";
    MenuBarVMK = MenuBar1::Instance();
    EulaPicture = ProgramIcon;
    EulaPictureUrl = CompanyUrl;
    FeedbackAlwaysShow = true;
    FeedbackShowAtClose = true;
    FeedbackPicture = ProgramIcon;
    FeedbackPictureUrl = CompanyUrl;
    FeedbackErrorMessage = kFeedbackErrorMessage;
    OpenProgramSpecificStuff();
}

void App::OpenProgramSpecificStuff()
{
    // The windowless iTunes object reaches the program's log, dialogs and desktop, the sound
    // exporter and the chart window its spectrum comparisons draw into through these.
    AppiTunesProgram::Install();
    platform::InstallFFmpegSoundExport();
    Window1::InstallAsChartWindow();
    iTunes = std::make_shared<iTunesClass>();
    ProcessManager::Precompile();
}

void App::RemoveUnfinishedWrites()
{
    PrefsBackup::RemoveUnfinished(*BackupFolder);
    platform::RemoveLeftoverTemporaryItems(AppHelper::ApplicationData(*this));
    // The preference folder is every program's: there we only ever make files.
    if (const auto prefs = iTunesSpecialFolder::Prefs()) {
        if (const auto folder = prefs->Parent())
            platform::RemoveLeftoverTemporaryItems(*folder, platform::LeftoverKinds::Files);
    }
}

void App::Event_OpenMainWindow()
{
    if (!iTunes)
        return;
    const std::string version = iTunes->ApplicationVersion;
    if (AppHelper::IsVersion1LessThanOrEqual(version, kiTunesVersion))
        (new winMain())->Show(true);
    else
        (new winNotCompatible("iTunes", kiTunesVersion, version))->Show(true);
}

void App::SetTheMenuBar()
{
    if (!MenuBarVMK)
        return;
    // The menu bar object outlives an application object that is made again in the same process.
    if (!MenuBarVMK->Child("HelpMenuVMK")) {
        using platform::MenuItem;
        auto help = std::make_shared<MenuItem>("HelpMenuVMK", "Help");
        auto exportLog = std::make_shared<MenuItem>("ExportLogMenuItemVMK", "Export Log To Desktop");
        auto feedback = std::make_shared<MenuItem>("FeedbackMenuItemVMK", "Submit Feedback");
        auto about = std::make_shared<MenuItem>("AboutMenuItemVMK", "About " + AppHelper::Name(*this), "",
                                                MenuItem::Role::ApplicationMenu);
        help->Append(exportLog);
        help->Append(feedback);
        help->Append(about);
        MenuBarVMK->Append(help);
    }
    MainWindowVMK::Instance().SetMenuBar(MenuBarVMK);
}

void App::ShowFirstPage()
{
    if (!VMKPrefs::IsEulaAccepted())
        (new EulaWindowVMK())->Show(true);
    else
        (new CheckForUpdateVMK())->Show(true);
}

void App::FailStart(const std::string& problem, const std::string& request)
{
    std::string text = AppHelper::Name(*this) + " cannot start: " + problem;
    if (!text.empty() && text.back() != '.')
        text += ".";
    platform::MsgBox(text + "  " + request + CompanyEmail);
    Quit(kStartFailedExitCode);
}

bool App::Event_UnhandledException(platform::RuntimeException& error)
{
    guardedStep("Deleting Temp", [this] {
        if (TempFolder)
            FolderItemHelper::DeleteAll(*TempFolder);
    });
    // Only the readable call stack is recorded, never the exception's class or message.
    std::string stack;
    guardedStep("Cleaning the call stack", [&] { stack = platform::Join(StackCleaner::CleanStack(error), "\n"); });
    guardedStep("Logging the exception", [&] {
        if (Logger)
            Logger->Log(stack);
    });
    guardedStep("Sending the exception", [&] {
        if (ServerLoggerVMK)
            ServerLoggerVMK->LogMessage(RemoteLogCategory::UnhandledException, stack);
    });
    // Before start-up made the remote logger there is nobody to send feedback to.
    if (ServerLoggerVMK) {
        const bool alwaysShow = FeedbackAlwaysShow;
        FeedbackAlwaysShow = true;
        guardedStep("The feedback window", [this] { showFeedbackWindow(FeedbackErrorMessage); });
        FeedbackAlwaysShow = alwaysShow;
    }
    return true;
}

void App::showFeedbackWindow(const std::string& message, QPointer<FeedbackWindowVMK>* shown)
{
    auto* window = new FeedbackWindowVMK();
    window->Message = message;
    if (shown)
        *shown = window;
    // The window deletes itself once it has closed.
    window->ShowModal();
}

bool App::_AboutMenuItemVMK_Action()
{
    (new AboutWindowVMK())->ShowModal();
    return true;
}

bool App::_FeedbackMenuItemVMK_Action()
{
    showFeedbackWindow(FeedbackRegularMessage);
    return true;
}

bool App::_ExportLogMenuItemVMK_Action()
{
    const std::string name = AppHelper::Name(*this) + " " + DateHelper::DateTimeFilePath(platform::Date::Now()) + ".zip";
    // Written whole and closed here; a failure is not reported to the user.
    ZipHelper::ZipFolderToFile(platform::SpecialFolder::Desktop().Child(name), LogFolder, "");
    return true;
}

void ApplicationAddMenuHandlers(class App& app)
{
    app.AddMenuHandler("AboutMenuItemVMK", [&app] { return app._AboutMenuItemVMK_Action(); });
    app.AddMenuHandler("FeedbackMenuItemVMK", [&app] { return app._FeedbackMenuItemVMK_Action(); });
    app.AddMenuHandler("ExportLogMenuItemVMK", [&app] { return app._ExportLogMenuItemVMK_Action(); });
}
