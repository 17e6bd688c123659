#pragma once

#include "platform/ui/Control.h"

#include <QPushButton>

namespace platform::ui {

class PushButton : public QPushButton, public Control {
public:
    using Spec = PushButtonSpec;

    explicit PushButton(QWidget* parent = nullptr);
    void Apply(const Spec& spec);

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    /// Answers the Return key in its window.
    void SetDefault(bool on) { setDefault(on); }
    /// Answers the Escape key in its window.
    void SetCancel(bool on);
    bool IsCancel() const noexcept { return mCancel; }

    /// Raised when the button is pressed (clicked, or its key for Default/Cancel).
    std::function<void()> Action;
    /// Presses the button as the user would (the Action event runs).
    void Press();

private:
    bool mCancel = false;
};

} // namespace platform::ui
