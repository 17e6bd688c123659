#pragma once
// The frame's toolbar class (it has no items of its own; the top page's are copied in) and the
// layout object bound to it.

#include "platform/ui/Toolbar.h"

class MainWindowVMKToolbar : public platform::ui::Toolbar {
public:
    explicit MainWindowVMKToolbar(QWidget* parent = nullptr) : Toolbar(parent) {}
};

/// Bound to one toolbar; the frame makes a new one after every toolbar copy and calls Resize at the
/// moments a layout pass would be due. Qt lays the toolbar out itself, so Resize has nothing to do.
class FlexibleSpaceToolbar {
public:
    explicit FlexibleSpaceToolbar(platform::ui::Toolbar& toolbar) : mToolbar(&toolbar) {}
    virtual ~FlexibleSpaceToolbar() = default;
    virtual void Resize() {}
    platform::ui::Toolbar& BoundToolbar() const noexcept { return *mToolbar; }

private:
    platform::ui::Toolbar* mToolbar;
};
