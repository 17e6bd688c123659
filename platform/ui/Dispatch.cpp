/*
 * Runs a handler and hands whatever it throws to the current application object, or prints it to
 * stderr when there is none; nothing is thrown on to the caller.
 */
#include "platform/ui/Dispatch.h"

#include "platform/Application.h"

#include <cstdio>
#include <exception>

namespace platform::ui {

void Guarded(const std::function<void()>& fn) noexcept
{
    try {
        fn();
    } catch (...) {
        if (auto* app = Application::Current()) {
            app->HandleException(std::current_exception());
            return;
        }
        // Rethrown only to reach what() when it is a std::exception.
        try {
            std::rethrow_exception(std::current_exception());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Unhandled exception without an application object: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "Unhandled exception without an application object\n");
        }
    }
}

} // namespace platform::ui
