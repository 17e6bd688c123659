/*
 * Wraps the FFmpeg backend on three levels: the backend installed here hands out wrapped movies
 * and exporters, and their counted calls raise a counter in the one CountingSoundExport before
 * they forward or fail. The wrappers hold a plain reference to that object, so it must outlive
 * every movie and exporter made through it. The fail switches and the time-scale override are read
 * at each call, so a test may change them between calls.
 */
#include "tests/support/CountingSoundExport.h"

#include "platform/sound/FFmpegSoundExport.h"

namespace corvane::test {

namespace {

class CountedMovie : public platform::SoundMovie {
public:
    CountedMovie(std::unique_ptr<platform::SoundMovie> real, CountingSoundExport& owner)
        : Real(std::move(real)), mOwner(owner)
    {
    }
    int32_t TimeScale() const override
    {
        ++mOwner.Count.TimeScale;
        return mOwner.TimeScaleOverride ? *mOwner.TimeScaleOverride : Real->TimeScale();
    }
    std::unique_ptr<platform::SoundMovie> Real;

private:
    CountingSoundExport& mOwner;
};

class CountedExporter : public platform::SoundExporter {
public:
    CountedExporter(std::unique_ptr<platform::SoundExporter> real, CountingSoundExport& owner)
        : mReal(std::move(real)), mOwner(owner)
    {
    }
    bool OpenExporter(std::string_view subtype, std::string_view manufacturer) override
    {
        ++mOwner.Count.OpenExporter;
        // A requested failure short-circuits, so the real exporter is never opened.
        return !mOwner.FailOpenExporter && mReal->OpenExporter(subtype, manufacturer);
    }
    bool SetSoundFormat(int32_t size, uint32_t rate, uint32_t format, int32_t channels) override
    {
        ++mOwner.Count.SetSoundFormat;
        return mReal->SetSoundFormat(size, rate, format, channels);
    }
    std::shared_ptr<platform::MemoryBlock> ExportToMemory(
        platform::SoundMovie& movie, int32_t start, int32_t duration) override
    {
        ++mOwner.Count.ExportToMemory;
        mOwner.Exports.emplace_back(start, duration);
        // Cleared before any early return, so that a failed or header-only export after a good one
        // reports 0 frames, not those of the earlier sound.
        mDecoded = false;
        if (mOwner.FailExport)
            return nullptr;
        if (mOwner.TimeScaleOverride) {
            auto image = std::make_shared<platform::MemoryBlock>(44);
            image->SetStringValue(0, "RIFF");
            // The sizes must agree with each other: 36 is the 44 bytes less the 8 of the RIFF tag
            // and this field; 2 channels of 16 bits make 4 bytes a frame, and 32000 frames a
            // second make 128000 bytes.
            image->SetUInt32Value(4, 36);
            image->SetStringValue(8, "WAVEfmt ");
            image->SetUInt32Value(16, 16);
            image->SetUInt16Value(20, 1);
            image->SetUInt16Value(22, 2);
            image->SetUInt32Value(24, 32000);
            image->SetUInt32Value(28, 128000);
            image->SetUInt16Value(32, 4);
            image->SetUInt16Value(34, 16);
            image->SetStringValue(36, "data");
            return image;
        }
        // The real exporter must get its own kind of movie, so the wrapper is taken off. The cast
        // is unchecked: `movie` has to come from this backend's OpenAsMovie.
        auto image = mReal->ExportToMemory(*static_cast<CountedMovie&>(movie).Real, start, duration);
        mOwner.Images.push_back(image);
        mDecoded = true;
        return image;
    }
    // A header-only image of the time-scale override holds no sound.
    int64_t SoundFrames() const override { return mDecoded ? mReal->SoundFrames() : 0; }
    void Close() override
    {
        ++mOwner.Count.Close;
        mReal->Close();
    }

private:
    std::unique_ptr<platform::SoundExporter> mReal;
    CountingSoundExport& mOwner;
    bool mDecoded = false;
};

} // namespace

class CountingSoundExport::Backend : public platform::SoundExportBackend {
public:
    explicit Backend(CountingSoundExport& owner) : mOwner(owner) {}
    std::unique_ptr<platform::SoundMovie> OpenAsMovie(const platform::FolderItem& file) override
    {
        ++mOwner.Count.OpenAsMovie;
        mOwner.Opened.push_back(file.NativePath());
        auto real = mReal->OpenAsMovie(file);
        // The real backend has been asked even when a failure is requested, and the attempt is
        // already in Count and Opened.
        if (!real || mOwner.FailOpenAsMovie)
            return nullptr;
        return std::make_unique<CountedMovie>(std::move(real), mOwner);
    }
    std::unique_ptr<platform::SoundExporter> NewExporter() override
    {
        ++mOwner.Count.NewExporter;
        return std::make_unique<CountedExporter>(mReal->NewExporter(), mOwner);
    }

private:
    CountingSoundExport& mOwner;
    std::shared_ptr<platform::SoundExportBackend> mReal = platform::NewFFmpegSoundExport();
};

CountingSoundExport::CountingSoundExport()
    : mBackend(std::make_shared<Backend>(*this)), mPrevious(platform::SetSoundExport(mBackend))
{
}

// Puts back whatever was installed at construction, so nested objects must go in reverse order.
CountingSoundExport::~CountingSoundExport()
{
    platform::SetSoundExport(mPrevious);
}

} // namespace corvane::test
