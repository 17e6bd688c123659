#pragma once
// The one place where the widget layer calls program code from an event: control events, menu
// commands, toolbar presses, paints, modal-window openings. An exception that escapes the handler
// goes to the application's Event_UnhandledException and never crosses the Qt event loop.

#include <functional>

namespace platform::ui {

/// Runs `fn`; an exception that leaves it is handed to the application object (or, without one,
/// written to standard error). Never throws.
void Guarded(const std::function<void()>& fn) noexcept;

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
