// The spinner and its drawing base: states, frames, the shared frame counter, painting, and the
// spinner of a page that has closed.
#include "itunes/ui/PinWheel.h"

#include "frame/Pictures.h"
#include "frame/ui/HelperWindowVMK.h"
#include "frame/ui/MainWindowVMK.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/Build.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestApplication.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>

#include <gtest/gtest.h>

#include <vector>

using namespace platform::ui;
using corvane::test::RunEventLoopFor;
using corvane::test::RunEventLoopUntil;
using corvane::test::TestApplication;
using platform::Timer;

namespace {

// How the spinner must look with `picture` shown: the picture at its own size at the top-left
// corner over the control's background.
QImage expectedLook(const QWidget& widget, const PicturePtr& picture)
{
    QImage look(widget.size(), QImage::Format_ARGB32_Premultiplied);
    look.fill(widget.palette().color(QPalette::Window));
    if (picture) {
        QPainter p(&look);
        p.drawImage(0, 0, picture->Image());
    }
    return look;
}

bool looksLike(QWidget& widget, const PicturePtr& picture)
{
    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return shown == expectedLook(widget, picture);
}

/// The frame number of a picture, -1 for any other picture.
int frameNumber(const PicturePtr& picture)
{
    for (int k = 0; k < PinWheel::kFrameCount; ++k) {
        if (picture && picture == Pictures::PinWheel(k))
            return k;
    }
    return -1;
}

/// A picture change as the test saw it: the frame shown, and the shared counter at that moment.
struct Seen {
    int frame;
    int32_t counter;
};

/// Runs the event loop until the shared counter has moved on by `ticks`, noting each picture change
/// of every watched spinner. A busy machine may hold the test up past a tick, so a change seen may
/// come after more than one tick: the counter says how many.
std::vector<std::vector<Seen>> watchFrames(const std::vector<PinWheel*>& wheels, int32_t ticks)
{
    std::vector<std::vector<Seen>> seen(wheels.size());
    std::vector<const platform::Picture*> last(wheels.size());
    for (size_t i = 0; i < wheels.size(); ++i)
        last[i] = wheels[i]->CurrentPicture().get();
    const int32_t until = PinWheel::FrameCounter() + ticks;
    EXPECT_TRUE(RunEventLoopUntil([&] {
        for (size_t i = 0; i < wheels.size(); ++i) {
            if (wheels[i]->CurrentPicture().get() != last[i]) {
                last[i] = wheels[i]->CurrentPicture().get();
                seen[i].push_back({frameNumber(wheels[i]->CurrentPicture()), PinWheel::FrameCounter()});
            }
        }
        return PinWheel::FrameCounter() >= until;
    }));
    return seen;
}

// A page with a spinner on it, as the worker pages have.
class SpinnerPage : public HelperWindowVMK {
public:
    SpinnerPage()
    {
        Apply({.Width = 460, .Height = 340});
        s5 = Build<PinWheel>(*this, {.Name = "s5", .At = {70, 6, 320, 320}, .Open = [this] { ++s5Opens; }});
    }
    PinWheel* s5;
    int s5Opens = 0;
};

// A drawing base whose system answers a version code (or none).
class VersionedCanvas : public DoubleBufferCanvas {
public:
    explicit VersionedCanvas(std::optional<int32_t> code) : mCode(code) {}
    std::vector<QSize> painted;

protected:
    std::optional<int32_t> SystemVersionCode() const override { return mCode; }
    void OnPaint(platform::Graphics& g) override
    {
        painted.emplace_back(g.Width(), g.Height());
        g.ForeColor = {255, 0, 0};
        g.FillRect(0, 0, 10, 10);
    }

private:
    std::optional<int32_t> mCode;
};

// Swallows the deferred deletion of the object it watches.
class KeepAlive : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::DeferredDelete; }
};

class Spinner : public ::testing::Test {
protected:
    void SetUp() override { PinWheel::SetFrameCounter(0); }
    void TearDown() override
    {
        if (MainWindowVMK::Exists())
            MainWindowVMK::Instance().Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TestApplication app{true};
};

} // namespace

TEST_F(Spinner, ANewSpinnerShowsTheStopPictureAndItsTimerIsOff)
{
    PinWheel wheel;
    wheel.resize(320, 320);
    ASSERT_TRUE(stop_sign());
    EXPECT_EQ(wheel.CurrentPicture(), stop_sign());
    EXPECT_EQ(wheel.FrameTimer().Mode(), Timer::ModeOff);
    EXPECT_EQ(wheel.FrameTimer().Period(), 100);
    EXPECT_FALSE(wheel.IsDoubleBuffered());
    EXPECT_EQ(wheel.Graphics(), nullptr);
    EXPECT_TRUE(looksLike(wheel, stop_sign()));
    corvane::test::SaveScreenshot(wheel, "spinner-idle");

    RunEventLoopFor(250);
    EXPECT_EQ(wheel.CurrentPicture(), stop_sign());
    EXPECT_EQ(PinWheel::FrameCounter(), 0);
}

TEST_F(Spinner, WorkingShowsTheTwelveFramesInTurnFromTheNextTick)
{
    PinWheel wheel;
    wheel.resize(320, 320);
    PinWheel::SetFrameCounter(9);
    wheel.Working();
    wheel.Working(); // a second call changes nothing
    EXPECT_EQ(wheel.FrameTimer().Mode(), Timer::ModeMultiple);
    EXPECT_EQ(wheel.CurrentPicture(), stop_sign()) << "no frame before the first tick";
    EXPECT_EQ(PinWheel::FrameCounter(), 9);

    // Five ticks from 9 pass PinWheel11 and PinWheel0. Each tick shows the frame of the count it
    // found and moves the count on by one.
    const auto seen = watchFrames({&wheel}, 5)[0];
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen) {
        EXPECT_GT(s.counter, 9) << "the counter is not reset";
        EXPECT_EQ(s.frame, (s.counter - 1) % 12) << "one frame per tick, PinWheel11 followed by PinWheel0";
    }
    EXPECT_EQ(frameNumber(wheel.CurrentPicture()), (PinWheel::FrameCounter() - 1) % 12);
    EXPECT_TRUE(looksLike(wheel, wheel.CurrentPicture()));
    corvane::test::SaveScreenshot(wheel, "spinner-working");
    EXPECT_EQ(wheel.FrameTimer().Mode(), Timer::ModeMultiple);
}

TEST_F(Spinner, InitializeWhileWorkingStopsAtOnce)
{
    PinWheel wheel;
    wheel.Working();
    watchFrames({&wheel}, 2);
    const DelegatingTimer* before = &wheel.FrameTimer();

    wheel.Initialize();
    EXPECT_EQ(wheel.CurrentPicture(), stop_sign());
    EXPECT_EQ(wheel.FrameTimer().Mode(), Timer::ModeOff);
    EXPECT_NE(&wheel.FrameTimer(), before) << "a fresh timer";
    const int32_t counter = PinWheel::FrameCounter();
    RunEventLoopFor(350);
    EXPECT_EQ(wheel.CurrentPicture(), stop_sign()) << "no further frames";
    EXPECT_EQ(PinWheel::FrameCounter(), counter);
}

TEST_F(Spinner, DoneShowsTheCheckAndWorkingGoesOnWithTheNextFrame)
{
    PinWheel wheel;
    wheel.resize(320, 320);
    wheel.Done(); // from idle
    EXPECT_EQ(wheel.CurrentPicture(), Check());
    EXPECT_EQ(wheel.FrameTimer().Mode(), Timer::ModeOff);

    PinWheel::SetFrameCounter(5);
    wheel.Working();
    watchFrames({&wheel}, 2); // PinWheel5, PinWheel6
    wheel.Done();
    ASSERT_TRUE(Check());
    EXPECT_EQ(wheel.CurrentPicture(), Check());
    EXPECT_EQ(wheel.FrameTimer().Mode(), Timer::ModeOff);
    EXPECT_TRUE(looksLike(wheel, Check()));
    corvane::test::SaveScreenshot(wheel, "spinner-done");
    const int32_t counter = PinWheel::FrameCounter();
    RunEventLoopFor(250);
    EXPECT_EQ(PinWheel::FrameCounter(), counter);
    EXPECT_EQ(wheel.CurrentPicture(), Check());

    wheel.Working();
    EXPECT_EQ(wheel.CurrentPicture(), Check()) << "the check stays until the next tick";
    const auto seen = watchFrames({&wheel}, 1)[0];
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(seen[0].counter, counter) << "the counter is not reset";
    EXPECT_EQ(seen[0].frame, (seen[0].counter - 1) % 12) << "the frame after the last one shown, not PinWheel0";
}

TEST_F(Spinner, TwoSpinnersShareTheCounterAndEachSkipsFrames)
{
    PinWheel a;
    PinWheel b;
    a.Working();
    b.Working();
    const auto seen = watchFrames({&a, &b}, 16);
    a.Done();
    b.Done();
    for (const auto& frames : seen) {
        ASSERT_GE(frames.size(), 2u);
        bool gap = false;
        for (size_t i = 1; i < frames.size(); ++i)
            gap = gap || frames[i].frame != (frames[i - 1].frame + 1) % 12;
        EXPECT_TRUE(gap) << "each spinner misses the frames the other one took";
    }
}

TEST_F(Spinner, TheCounterWrapsAtTheEndOfItsRangeKeepingTheFrameOrder)
{
    // The largest multiple of twelve below 2^31 is 2147483640, so the last whole round ends at
    // 2147483639 (PinWheel11); the counter then starts again at 0 (PinWheel0).
    static_assert(PinWheel::kLastCount == 2147483639);
    PinWheel wheel;
    PinWheel::SetFrameCounter(PinWheel::kLastCount - 1);
    wheel.Working();
    // Until the counter has started its new round: a counter that ran on past the last count
    // never gets there.
    std::vector<Seen> seen;
    ASSERT_TRUE(RunEventLoopUntil([&] {
        const int k = frameNumber(wheel.CurrentPicture());
        if (k >= 0 && (seen.empty() || seen.back().frame != k))
            seen.push_back({k, PinWheel::FrameCounter()});
        return PinWheel::FrameCounter() >= 1 && PinWheel::FrameCounter() < 12;
    }));
    wheel.Done();
    // Each tick shows the frame of the count it found; before 0 that is the last count. A busy
    // machine may hold the test up past a tick, so not every frame need have been seen.
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen) {
        const int32_t found = s.counter == 0 ? PinWheel::kLastCount : s.counter - 1;
        EXPECT_EQ(s.frame, found % 12) << "at " << s.counter;
        EXPECT_TRUE(s.counter == PinWheel::kLastCount || s.counter < 12) << s.counter;
    }

    // A counter at the very top of the 32-bit range (only reachable by setting it) still wraps
    // without overflowing and still shows a frame.
    PinWheel::SetFrameCounter(INT32_MAX);
    wheel.Working();
    ASSERT_TRUE(RunEventLoopUntil([&] { return PinWheel::FrameCounter() != INT32_MAX; }));
    wheel.Done();
    // Started again from 0, and at most a few ticks on if the test was held up.
    EXPECT_GE(PinWheel::FrameCounter(), 0);
    EXPECT_LT(PinWheel::FrameCounter(), 12);
}

TEST_F(Spinner, AClosedPagesSpinnerNeverTicksAgain)
{
    auto* page = new SpinnerPage;
    page->Show(true);
    EXPECT_EQ(page->s5Opens, 1) << "the owner's Open handler runs once";
    QPointer<PinWheel> wheel = page->s5;
    wheel->Working();
    watchFrames({wheel.data()}, 2);

    page->Close();
    ASSERT_TRUE(wheel) << "closed, not yet deleted";
    EXPECT_EQ(wheel->FrameTimer().Mode(), Timer::ModeOff) << "stopped when its page closed";
    wheel->Working(); // a worker that has not noticed yet
    EXPECT_EQ(wheel->FrameTimer().Mode(), Timer::ModeOff);
    const int32_t counter = PinWheel::FrameCounter();
    RunEventLoopFor(350);
    EXPECT_EQ(PinWheel::FrameCounter(), counter);
}

TEST_F(Spinner, AClosedPageThatLingersStopsItsSpinnerAtTheNextTick)
{
    // A page closed before it was ever embedded is hidden already, so only the tick can notice;
    // the page is kept from its deletion to see that.
    auto* page = new SpinnerPage;
    KeepAlive keep;
    page->installEventFilter(&keep);
    PinWheel* wheel = page->s5;
    wheel->Working();
    watchFrames({wheel}, 1);
    page->Close();
    const int32_t counter = PinWheel::FrameCounter();
    ASSERT_TRUE(RunEventLoopUntil([&] { return wheel->FrameTimer().Mode() == Timer::ModeOff; }));
    RunEventLoopFor(350);
    EXPECT_EQ(PinWheel::FrameCounter(), counter);
    EXPECT_EQ(wheel->FrameTimer().Mode(), Timer::ModeOff);
    EXPECT_EQ(wheel->CurrentPicture(), Pictures::PinWheel((counter - 1) % 12)) << "no frame after the close";
    delete page;
}

TEST_F(Spinner, TheSpinnerOnItsPageInTheFrame)
{
    auto* page = new SpinnerPage;
    page->Show(true);
    EXPECT_EQ(page->s5->GetBounds(), (Bounds{70, 6, 320, 320}));
    EXPECT_TRUE(looksLike(*page->s5, stop_sign()));
    corvane::test::SaveScreenshot(MainWindowVMK::Instance(), "spinner-on-page");
}

TEST(DoubleBufferCanvas, PaintsDirectlyWithoutAVersionQueryAndOnEveryLaterSystem)
{
    TestApplication app;
    for (const std::optional<int32_t> code : {std::optional<int32_t>{}, std::optional<int32_t>{0x1000},
                                              std::optional<int32_t>{0x1068}}) {
        VersionedCanvas canvas(code);
        canvas.resize(40, 30);
        canvas.RaiseOpen();
        EXPECT_FALSE(canvas.IsDoubleBuffered());
        EXPECT_TRUE(canvas.EraseBackground);
        const QImage shown = canvas.grab().toImage();
        ASSERT_EQ(canvas.painted.size(), 1u);
        EXPECT_EQ(canvas.painted[0], QSize(40, 30)) << "the control's own graphics";
        EXPECT_EQ(canvas.BackBuffer(), nullptr) << "no back buffer is ever made";
        EXPECT_EQ(shown.pixelColor(5, 5), QColor(255, 0, 0));
        EXPECT_EQ(canvas.Graphics(), nullptr);
    }
}

TEST(DoubleBufferCanvas, BelowTheFirstDirectSystemPaintsThroughABufferThatNeverShrinks)
{
    TestApplication app;
    VersionedCanvas canvas(0x0FFF);
    canvas.resize(40, 30);
    canvas.RaiseOpen();
    EXPECT_TRUE(canvas.IsDoubleBuffered());
    EXPECT_FALSE(canvas.EraseBackground);
    EXPECT_EQ(canvas.Graphics(), nullptr);

    QImage shown = canvas.grab().toImage();
    ASSERT_TRUE(canvas.BackBuffer());
    const auto first = canvas.BackBuffer();
    EXPECT_EQ(first->Width(), 40);
    EXPECT_EQ(first->Height(), 30);
    ASSERT_EQ(canvas.painted.size(), 1u);
    EXPECT_EQ(canvas.painted[0], QSize(40, 30)) << "the back buffer's graphics";
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(255, 0, 0));
    const QColor fill = canvas.palette().color(QPalette::Window);
    EXPECT_EQ(shown.pixelColor(30, 20), fill) << "the buffer is filled with the system's fill colour";

    // Smaller: the larger buffer stays and is drawn scaled down (the 10-pixel square becomes 5).
    canvas.resize(20, 15);
    shown = canvas.grab().toImage();
    EXPECT_EQ(canvas.BackBuffer(), first);
    EXPECT_EQ(shown.pixelColor(3, 3), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(7, 7), fill);

    // Taller than the buffer: a new one of the control's size.
    canvas.resize(20, 50);
    canvas.grab();
    ASSERT_NE(canvas.BackBuffer(), first);
    EXPECT_EQ(canvas.BackBuffer()->Width(), 20);
    EXPECT_EQ(canvas.BackBuffer()->Height(), 50);
}
