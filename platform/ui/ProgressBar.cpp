#include "platform/ui/ProgressBar.h"

#include <algorithm>

namespace platform::ui {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent), Control(static_cast<QWidget&>(*this))
{
    setTextVisible(false);
    show_();
}

void ProgressBar::Apply(const Spec& spec)
{
    ApplyCommon(spec);
    mMaximum = spec.Maximum;
    mValue = spec.Value;
    show_();
}

void ProgressBar::SetMaximum(int maximum)
{
    mMaximum = maximum;
    show_();
}

void ProgressBar::SetValue(int value)
{
    mValue = value;
    show_();
}

void ProgressBar::show_()
{
    // QProgressBar ignores a value outside its range, so the bar gets the clamped value while the
    // control keeps the one it was given.
    const int maximum = std::max(mMaximum, 0);
    setRange(0, maximum);
    setValue(std::clamp(mValue, 0, maximum));
}

} // namespace platform::ui
