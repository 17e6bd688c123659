#pragma once
// A drawing control that hands every paint request to its subclass (OnPaint), either straight into
// the control or through a back buffer of its own. The back buffer is meant for systems whose
// windows do not buffer their drawing; the mode is decided once, when the control opens, from the
// system's version code. Where the system has no such query (every platform we build for) the
// control paints directly.

#include "platform/ui/Canvas.h"

#include <cstdint>
#include <memory>
#include <optional>

class DoubleBufferCanvas : public platform::ui::Canvas {
public:
    /// System version codes below this one (0x1000) select the back buffer.
    static constexpr int32_t kFirstDirectVersionCode = 0x1000;

    explicit DoubleBufferCanvas(QWidget* parent = nullptr);
    ~DoubleBufferCanvas() override;

    /// One paint request: directly, or into the back buffer (filled with the system's fill colour
    /// first) which is then drawn scaled into the control.
    virtual void Event_Paint(platform::Graphics& g);
    /// Decides the painting mode once, then raises Open.
    virtual void Event_Open();
    /// No drawing surface outside a paint request, in either mode: always null.
    virtual platform::Graphics* Graphics() const { return nullptr; }
    /// Asks for a repaint without erasing the background.
    virtual void Redraw();

    void RaiseOpen() override;

    bool IsDoubleBuffered() const noexcept { return mDoubleBuffer; }
    /// The back buffer, null until a buffered paint made it.
    const std::shared_ptr<platform::Picture>& BackBuffer() const noexcept { return mBackBuffer; }

protected:
    /// The Paint event for the subclass; the default raises the owner's Paint handler.
    virtual void OnPaint(platform::Graphics& g);
    /// The system's version code, or none when there is no version query (the default).
    virtual std::optional<int32_t> SystemVersionCode() const;

    void paintEvent(QPaintEvent* event) override;

private:
    void CheckBackBuffer();

    std::shared_ptr<platform::Picture> mBackBuffer;
    bool mDoubleBuffer = false;
};
