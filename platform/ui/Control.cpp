/*
 * Implements the shared control properties by acting on the widget given at construction;
 * position, size and enabled state live in that widget, while Visible and the opened mark are
 * flags kept here.
 */
#include "platform/ui/Control.h"

#include "platform/ui/Dispatch.h"
#include "platform/ui/Window.h"

#include <QWidget>

namespace platform::ui {

Control::Control(QWidget& self) : mSelf(&self) {}

Control::~Control() = default;

int Control::Left() const { return mSelf->x(); }
int Control::Top() const { return mSelf->y(); }
int Control::Width() const { return mSelf->width(); }
int Control::Height() const { return mSelf->height(); }

void Control::SetLeft(int left) { mSelf->move(left, mSelf->y()); }
void Control::SetTop(int top) { mSelf->move(mSelf->x(), top); }
void Control::SetWidth(int width) { mSelf->resize(std::max(width, 0), mSelf->height()); }
void Control::SetHeight(int height) { mSelf->resize(mSelf->width(), std::max(height, 0)); }

void Control::SetBounds(const Bounds& b)
{
    mSelf->setGeometry(b.Left, b.Top, std::max(b.Width, 0), std::max(b.Height, 0));
}

Bounds Control::GetBounds() const { return {Left(), Top(), Width(), Height()}; }

// Not read from the widget, as Qt reports it as not visible while an ancestor is hidden.
bool Control::Visible() const { return mVisible; }

void Control::SetVisible(bool visible)
{
    mVisible = visible;
    mSelf->setVisible(visible);
}

// Qt sets this attribute for an explicit setEnabled(false), not for a widget disabled through its
// parent.
bool Control::Enabled() const { return !mSelf->testAttribute(Qt::WA_ForceDisabled); }
void Control::SetEnabled(bool enabled) { mSelf->setEnabled(enabled); }

void Control::SetMouseCursor(Cursor cursor)
{
    if (cursor == Cursor::PointingFinger)
        mSelf->setCursor(Qt::PointingHandCursor);
    else
        mSelf->unsetCursor();
}

void Control::Refresh(bool) { mSelf->update(); }

// For a panel not embedded yet, window() is the panel itself, and the cast yields null.
Window* Control::TrueWindow() const { return dynamic_cast<Window*>(mSelf->window()); }

void Control::RaiseOpen()
{
    if (mOpened)
        return;
    // Set before the call, so a handler that leads back here doesn't raise Open again.
    mOpened = true;
    Raise(Open);
}

Control* AsControl(QWidget* widget) noexcept { return dynamic_cast<Control*>(widget); }

} // namespace platform::ui
