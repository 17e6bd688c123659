// Process entry point and the start-up chain: the modal-message presenter, the application object
// with its menu bar, the menu handlers, then the event loop until the program quits. The chain's
// functions carry the runtime's frame names, so readable stack traces leave them out.
#include "app/App.h"
#include "app/MenuBar1.h"
#include "app/RootStart.h"
#include "frame/ui/winLog.h"
#include "platform/StackTrace.h"
#include "platform/ui/WidgetDialogPresenter.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

/// Makes the application object; constructing it registers it with the framework.
std::unique_ptr<class App> RegisterApplicationObject() { return std::make_unique<class App>(); }

/// The application object with its fields at their defaults and the program's menu bar.
std::unique_ptr<class App> NewAppInstance()
{
    auto app = RegisterApplicationObject();
    app->MenuBarVMK = MenuBar1::Instance();
    return app;
}

std::unique_ptr<class App> Startup()
{
    platform::ui::InstallWidgetPresenter();
    // Writers with LogToWindow on show their lines in the log window (none of the program's does).
    winLog::InstallLogHook();
    auto app = NewAppInstance();
    ApplicationAddMenuHandlers(*app);
    return app;
}

/// Runs the event loop (start-up's Open first) and answers the exit code of the quit.
int RunEventLoop(class App& app) { return app.Run(); }

int Main()
{
    const std::unique_ptr<class App> app = Startup();
    return RunEventLoop(*app);
}

// The executable's file name, which is the program's name; as the application object finds it, from
// the file itself where the system tells it.
std::string ProgramName(const char* argv0)
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec || self.empty() ? std::filesystem::path(argv0 ? argv0 : "") : self).filename().string();
}

int main(int argc, char** argv)
{
    // Before Qt and its libraries touch any folder of the user's.
    if (const auto refusal = RootStart::Refusal(ProgramName(argc > 0 ? argv[0] : nullptr))) {
        std::fprintf(stderr, "%s\n", refusal->c_str());
        return RootStart::kRefusedExitCode;
    }
    QApplication qapp(argc, argv);
    platform::NameFrame(&Main, "_Main");
    platform::NameFrame(&NewAppInstance, "_NewAppInstance");
    platform::NameFrame(&RegisterApplicationObject, std::string(platform::kRegisterApplicationFrame));
    platform::NameFrame(&RunEventLoop, std::string(platform::kRunEventLoopFrame));
    return Main();
}
