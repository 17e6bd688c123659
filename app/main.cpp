// Process entry point and the start-up chain: the modal-message presenter, the application object
// with its menu bar, the menu handlers, then the event loop until the program quits. The chain's
// functions carry the runtime's frame names, so readable stack traces leave them out.
#include "app/App.h"
#include "app/MenuBar1.h"
#include "platform/StackTrace.h"
#include "platform/ui/WidgetDialogPresenter.h"

#include <QApplication>

#include <memory>

/// Makes the application object; constructing it registers it with the framework.
std::unique_ptr<class App> RegisterApplicationObject() { return std::make_unique<class App>(); }

/// The application object with its fields at their defaults and the program's menu bar.
std::unique_ptr<class App> NewAppInstance()
{
    auto app = RegisterApplicationObject();
    app->MenuBarVMK = MenuBar1::Instance();
    return app;
}

/// Binds the application's menu handlers by item name. The Help menu's three commands are bound
/// here once the program has them.
void ApplicationAddMenuHandlers(class App&) {}

std::unique_ptr<class App> Startup()
{
    platform::ui::InstallWidgetPresenter();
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

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    platform::NameFrame(&Main, "_Main");
    platform::NameFrame(&NewAppInstance, "_NewAppInstance");
    platform::NameFrame(&RegisterApplicationObject, std::string(platform::kRegisterApplicationFrame));
    platform::NameFrame(&RunEventLoop, std::string(platform::kRunEventLoopFrame));
    return Main();
}
