#pragma once
// A drawing control: its backdrop picture at its own size in the top-left corner, then whatever
// its Paint handler draws.

#include "platform/desktop/Graphics.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/Control.h"

#include <QWidget>

#include <memory>

namespace platform::ui {

class Canvas : public QWidget, public Control {
public:
    using Spec = CanvasSpec;

    explicit Canvas(QWidget* parent = nullptr);
    void Apply(const Spec& spec);

    const std::shared_ptr<Picture>& Backdrop() const noexcept { return mBackdrop; }
    /// Shows the picture (none: nothing) and repaints.
    void SetBackdrop(std::shared_ptr<Picture> picture);

    // The framework's painting flags: kept for the pages that read them; Qt always double-buffers.
    bool DoubleBuffer = false;
    bool EraseBackground = true;

    std::function<void(Graphics& g)> Paint;
    std::function<bool(int x, int y)> MouseDown;
    std::function<void()> MouseEnter;
    std::function<void()> MouseExit;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<Picture> mBackdrop;
};

} // namespace platform::ui
