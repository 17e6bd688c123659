#include "platform/Yield.h"

namespace platform::detail {

thread_local int gYieldCountdown = 0;

// Replaced by the scheduler: until cooperative threads exist there is nothing to yield to.
void yieldSlow() {}

} // namespace platform::detail
