#pragma once
// A small indeterminate busy indicator: spokes turning around the centre while it is visible.

#include "platform/ui/Control.h"

#include <QTimer>
#include <QWidget>

namespace platform::ui {

class ProgressWheel : public QWidget, public Control {
public:
    using Spec = ProgressWheelSpec;

    explicit ProgressWheel(QWidget* parent = nullptr);
    void Apply(const Spec& spec);

    /// The spoke drawn brightest (0..11); advances while the wheel is shown.
    int Phase() const noexcept { return mPhase; }
    bool IsTurning() const { return mTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer mTimer;
    int mPhase = 0;
};

} // namespace platform::ui
