#pragma once
// The RIFF/WAVE reader: one array of integer samples per channel and frame, the sample rate, the
// sample width and a summary text of the last complete load. Samples are kept as stored, without
// scaling: 16-, 24- and 32-bit samples signed, 8-bit samples as their unsigned values 0 to 255,
// 4-bit samples as -8 to 7.
//
// Every load first empties the reader (samples, rate, width). Input that is no usable WAVE image
// (no "RIFF" or "WAVE", a format code above 2, a chunk size of 2 GiB or more, a data chunk without a
// format, channels or width before it) stops the load and leaves the reader empty; the summary then
// still describes the last complete load. The input is outside data and is read bounds-checked: the
// sample array is never larger than the bytes that are really there, and every load ends. Widths
// other than 4, 8, 16, 24 and 32 bits, and 4 bits on more than two channels, have no layout: such a
// data chunk is passed over whole and gives no frames.
//
// Runs on the calling thread and yields to the cooperative scheduler after each sample, frame and
// chunk.

#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class WAV {
public:
    WAV() = default;
    virtual ~WAV() = default;

    /// Reads a file; a file that cannot be read leaves the reader empty. NilObjectException (after
    /// emptying the reader) when there is no file.
    virtual void LoadfromFile(const std::shared_ptr<platform::FolderItem>& file);
    /// The samples of one channel as Doubles, frame by frame. Empty while no frame is held, whatever
    /// the channel; otherwise OutOfBoundsException for a channel outside 0 to ChannelCount - 1.
    virtual std::vector<double> DataAsDouble(int32_t channel) const;
    /// The number of channels of the last data chunk read (also when it gave no frames); 0 when none.
    virtual int32_t ChannelCount() const noexcept;
    virtual int32_t SampleRate() const noexcept;
    virtual int32_t BitsPerSample() const noexcept;
    /// Reads the bytes of a block; no block at all reads like input that is no WAVE image.
    virtual void LoadfromMemory(const std::shared_ptr<const platform::MemoryBlock>& block);

    void LoadfromFile(const platform::FolderItem& file);
    void LoadfromMemory(const platform::MemoryBlock& block);

    /// Eight lines about the last load that ran to its end: "Subchunks: " and the chunk ids in
    /// order, then audio format, channels, sample rate, byte rate, block align, bits per sample and
    /// the number of frames. A load that stops early leaves it as it was.
    std::string Info;

private:
    class Reader;

    void reset() noexcept;
    /// One load over the source's bytes, after the reset.
    void parse(std::string_view bytes);
    /// Reads one data chunk of `size` bytes; false when the load must stop.
    bool readData(Reader& in, int32_t size, int16_t channels, int32_t& frameCount);

    // mData(channel, frame) as one block, channel after channel.
    std::vector<int32_t> mData;
    int32_t mChannels = 0;
    int32_t mFrames = 0;
    int32_t mSampleRate = 0;
    int32_t mBitsPerSample = 0;
};
