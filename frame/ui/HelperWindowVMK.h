#pragma once
// The base of every page of the frame window. A page is a panel built from its design table; Show
// pushes it onto the frame's page stack and Close pops it. Pages put their set-up into PageOpen and
// supply toolbar items for the frame through Toolbar/ToolbarAction.

#include "platform/ui/ContainerControl.h"
#include "platform/ui/Toolbar.h"

#include <memory>
#include <string>

namespace platform {
class MenuItem;
}

class HelperWindowVMK : public platform::ui::ContainerControl {
public:
    HelperWindowVMK();

    /// When true the frame takes the page's size as its size and minimum size whenever the page
    /// becomes the top page.
    bool ResizeAutomatically = true;
    /// Becomes the frame's title when a pop makes this page the top page again.
    std::string Title;

    /// Pops the frame's page stack (which removes the top page, whichever it is), then closes this
    /// page. A page that is not the top page is only taken off the stack and closed, so that
    /// closing it never takes away the page above it.
    void Close() override;
    /// The panel's open steps: no background erasing, no edge locks (the frame locks the top page
    /// only once the user resizes), then PageOpen.
    void Event_Open() final;
    /// Pushes the page onto the frame's stack; `keep` keeps it there when a page above it is popped.
    /// Once the application's quit has begun the page is closed instead.
    virtual void Show(bool keep);
    /// The same as Show: there is no modal loop; the page is simply the top page.
    virtual void ShowModal(bool keep);
    /// The toolbar whose items the frame shows while this page is on top; null: no toolbar.
    virtual std::shared_ptr<platform::ui::Toolbar> Toolbar();
    /// A press of one of this page's items in the frame's toolbar; `toolbar` is the frame's.
    virtual void ToolbarAction(platform::ui::Toolbar& toolbar, platform::ui::ToolItem& item);
    /// A menu of the page's own commands that the frame shows in its menu bar (before the Help
    /// menu) while this page is on top; null: none. Its items reach the page's menu handlers.
    virtual std::shared_ptr<platform::MenuItem> PageMenu();

protected:
    /// The page's Open event: its own set-up, once, when the frame first embeds it.
    virtual void PageOpen() {}
};
