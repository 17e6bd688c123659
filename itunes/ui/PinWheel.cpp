#include "itunes/ui/PinWheel.h"

#include "frame/Pictures.h"
#include "platform/desktop/Graphics.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/ContainerControl.h"
#include "platform/ui/Window.h"

namespace {

// Shared by every spinner; only the event loop touches it (ticks and the pages' workers run there).
int32_t gFrameCounter = 0;

int32_t nextCount(int32_t count) { return count < PinWheel::kLastCount ? count + 1 : 0; }

int frameOf(int32_t count)
{
    const int k = count % PinWheel::kFrameCount;
    return k < 0 ? k + PinWheel::kFrameCount : k;
}

} // namespace

PinWheel::PinWheel(QWidget* parent) : DoubleBufferCanvas(parent) { Initialize(); }

PinWheel::~PinWheel() = default;

int32_t PinWheel::FrameCounter() noexcept { return gFrameCounter; }

void PinWheel::SetFrameCounter(int32_t value) noexcept { gFrameCounter = value; }

void PinWheel::Initialize()
{
    mBackdrop = stop_sign();
    Refresh(false);
    // The old timer goes with its delegate: it cannot fire any more.
    mTimer = std::make_unique<DelegatingTimer>();
    mTimer->SetPeriod(kPeriodMilliseconds);
    mTimer->Action = [this](DelegatingTimer& timer) { HandleTimerAction(timer); };
    mTimer->SetMode(platform::Timer::ModeOff);
}

void PinWheel::Working()
{
    // A worker may outlive its page for a moment; a closed page's spinner stays still.
    if (hostClosed())
        return;
    mTimer->SetMode(platform::Timer::ModeMultiple);
}

void PinWheel::Done()
{
    mBackdrop = Check();
    Refresh(false);
    mTimer->SetMode(platform::Timer::ModeOff);
}

void PinWheel::HandleTimerAction(DelegatingTimer&)
{
    if (hostClosed()) {
        mTimer->SetMode(platform::Timer::ModeOff);
        return;
    }
    mBackdrop = Pictures::PinWheel(frameOf(gFrameCounter));
    Refresh(false);
    gFrameCounter = nextCount(gFrameCounter);
}

void PinWheel::OnPaint(platform::Graphics& g)
{
    if (mBackdrop)
        g.DrawPicture(*mBackdrop, 0, 0);
    DoubleBuffer = false;
}

void PinWheel::hideEvent(QHideEvent* event)
{
    DoubleBufferCanvas::hideEvent(event);
    // Closing a page hides it first: stop at once rather than at the next tick.
    if (hostClosed())
        mTimer->SetMode(platform::Timer::ModeOff);
}

bool PinWheel::hostClosed() const
{
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (const auto* page = dynamic_cast<const platform::ui::ContainerControl*>(w); page && page->IsClosed())
            return true;
        if (const auto* window = dynamic_cast<const platform::ui::Window*>(w); window && window->IsClosed())
            return true;
    }
    return false;
}
