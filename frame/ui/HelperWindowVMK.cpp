/*
 * Ties a page's life to the frame's page stack: Show pushes the page there and Close takes it off
 * before closing the panel itself. The toolbar and menu functions are empty defaults for pages
 * that have none.
 */
#include "frame/ui/HelperWindowVMK.h"

#include "frame/ui/MainWindowVMK.h"
#include "platform/Application.h"
#include "platform/Menu.h"

HelperWindowVMK::HelperWindowVMK() = default;

void HelperWindowVMK::Close()
{
    // A second Close must not touch the stack again.
    if (IsClosed())
        return;
    // Instance would make and show a new frame if none were open, so Exists is asked first.
    if (MainWindowVMK::Exists()) {
        MainWindowVMK& frame = MainWindowVMK::Instance();
        // Pop removes whatever is on top, so it may run only when that is this page.
        if (frame.TopPage() == this)
            frame.Pop();
        else
            frame.Forget(this);
    }
    ContainerControl::Close();
}

void HelperWindowVMK::Event_Open()
{
    EraseBackground = false;
    SetLocks(platform::ui::kLockNone);
    PageOpen();
}

void HelperWindowVMK::Show(bool keep)
{
    // Once the program quits nothing comes back on screen, and no new frame window is made for it.
    if (const platform::Application* app = platform::Application::Current(); app && app->QuitHasBegun()) {
        Close();
        return;
    }
    MainWindowVMK::Instance().Push(this, keep);
}

void HelperWindowVMK::ShowModal(bool keep) { Show(keep); }

std::shared_ptr<platform::ui::Toolbar> HelperWindowVMK::Toolbar() { return nullptr; }

void HelperWindowVMK::ToolbarAction(platform::ui::Toolbar&, platform::ui::ToolItem&) {}

std::shared_ptr<platform::MenuItem> HelperWindowVMK::PageMenu() { return nullptr; }
