#include "platform/ThrowSite.h"

#include "platform/StackTrace.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>

#if defined(__linux__)
#include <dlfcn.h>
#include <execinfo.h>
#define CORVANE_WATCH_THROWS 1
#endif

#if defined(CORVANE_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace platform {

namespace {

constexpr int kMaxThrowFrames = 128;

using Destructor = void (*)(void*);

/// One throw: the object's own destructor (none for trivial types) and the raw return addresses,
/// innermost first. Rendering them waits until someone asks, so a throw costs one stack walk.
struct ThrowSite {
    Destructor destroy = nullptr;
    int count = 0;
    std::array<void*, kMaxThrowFrames> frames {};
};

struct Sites {
    std::mutex mutex;
    std::unordered_map<const void*, std::unique_ptr<ThrowSite>> byObject;
};

Sites& TheSites()
{
    // Never destroyed: exception objects may still be freed while static objects go.
    static Sites* sites = new Sites;
    return *sites;
}

#if CORVANE_WATCH_THROWS

// Set while a throw is being recorded: a throw inside the recording (memory running out) goes
// straight to the runtime.
thread_local bool tRecording = false;

/// Stands in for the thrown object's destructor: drops the record, then destroys the object.
void DestroyThrown(void* object)
{
    std::unique_ptr<ThrowSite> site;
    {
        Sites& sites = TheSites();
        std::lock_guard lock(sites.mutex);
        if (const auto it = sites.byObject.find(object); it != sites.byObject.end()) {
            site = std::move(it->second);
            sites.byObject.erase(it);
        }
    }
    if (site && site->destroy)
        site->destroy(object);
}

/// Keeps the stack of a throw of `object` from `throwSite` on; answers the destructor to hand to
/// the runtime (the object's own when nothing could be kept).
Destructor RecordThrow(void* object, Destructor destroy, const void* throwSite) noexcept
{
    if (tRecording)
        return destroy;
    tRecording = true;
    Destructor result = destroy;
    try {
        auto site = std::make_unique<ThrowSite>();
        site->destroy = destroy;
        const int count = backtrace(site->frames.data(), kMaxThrowFrames);
        // Frames above the throw are this file's own.
        int first = 0;
        for (int i = 0; i < count; ++i) {
            if (site->frames[static_cast<std::size_t>(i)] == throwSite) {
                first = i;
                break;
            }
        }
        std::copy(site->frames.begin() + first, site->frames.begin() + count, site->frames.begin());
        site->count = count - first;
        Sites& sites = TheSites();
        std::lock_guard lock(sites.mutex);
        sites.byObject[object] = std::move(site);
        result = &DestroyThrown;
    } catch (...) {
        // Without memory for the record the exception simply carries no stack.
    }
    tRecording = false;
    return result;
}

// The type as the compiler itself declares the function for its throw expressions.
using ThrowFunction = void (*)(void*, void*, Destructor);

ThrowFunction RuntimeThrow()
{
    static const auto function = reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
    return function;
}

#endif

} // namespace

std::vector<std::string> ThrowSiteStack(const std::exception& exception)
{
    // The runtime knows the object by the address of its most derived type.
    const void* object = dynamic_cast<const void*>(&exception);
    std::array<void*, kMaxThrowFrames> frames {};
    int count = 0;
    {
        Sites& sites = TheSites();
        std::lock_guard lock(sites.mutex);
        const auto it = sites.byObject.find(object);
        if (it == sites.byObject.end())
            return {};
        frames = it->second->frames;
        count = it->second->count;
    }
    return MangledStackOf(frames.data(), static_cast<std::size_t>(count));
}

std::size_t KeptThrowSites()
{
    Sites& sites = TheSites();
    std::lock_guard lock(sites.mutex);
    return sites.byObject.size();
}

} // namespace platform

#if CORVANE_WATCH_THROWS
// The C++ runtime's entry for every throw expression. This definition in the program comes first
// in the dynamic linker's search order, so the C++ library's own throws arrive here too.
extern "C" [[noreturn, gnu::visibility("default")]] void __cxa_throw(void* object, void* type, void (*destroy)(void*))
{
    const platform::ThrowFunction runtimeThrow = platform::RuntimeThrow();
    if (!runtimeThrow)
        std::terminate();
#if defined(CORVANE_ASAN)
    // Where this definition displaces the sanitizer's own (a static runtime), it does its part:
    // the frames about to be unwound are no longer in use.
    __asan_handle_no_return();
#endif
    runtimeThrow(object, type, platform::RecordThrow(object, destroy, __builtin_return_address(0)));
    __builtin_unreachable();
}
#endif
