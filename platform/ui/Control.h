#pragma once
// What every control of the framework has, on top of its Qt widget: a name, a position and size
// inside its window or page, edge locks, Visible and Enabled as the control's own flags, a mouse
// cursor, and the Open event, raised once when its window shows or its page is embedded.

#include "platform/ui/Specs.h"

#include <functional>
#include <string>

class QWidget;

namespace platform::ui {

class Window;

enum class Cursor { Standard, PointingFinger };

class Control {
public:
    explicit Control(QWidget& self);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    QWidget& Widget() const noexcept { return *mSelf; }

    const std::string& Name() const noexcept { return mName; }
    void SetName(std::string name) { mName = std::move(name); }

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetBounds(const Bounds& bounds);
    Bounds GetBounds() const;

    const LockFlags& Locks() const noexcept { return mLocks; }
    void SetLocks(const LockFlags& locks) { mLocks = locks; }

    /// The control's own flag: true also while its window is not shown yet or while it is not
    /// embedded anywhere.
    bool Visible() const;
    void SetVisible(bool visible);
    /// The control's own flag, whatever its container's.
    bool Enabled() const;
    void SetEnabled(bool enabled);

    int TabIndex() const noexcept { return mTabIndex; }
    void SetTabIndex(int index) { mTabIndex = index; }

    void SetMouseCursor(Cursor cursor);
    /// Asks for a repaint (the background is always erased by Qt; the flag is the framework's).
    void Refresh(bool eraseBackground = true);

    /// The top-level window that holds the control (through any pages), or null.
    Window* TrueWindow() const;

    /// Raised once, by OpenControls of the surface that holds the control.
    std::function<void()> Open;
    /// Raises Open unless it was raised before; subclasses extend it with their own opening steps.
    virtual void RaiseOpen();
    bool IsOpened() const noexcept { return mOpened; }

protected:
    /// The common part of every design table.
    template <class Spec>
    void ApplyCommon(const Spec& spec)
    {
        SetName(spec.Name);
        SetBounds(spec.At);
        SetLocks(spec.Locks);
        SetVisible(spec.Visible);
        SetEnabled(spec.Enabled);
        Open = spec.Open;
    }

private:
    QWidget* mSelf;
    std::string mName;
    LockFlags mLocks;
    int mTabIndex = 0;
    bool mVisible = true;
    bool mOpened = false;
};

/// The control a widget is, or null.
Control* AsControl(QWidget* widget) noexcept;

} // namespace platform::ui
