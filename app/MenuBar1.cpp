/*
 * Builds one File menu bar per process and finds its File menu again through the application
 * object's MenuBarVMK.
 */
#include "app/MenuBar1.h"

#include "frame/AppVMK.h"

std::shared_ptr<MenuBar1> MenuBar1::Instance()
{
    static const std::shared_ptr<MenuBar1> bar = std::make_shared<MenuBar1>();
    return bar;
}

MenuBar1::MenuBar1() { Untitled0(); }

void MenuBar1::Untitled0()
{
    auto file = std::make_shared<platform::MenuItem>("FileMenu", "&File", "");
    file->SetAutoEnable(true);
    Append(file);
    auto quit = std::make_shared<platform::MenuItem>("FileQuit", "&Quit", "Cmd+Q", platform::MenuItem::Role::Quit);
    quit->SetAutoEnable(true);
    file->Append(quit);
}

std::shared_ptr<platform::MenuItem> FileMenu()
{
    // The order matters: App() is used only once AppExists() has confirmed an object, and the bar
    // is tested before Child() is called on it.
    if (!AppExists() || !App().MenuBarVMK)
        return nullptr;
    return App().MenuBarVMK->Child("FileMenu");
}
