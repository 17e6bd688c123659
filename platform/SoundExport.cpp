#include "platform/SoundExport.h"

#include "platform/FFmpegSoundExport.h"

namespace platform {

uint32_t OSTypeFromString(std::string_view code) noexcept
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | (i < code.size() ? static_cast<uint8_t>(code[i]) : uint8_t { ' ' });
    return value;
}

SoundMovie::~SoundMovie() = default;
SoundExporter::~SoundExporter() = default;
SoundExportBackend::~SoundExportBackend() = default;

std::string SoundExporter::ExportToString(SoundMovie& movie, int32_t start, int32_t duration)
{
    const auto block = ExportToMemory(movie, start, duration);
    return block ? block->ToString() : std::string();
}

namespace {

std::shared_ptr<SoundExportBackend>& installed()
{
    static std::shared_ptr<SoundExportBackend> backend = NewFFmpegSoundExport();
    return backend;
}

} // namespace

SoundExportBackend& SoundExport()
{
    return *installed();
}

std::shared_ptr<SoundExportBackend> SetSoundExport(std::shared_ptr<SoundExportBackend> backend)
{
    auto previous = std::move(installed());
    installed() = backend ? std::move(backend) : NewFFmpegSoundExport();
    return previous;
}

} // namespace platform
