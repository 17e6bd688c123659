/*
 * Moves a free-standing panel into a window's content area, opens it on the first embedding only
 * and answers menu commands from a map of handlers by item name. After Close it can't be embedded
 * again, as its deletion is already scheduled.
 */
#include "platform/ui/ContainerControl.h"

#include "platform/ui/Dispatch.h"
#include "platform/ui/Window.h"

#include <QPainter>

namespace platform::ui {

ContainerControl::ContainerControl() : Surface(nullptr), Control(static_cast<QWidget&>(*this))
{
    hide();
}

ContainerControl::~ContainerControl() = default;

void ContainerControl::Apply(const Spec& spec)
{
    SetDesignSize(spec.Width, spec.Height);
    SetLocks(spec.Locks);
    EraseBackground = spec.EraseBackground;
    mHasBackColor = spec.HasBackColor;
    mBackColor = spec.BackColor;
}

void ContainerControl::EmbedWithin(Window& window, int left, int top, int width, int height)
{
    if (mClosed)
        return;
    // setParent hides the widget, so show has to come after it.
    setParent(&window.Content());
    setGeometry(left, top, std::max(width, 0), std::max(height, 0));
    ApplyLocks();
    show();
    raise();
    if (IsOpened())
        return;
    OpenControls();
    // Marks the panel opened; its own Open handler runs from Event_Open below.
    auto handler = std::move(Open);
    // With Open empty, RaiseOpen only sets the flag; Event_Open then raises the restored handler,
    // so it runs once and an override can replace it.
    Open = nullptr;
    RaiseOpen();
    Open = std::move(handler);
    Guarded([this] { Event_Open(); });
}

void ContainerControl::Close()
{
    if (mClosed)
        return;
    mClosed = true;
    hide();
    // Deferred, since Close may be called from a handler of the panel's own controls.
    deleteLater();
}

void ContainerControl::Event_Open() { Raise(Open); }

void ContainerControl::AddMenuHandler(const std::string& itemName, std::function<bool()> handler)
{
    mMenuHandlers[itemName] = std::move(handler);
}

bool ContainerControl::HandleMenuCommand(const std::string& itemName)
{
    const auto it = mMenuHandlers.find(itemName);
    if (it == mMenuHandlers.end() || !it->second)
        return false;
    // Copied, so the handler may rebind its own name while it runs.
    const auto handler = it->second;
    return handler();
}

void ContainerControl::paintEvent(QPaintEvent*)
{
    if (!mHasBackColor)
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor(mBackColor.Red, mBackColor.Green, mBackColor.Blue));
}

} // namespace platform::ui
