#pragma once
// A progress bar that keeps the values it is given: a value above the maximum shows a full bar, a
// negative one an empty bar, and a maximum of 0 shows the bar's busy state.

#include "platform/ui/Control.h"

#include <QProgressBar>

namespace platform::ui {

class ProgressBar : public QProgressBar, public Control {
public:
    using Spec = ProgressBarSpec;

    explicit ProgressBar(QWidget* parent = nullptr);
    void Apply(const Spec& spec);

    int Maximum() const noexcept { return mMaximum; }
    void SetMaximum(int maximum);
    int Value() const noexcept { return mValue; }
    void SetValue(int value);

private:
    void show_();

    int mMaximum = 100;
    int mValue = 0;
};

} // namespace platform::ui
