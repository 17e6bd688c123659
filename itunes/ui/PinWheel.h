#pragma once
// The spinner of the worker pages: a stop picture when idle, twelve frames of a turning wheel (one
// every 100 ms) while working, a check picture when done. All spinners share one frame counter, so
// a second run goes on with the frame after the last one any spinner showed, and two spinners that
// work at once each skip the frames the other took.
//
// Build it like any canvas: Build<PinWheel>(*this, {.Name = "s5", .At = {70, 6, 320, 320}, ...}).

#include "frame/DelegatingTimer.h"
#include "itunes/ui/DoubleBufferCanvas.h"

#include <cstdint>
#include <memory>

class PinWheel : public DoubleBufferCanvas {
public:
    static constexpr int kFrameCount = 12;
    static constexpr int kPeriodMilliseconds = 100;
    /// The counter's last value before it starts again at 0: the end of the last whole round of
    /// twelve below the 32-bit limit, so the frames keep their order across the wrap.
    static constexpr int32_t kLastCount = INT32_MAX - INT32_MAX % kFrameCount - 1;

    /// A new spinner shows the stop picture and owns a stopped timer.
    explicit PinWheel(QWidget* parent = nullptr);
    ~PinWheel() override;

    /// Starts the frames: the picture changes at the next tick, 100 ms later, not at once. Does
    /// nothing once the spinner's page or window has closed.
    virtual void Working();
    /// Shows the check picture and stops the frames.
    virtual void Done();
    /// Back to idle: the stop picture at once and a fresh, stopped timer; the old one fires no more.
    virtual void Initialize();

    /// The picture shown now (null when its file is missing).
    const std::shared_ptr<platform::Picture>& CurrentPicture() const noexcept { return mBackdrop; }
    const DelegatingTimer& FrameTimer() const noexcept { return *mTimer; }

    /// The frame counter shared by every spinner (0 when the program starts, never reset).
    static int32_t FrameCounter() noexcept;
    /// Sets the shared counter (tests).
    static void SetFrameCounter(int32_t value) noexcept;

protected:
    /// Draws the current picture at its own size at the top-left corner, without clearing first.
    void OnPaint(platform::Graphics& g) override;
    void hideEvent(QHideEvent* event) override;

private:
    void HandleTimerAction(DelegatingTimer& timer);
    /// True once the page or window that holds the spinner has closed.
    bool hostClosed() const;

    std::unique_ptr<DelegatingTimer> mTimer;
    std::shared_ptr<platform::Picture> mBackdrop;
};
