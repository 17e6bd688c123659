#pragma once
// The push button of the shell's pages and windows: when it opens it becomes 20 pixels high and
// keeps its bottom edge where the design put it, on every platform.

#include "platform/ui/PushButton.h"

class PushButtonCrossPlatform : public platform::ui::PushButton {
public:
    static constexpr int kHeight = 20;

    explicit PushButtonCrossPlatform(QWidget* parent = nullptr) : PushButton(parent) {}

    /// Moves the top down by the design height minus 20, makes the button 20 high, then raises Open.
    void RaiseOpen() override;
};
