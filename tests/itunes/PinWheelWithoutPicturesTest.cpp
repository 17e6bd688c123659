// A spinner whose pictures are missing from the Resources folder: it shows nothing and goes on
// through its states without failing. A process of its own, as loaded pictures stay cached.
#include "itunes/ui/PinWheel.h"

#include "frame/Pictures.h"

#include "tests/support/EventLoop.h"
#include "tests/support/TestApplication.h"

#include <QImage>

#include <gtest/gtest.h>

using corvane::test::RunEventLoopUntil;

TEST(SpinnerWithoutPictures, PaintsNothingInEveryState)
{
    corvane::test::TestApplication app{false};
    ASSERT_FALSE(stop_sign());
    PinWheel wheel;
    wheel.resize(64, 64);
    const QColor background = wheel.palette().color(QPalette::Window);
    auto blank = [&] {
        const QImage shown = wheel.grab().toImage();
        for (int y = 0; y < shown.height(); y += 7)
            for (int x = 0; x < shown.width(); x += 7)
                if (shown.pixelColor(x, y) != background)
                    return false;
        return true;
    };
    EXPECT_EQ(wheel.CurrentPicture(), nullptr);
    EXPECT_TRUE(blank());

    const int32_t start = PinWheel::FrameCounter();
    wheel.Working();
    ASSERT_TRUE(RunEventLoopUntil([&] { return PinWheel::FrameCounter() >= start + 2; }));
    EXPECT_EQ(wheel.CurrentPicture(), nullptr);
    EXPECT_TRUE(blank());
    wheel.Done();
    EXPECT_EQ(wheel.CurrentPicture(), nullptr);
    EXPECT_TRUE(blank());
    wheel.Initialize();
    EXPECT_TRUE(blank());
    EXPECT_TRUE(app.UnhandledMessages.empty());
}
