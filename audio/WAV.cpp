#include "audio/WAV.h"

#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/Yield.h"

#include <algorithm>
#include <cstring>

// Little-endian reads over the source's bytes with the stream's rules: a read past the end gives
// fewer bytes (a number then reads as 0) and leaves the position at the end.
class WAV::Reader {
public:
    explicit Reader(std::string_view bytes) : mBytes(bytes) {}

    bool EndOfFile() const noexcept { return mPos >= mBytes.size(); }
    size_t Remaining() const noexcept { return mBytes.size() - mPos; }

    std::string_view Read(size_t count) noexcept
    {
        const std::string_view out = mBytes.substr(mPos, std::min(count, Remaining()));
        mPos += out.size();
        return out;
    }

    void Skip(uint64_t count) noexcept { mPos += static_cast<size_t>(std::min<uint64_t>(count, Remaining())); }

    uint8_t ReadUInt8() noexcept { return static_cast<uint8_t>(readUnsigned(1)); }
    int8_t ReadInt8() noexcept { return static_cast<int8_t>(readUnsigned(1)); }
    int16_t ReadInt16() noexcept { return static_cast<int16_t>(readUnsigned(2)); }
    int32_t ReadInt24() noexcept
    {
        const uint32_t u = readUnsigned(3);
        return static_cast<int32_t>(u << 8) >> 8;
    }
    int32_t ReadInt32() noexcept { return static_cast<int32_t>(readUnsigned(4)); }

private:
    uint32_t readUnsigned(size_t width) noexcept
    {
        const std::string_view b = Read(width);
        if (b.size() < width)
            return 0;
        uint32_t v = 0;
        for (size_t i = width; i-- > 0;)
            v = (v << 8) | static_cast<uint8_t>(b[i]);
        return v;
    }

    std::string_view mBytes;
    size_t mPos = 0;
};

namespace {

// A four-bit sample: 0 to 7 as they are, 8 to 15 as -8 to -1.
int32_t nibble(unsigned v) noexcept { return v < 8 ? static_cast<int32_t>(v) : static_cast<int32_t>(v) - 16; }

} // namespace

void WAV::reset() noexcept
{
    mBitsPerSample = 0;
    mSampleRate = 0;
    mData.clear();
    mChannels = 0;
    mFrames = 0;
}

void WAV::LoadfromFile(const std::shared_ptr<platform::FolderItem>& file)
{
    reset();
    if (!file)
        throw platform::NilObjectException("WAV.LoadfromFile: no file");
    LoadfromFile(*file);
}

void WAV::LoadfromFile(const platform::FolderItem& file)
{
    reset();
    if (const auto bytes = file.ReadAll())
        parse(*bytes);
}

void WAV::LoadfromMemory(const std::shared_ptr<const platform::MemoryBlock>& block)
{
    reset();
    if (block)
        LoadfromMemory(*block);
}

void WAV::LoadfromMemory(const platform::MemoryBlock& block)
{
    reset();
    parse(std::string_view(reinterpret_cast<const char*>(block.Data()), block.Size()));
}

void WAV::parse(std::string_view bytes)
{
    Reader in(bytes);
    if (in.Read(4) != "RIFF")
        return;
    (void)in.ReadInt32(); // the RIFF size says nothing the chunks do not
    if (in.Read(4) != "WAVE")
        return;

    int16_t format = 0, channels = 0, blockAlign = 0;
    int32_t byteRate = 0, frameCount = 0;
    std::string chunkList;
    do {
        const std::string_view id = in.Read(4);
        const int32_t size = in.ReadInt32();
        if (in.EndOfFile())
            break;
        chunkList.append(id);
        chunkList += ',';
        // Sizes of 2 GiB and more read as negative: nothing sensible can follow.
        if (size < 0) {
            reset();
            return;
        }
        if (id == "fmt ") {
            format = in.ReadInt16();
            // Compressed or floating-point samples; the extensible code reads as -2 and passes.
            if (format > 2) {
                reset();
                return;
            }
            channels = in.ReadInt16();
            mSampleRate = in.ReadInt32();
            byteRate = in.ReadInt32();
            blockAlign = in.ReadInt16();
            mBitsPerSample = in.ReadInt16();
            if (size > 18) {
                (void)in.ReadInt16(); // the size of the extra bytes, which the chunk size covers
                in.Skip(static_cast<uint64_t>(size) - 18);
            } else if (size > 16) {
                in.Skip(static_cast<uint64_t>(size) - 16);
            }
        } else if (id == "data") {
            if (!readData(in, size, channels, frameCount)) {
                reset();
                return;
            }
        } else {
            in.Skip(static_cast<uint64_t>(size));
        }
        platform::yieldPoint();
    } while (!in.EndOfFile());

    if (!chunkList.empty())
        chunkList.pop_back();
    const std::string lines[] = {
        "Subchunks: " + chunkList,
        "Audio Format: " + platform::Str(int32_t{format}),
        "No. of Channels: " + platform::Str(int32_t{channels}),
        "Sample Rate: " + platform::Str(SampleRate()),
        "Byte Rate: " + platform::Str(byteRate),
        "Block Align: " + platform::Str(int32_t{blockAlign}),
        "BitsPerSample: " + platform::Str(BitsPerSample()),
        "No. of Samples: " + platform::Str(frameCount),
    };
    Info.clear();
    for (const std::string& line : lines) {
        if (!Info.empty())
            Info += '\n';
        Info += line;
    }
}

bool WAV::readData(Reader& in, int32_t size, int16_t channels, int32_t& frameCount)
{
    // A data chunk before any format, or a format without channels or width, has no layout.
    if (channels <= 0 || mBitsPerSample <= 0)
        return false;
    const int32_t bits = mBitsPerSample;
    const int32_t frames = platform::ToInt32((static_cast<double>(size) / channels) / (bits / 8.0));

    // The unit read between two tests for the end of the input: a frame, or for one four-bit
    // channel a byte of two samples.
    size_t unitBytes = 0;
    const bool fourBitMono = bits == 4 && channels == 1;
    if (bits == 8 || bits == 16 || bits == 24 || bits == 32)
        unitBytes = static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
    else if (bits == 4 && (channels == 1 || channels == 2))
        unitBytes = 1;

    mChannels = channels;
    mData.clear();
    if (unitBytes == 0) {
        // No layout for this width: the chunk is passed over whole, so that the chunks after it
        // are still found.
        mFrames = 0;
        frameCount = 0;
        in.Skip(static_cast<uint64_t>(size));
        return true;
    }

    // The array is sized by the bytes that are really there, not by what the chunk claims.
    const size_t unitsClaimed = static_cast<size_t>(fourBitMono ? frames / 2 : frames);
    const size_t unitsThere = (in.Remaining() + unitBytes - 1) / unitBytes;
    const size_t units = std::min(unitsClaimed, unitsThere);
    size_t capacity = fourBitMono ? std::min<size_t>(static_cast<size_t>(frames), 2 * units) : units;
    mData.assign(static_cast<size_t>(channels) * capacity, 0);
    const auto at = [&](int32_t channel, size_t frame) -> int32_t& {
        return mData[static_cast<size_t>(channel) * capacity + frame];
    };

    size_t kept = capacity;
    for (size_t u = 0; u < units; ++u) {
        if (fourBitMono) {
            const uint8_t b = in.ReadUInt8();
            at(0, 2 * u) = nibble(b >> 4);
            platform::yieldPoint();
            at(0, 2 * u + 1) = nibble(b & 15);
            platform::yieldPoint();
        } else if (bits == 4) {
            const uint8_t b = in.ReadUInt8();
            at(0, u) = nibble(b >> 4);
            platform::yieldPoint();
            at(1, u) = nibble(b & 15);
            platform::yieldPoint();
        } else {
            for (int32_t c = 0; c < channels; ++c) {
                switch (bits) {
                case 8: at(c, u) = in.ReadUInt8(); break;
                case 16: at(c, u) = in.ReadInt16(); break;
                case 24: at(c, u) = in.ReadInt24(); break;
                default: at(c, u) = in.ReadInt32(); break;
                }
                platform::yieldPoint();
            }
        }
        platform::yieldPoint();
        // The unit during which the input ended is not kept, also when it was complete.
        if (in.EndOfFile()) {
            kept = fourBitMono ? 2 * u : u;
            break;
        }
    }

    if (kept < capacity) {
        for (int32_t c = 1; c < channels; ++c)
            std::memmove(&mData[static_cast<size_t>(c) * kept], &mData[static_cast<size_t>(c) * capacity],
                         kept * sizeof(int32_t));
        mData.resize(static_cast<size_t>(channels) * kept);
        capacity = kept;
    }
    mFrames = static_cast<int32_t>(capacity);
    frameCount = mFrames;
    return true;
}

std::vector<double> WAV::DataAsDouble(int32_t channel) const
{
    std::vector<double> out;
    if (mFrames == 0)
        return out;
    if (channel < 0 || channel >= mChannels)
        throw platform::OutOfBoundsException("WAV.DataAsDouble: no channel " + platform::Str(channel));
    out.reserve(static_cast<size_t>(mFrames));
    const int32_t* samples = mData.data() + static_cast<size_t>(channel) * static_cast<size_t>(mFrames);
    for (int32_t f = 0; f < mFrames; ++f) {
        out.push_back(samples[f]);
        platform::yieldPoint();
    }
    return out;
}

int32_t WAV::ChannelCount() const noexcept { return mChannels; }

int32_t WAV::SampleRate() const noexcept { return mSampleRate; }

int32_t WAV::BitsPerSample() const noexcept { return mBitsPerSample; }
