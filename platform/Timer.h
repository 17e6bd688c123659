#pragma once
// The framework's timer on the event loop: fires its Action every Period milliseconds, once or
// repeatedly, as Mode says. Its action runs as an event handler (Dispatch.h): an exception it lets
// out goes to the unhandled-exception handler and the timer goes on as its mode says.

#include <QTimer>

#include <functional>

namespace platform {

class Timer {
public:
    static constexpr int ModeOff = 0;
    static constexpr int ModeSingle = 1;
    static constexpr int ModeMultiple = 2;

    /// A new timer is off, with a period of 1000 ms.
    Timer();
    /// Stops the timer: it never fires after this.
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int Period() const { return mPeriod; }
    /// Milliseconds between firings (negative counts as 0). A running timer starts counting the
    /// new period from now.
    void SetPeriod(int milliseconds);

    int Mode() const { return mMode; }
    /// ModeOff stops the timer; ModeSingle and ModeMultiple start counting a period from now, unless
    /// the timer already runs in that mode (then nothing changes, so calling it again does not
    /// hold the next firing off). A single timer is off again when it has fired. Values outside
    /// 0..2 count as ModeOff.
    void SetMode(int mode);

    /// A running timer starts counting its period afresh; an idle one stays idle.
    void Reset();

    /// Handler of the Action event, raised at each firing by the default Event_Action.
    std::function<void(Timer&)> OnAction;

protected:
    /// Runs at each firing; by default raises the Action event (OnAction).
    virtual void Event_Action();

private:
    void Fire();

    QTimer mTimer;
    int mPeriod = 1000;
    int mMode = ModeOff;
};

} // namespace platform
