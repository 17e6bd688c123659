#pragma once
// A sound-export backend for tests: passes every call on to the real (FFmpeg) backend and counts
// it, or fails it on request. Installed while the object lives.

#include "platform/SoundExport.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

class CountingSoundExport {
public:
    struct Calls {
        int OpenAsMovie = 0;
        int NewExporter = 0;
        int OpenExporter = 0;
        int SetSoundFormat = 0;
        int TimeScale = 0;
        int ExportToMemory = 0;
        int Close = 0;
    };

    CountingSoundExport();
    ~CountingSoundExport();
    CountingSoundExport(const CountingSoundExport&) = delete;
    CountingSoundExport& operator=(const CountingSoundExport&) = delete;

    Calls Count;
    /// Start and duration of every export, in the order asked.
    std::vector<std::pair<int32_t, int32_t>> Exports;
    /// The paths given to OpenAsMovie, in order.
    std::vector<std::string> Opened;
    /// The images the decoder exported, in order (not those of a failure or a time-scale override).
    std::vector<std::shared_ptr<platform::MemoryBlock>> Images;

    bool FailOpenAsMovie = false;
    bool FailOpenExporter = false;
    bool FailExport = false;
    /// Movies answer this time scale instead of their own; their exports are then header-only
    /// images that are not decoded.
    std::optional<int32_t> TimeScaleOverride;

private:
    class Backend;
    std::shared_ptr<Backend> mBackend;
    std::shared_ptr<platform::SoundExportBackend> mPrevious;
};

} // namespace corvane::test
