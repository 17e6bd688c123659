#pragma once
// The one place where the widget layer calls program code from an event: control events, menu
// commands, toolbar presses, paints, window events. It is the platform's guarded dispatch: an
// exception that escapes the handler goes to the application's Event_UnhandledException and never
// crosses the Qt event loop, and the handler runs as an event, outside any cooperative thread.

#include "platform/Dispatch.h"

#include <functional>

namespace platform::ui {

/// Runs `fn` as an event handler (platform::GuardedDispatch). Never throws.
inline void Guarded(const std::function<void()>& fn) noexcept
{
    GuardedDispatch(fn);
}

/// Calls a copy of an event handler (so that the handler may replace itself) under Guarded;
/// nothing when the handler is empty.
template <class Fn, class... Args>
void Raise(const Fn& handler, Args&&... args) noexcept
{
    if (!handler)
        return;
    const Fn copy = handler;
    Guarded([&] { copy(std::forward<Args>(args)...); });
}

} // namespace platform::ui
