#pragma once
// A timer that calls a delegate at each firing, so that an object can own a timer without
// deriving from it (the spinner's frame clock).

#include "platform/Timer.h"

#include <functional>

class DelegatingTimer : public platform::Timer {
public:
    using ActionHandler = std::function<void(DelegatingTimer&)>;

    /// Called with this timer at each firing; read afresh each time. When it is empty the timer
    /// raises its Action event (OnAction) instead; never both for one firing.
    ActionHandler Action;

protected:
    void Event_Action() override;
};
