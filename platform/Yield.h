#pragma once
// The background-task hook that long loops call once per pass. Inside a cooperative thread it lets
// the scheduler run other threads once the current one has run for a while; anywhere else, and
// while the time slice lasts, it costs one predictable branch.

namespace platform {

namespace detail {
/// Set while a cooperative thread runs; counts down to the next clock check.
extern thread_local int gYieldCountdown;
void yieldSlow();
} // namespace detail

inline void yieldPoint()
{
    if (detail::gYieldCountdown > 0 && --detail::gYieldCountdown == 0) [[unlikely]]
        detail::yieldSlow();
}

} // namespace platform
