#pragma once
// An embeddable panel of controls: the body of a page. It is made on its own, then embedded into
// a window's content area, where it raises its controls' Open events and its own Event_Open once.
// Close removes it with its controls; a closed panel is deleted when control returns to the event
// loop.

#include "platform/ui/Control.h"
#include "platform/ui/Surface.h"

#include <functional>
#include <map>
#include <string>

namespace platform::ui {

class Window;

class ContainerControl : public Surface, public Control {
public:
    using Spec = ContainerSpec;

    ContainerControl();
    ~ContainerControl() override;

    /// The panel's design table: its size (which its controls' positions refer to) and flags.
    void Apply(const Spec& spec);

    /// Puts the panel into the window's content area at that place and size and shows it; the first
    /// embedding raises the Open events.
    void EmbedWithin(Window& window, int left, int top, int width, int height);
    /// Removes the panel and its controls from its window.
    virtual void Close();
    bool IsClosed() const noexcept { return mClosed; }

    bool EraseBackground = true;

    /// Raised once, when the panel is first embedded, after its controls' Open events. The base
    /// raises the `Open` handler.
    virtual void Event_Open();

    /// Binds a menu command of this panel by item name (a page's own commands).
    void AddMenuHandler(const std::string& itemName, std::function<bool()> handler);
    virtual bool HandleMenuCommand(const std::string& itemName);

    /// The control of this name on the panel as the expected kind, or null.
    template <class T>
    T* Find(const std::string& name) const
    {
        return dynamic_cast<T*>(FindControl(name));
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::map<std::string, std::function<bool()>> mMenuHandlers;
    bool mHasBackColor = false;
    Color mBackColor{255, 255, 255};
    bool mClosed = false;
};

} // namespace platform::ui
