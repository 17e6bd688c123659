#include "platform/Yield.h"

namespace platform::detail {

// Plain zero-initialised thread-locals: constinit keeps every access free of the lazy-init wrapper
// call that an extern thread_local would otherwise need. The slow path lives in Thread.cpp.
thread_local constinit int gYieldCountdown = 0;
thread_local constinit FiberState* gCurrentFiber = nullptr;

} // namespace platform::detail
