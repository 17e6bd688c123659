#include "frame/DelegatingTimer.h"

void DelegatingTimer::Event_Action()
{
    if (Action) {
        // A copy: the delegate may replace or clear itself (or delete this timer) while it runs.
        ActionHandler action = Action;
        action(*this);
        return;
    }
    if (OnAction)
        OnAction(*this);
}
