/*
 * Keeps the installed backend in one process-wide slot and puts a backend that refuses everything
 * behind it, so callers of SoundExport() need no null check.
 */
#include "platform/SoundExport.h"

#include <utility>

namespace platform {

uint32_t OSTypeFromString(std::string_view code) noexcept
{
    uint32_t value = 0;
    // "WAV" gives 0x57415620, the last byte being the padding blank. The cast keeps a character
    // above 0x7F from sign-extending over the bytes already shifted in.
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

// What a program without a decoder exports: nothing.
class NoExporter final : public SoundExporter {
public:
    bool OpenExporter(std::string_view, std::string_view) override { return false; }
    bool SetSoundFormat(int32_t, uint32_t, uint32_t, int32_t) override { return false; }
    std::shared_ptr<MemoryBlock> ExportToMemory(SoundMovie&, int32_t, int32_t) override { return nullptr; }
    int64_t SoundFrames() const override { return 0; }
    void Close() override { }
};

class NoBackend final : public SoundExportBackend {
public:
    std::unique_ptr<SoundMovie> OpenAsMovie(const FolderItem&) override { return nullptr; }
    // Still a real object, so callers see OpenExporter answer false and need not handle a null
    // exporter here.
    std::unique_ptr<SoundExporter> NewExporter() override { return std::make_unique<NoExporter>(); }
};

std::shared_ptr<SoundExportBackend>& installed()
{
    static std::shared_ptr<SoundExportBackend> backend;
    return backend;
}

} // namespace

SoundExportBackend& SoundExport()
{
    static NoBackend none;
    auto& backend = installed();
    // The reference holds no share in the backend, so don't keep it across a SetSoundExport call
    // that may release the last one.
    return backend ? *backend : none;
}

std::shared_ptr<SoundExportBackend> SetSoundExport(std::shared_ptr<SoundExportBackend> backend)
{
    // The old backend moves out to the caller, who can install it again later.
    return std::exchange(installed(), std::move(backend));
}

} // namespace platform
