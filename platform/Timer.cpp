#include "platform/Timer.h"

#include "platform/Dispatch.h"

#include <algorithm>

namespace platform {

Timer::Timer()
{
    mTimer.setTimerType(Qt::PreciseTimer);
    mTimer.setInterval(mPeriod);
    QObject::connect(&mTimer, &QTimer::timeout, &mTimer, [this] { Fire(); });
}

Timer::~Timer() { mTimer.stop(); }

void Timer::SetPeriod(int milliseconds)
{
    milliseconds = std::max(milliseconds, 0);
    if (milliseconds == mPeriod)
        return;
    mPeriod = milliseconds;
    // QTimer restarts a running timer with the new interval.
    mTimer.setInterval(mPeriod);
}

void Timer::SetMode(int mode)
{
    if (mode != ModeSingle && mode != ModeMultiple)
        mode = ModeOff;
    if (mode == mMode)
        return;
    mMode = mode;
    if (mMode == ModeOff) {
        mTimer.stop();
        return;
    }
    // Single timers are stopped by Fire itself, so that Mode reads 0 inside their own action.
    mTimer.start(mPeriod);
}

void Timer::Reset()
{
    if (mMode != ModeOff)
        mTimer.start(mPeriod);
}

void Timer::Event_Action()
{
    if (OnAction)
        OnAction(*this);
}

void Timer::Fire()
{
    if (mMode == ModeSingle) {
        mMode = ModeOff;
        mTimer.stop();
    }
    // Nothing of this object is touched after the action: it may delete its own timer.
    GuardedDispatch([this] { Event_Action(); });
}

} // namespace platform
