#include "platform/sound/FFmpegSoundExport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* p) const noexcept { avformat_close_input(&p); }
};
struct CodecFreer {
    void operator()(AVCodecContext* p) const noexcept { avcodec_free_context(&p); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* p) const noexcept { av_frame_free(&p); }
};
struct ResamplerFreer {
    void operator()(SwrContext* p) const noexcept { swr_free(&p); }
};
struct OptionsFreer {
    void operator()(AVDictionary* p) const noexcept { av_dict_free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;

// A channel layout that releases what a custom layout allocates.
struct ChannelLayout {
    AVChannelLayout Value {};
    ChannelLayout() = default;
    ChannelLayout(const ChannelLayout&) = delete;
    ChannelLayout& operator=(const ChannelLayout&) = delete;
    ~ChannelLayout() { av_channel_layout_uninit(&Value); }
};

// Demuxers of audio files. Playlist, concatenation and image-sequence demuxers would make a
// crafted file open other files; they are left out.
constexpr const char* kFormatWhitelist = "aac,ac3,aiff,amr,amrnb,amrwb,ape,asf,au,caf,dsf,dts,dtshd,eac3,flac,gsm,"
                                         "loas,matroska,mlp,mov,mp3,mpc,mpc8,mpeg,mpegts,ogg,oma,rm,shn,tak,"
                                         "truehd,tta,voc,w64,wav,wv,xwma";

constexpr int32_t kMaxRate = 768000;
constexpr int32_t kMaxChannels = 8;
// The largest data chunk one export makes (a quarter of an hour of 16-bit stereo at 48 kHz is
// about 173 MB); a longer range answers none instead of allocating without limit.
constexpr int64_t kMaxDataBytes = int64_t { 256 } << 20;
constexpr int kHeaderBytes = 44;

struct OutputFormat {
    int32_t Bits = 16;
    int32_t Rate = 0; // 0: the file's own
    int32_t Channels = 0; // 0: the file's own
};

// Decoders whose flush leaves nothing of what they decoded before, so that a flushed one decodes as
// a new one. Any other is opened anew for each export: a flushed AAC decoder, for one, goes on
// with its noise generator where it stopped.
bool flushedIsNew(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_VORBIS:
        return true;
    default:
        return false;
    }
}

AVSampleFormat sampleFormat(int32_t bits)
{
    return bits == 8 ? AV_SAMPLE_FMT_U8 : bits == 32 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
}

// The resampler a movie keeps for its exports. Making one computes its filter (some thousands of
// sines), which would otherwise be most of the cost of converting a slice. An export with the same
// formats as the one before resets the kept resampler (no samples held, the filter's phase at the
// start), which then converts exactly as a new one; other formats get a new one.
class KeptResampler {
public:
    /// A resampler from the frame's format to `out`, holding no samples; null when there is none.
    SwrContext* Ready(const AVFrame& frame, const OutputFormat& out)
    {
        if (mContext && frame.format == mInFormat && frame.sample_rate == mInRate
            && av_channel_layout_compare(&frame.ch_layout, &mInLayout.Value) == 0 && out.Bits == mOut.Bits
            && out.Rate == mOut.Rate && out.Channels == mOut.Channels)
            return swr_init(mContext.get()) >= 0 ? mContext.get() : nullptr;
        mContext.reset();
        av_channel_layout_uninit(&mInLayout.Value);
        if (av_channel_layout_copy(&mInLayout.Value, &frame.ch_layout) < 0)
            return nullptr;
        // A stream that does not name its channels is taken in the usual order for their number.
        ChannelLayout inLayout;
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout.Value, frame.ch_layout.nb_channels);
        else if (av_channel_layout_copy(&inLayout.Value, &frame.ch_layout) < 0)
            return nullptr;
        ChannelLayout outLayout;
        av_channel_layout_default(&outLayout.Value, out.Channels);
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &outLayout.Value, sampleFormat(out.Bits), out.Rate, &inLayout.Value,
                static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr)
            < 0)
            return nullptr;
        mContext.reset(raw);
        if (swr_init(raw) < 0) {
            mContext.reset();
            return nullptr;
        }
        mInFormat = frame.format;
        mInRate = frame.sample_rate;
        mOut = out;
        return raw;
    }

private:
    ResamplerPtr mContext;
    int mInFormat = -1;
    int mInRate = 0;
    ChannelLayout mInLayout;
    OutputFormat mOut;
};

class FFmpegMovie final : public SoundMovie {
public:
    static std::unique_ptr<FFmpegMovie> Open(const FolderItem& file);

    int32_t TimeScale() const override { return mTimeScale; }
    int32_t Channels() const { return mChannels; }

    /// Decodes `count` frames in `format` from sample `from` (not negative) of the file into
    /// `out`, which holds silence; frames past the end of the sound keep it. Answers how many
    /// frames came from the sound; none when the file cannot be read or decoded there.
    std::optional<int64_t> Decode(int64_t from, const OutputFormat& format, uint8_t* out, int64_t count);

private:
    FFmpegMovie() = default;
    bool openDecoder();
    bool seek(int64_t sample);

    FormatPtr mFormat;
    const AVCodec* mCodec = nullptr;
    CodecPtr mDecoder;
    /// Whether mDecoder has decoded since it was opened.
    bool mDecoderUsed = false;
    KeptResampler mResampler;
    AVStream* mStream = nullptr;
    int32_t mTimeScale = 0;
    int32_t mChannels = 0;
    int64_t mStartPts = 0;
};

std::unique_ptr<FFmpegMovie> FFmpegMovie::Open(const FolderItem& file)
{
    AVDictionary* rawOptions = nullptr;
    av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
    av_dict_set(&rawOptions, "format_whitelist", kFormatWhitelist, 0);
    std::unique_ptr<AVDictionary, OptionsFreer> options(rawOptions);

    // The "file:" prefix keeps a path that looks like a URL or a protocol name a plain path.
    const std::string url = "file:" + file.NativePath();
    AVFormatContext* rawFormat = nullptr;
    rawOptions = options.release();
    const int opened = avformat_open_input(&rawFormat, url.c_str(), nullptr, &rawOptions);
    options.reset(rawOptions);
    if (opened < 0)
        return nullptr; // avformat_open_input frees the context itself on failure
    std::unique_ptr<FFmpegMovie> movie(new FFmpegMovie);
    movie->mFormat.reset(rawFormat);
    AVFormatContext* format = movie->mFormat.get();
    if (avformat_find_stream_info(format, nullptr) < 0)
        return nullptr;

    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &movie->mCodec, 0);
    if (index < 0 || !movie->mCodec)
        return nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    movie->mStream = format->streams[index];

    if (!movie->openDecoder())
        return nullptr;
    const AVCodecContext* decoder = movie->mDecoder.get();
    if (decoder->sample_rate <= 0 || decoder->sample_rate > kMaxRate || decoder->ch_layout.nb_channels <= 0)
        return nullptr;
    movie->mTimeScale = decoder->sample_rate;
    movie->mChannels = decoder->ch_layout.nb_channels;
    if (movie->mStream->start_time != AV_NOPTS_VALUE)
        movie->mStartPts = movie->mStream->start_time;
    return movie;
}

bool FFmpegMovie::openDecoder()
{
    mDecoder.reset(avcodec_alloc_context3(mCodec));
    mDecoderUsed = false;
    AVCodecContext* decoder = mDecoder.get();
    if (!decoder || avcodec_parameters_to_context(decoder, mStream->codecpar) < 0)
        return false;
    // With the packets' time base the decoder moves the time stamps past the samples that it
    // drops at the start of the stream (encoder delay), so positions count audible samples.
    decoder->pkt_timebase = mStream->time_base;
    decoder->thread_count = 1;
    return avcodec_open2(decoder, mCodec, nullptr) >= 0;
}

bool FFmpegMovie::seek(int64_t sample)
{
    AVFormatContext* format = mFormat.get();
    const int index = mStream->index;
    const int64_t ts = av_rescale_q(sample, AVRational { 1, mTimeScale }, mStream->time_base) + mStartPts;
    if (av_seek_frame(format, index, ts, AVSEEK_FLAG_BACKWARD) >= 0)
        return true;
    if (avformat_seek_file(format, index, INT64_MIN, ts, ts, 0) >= 0)
        return true;
    // Streams that cannot seek by time are read from their first byte; the samples before the
    // start are then decoded and dropped.
    return av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
}

// Converts decoded frames to the export's format, straight into the output.
class Converter {
public:
    Converter(const OutputFormat& format, uint8_t* out, int64_t count, KeptResampler& kept)
        : mFormat(format)
        , mOut(out)
        , mCount(count)
        , mBlockAlign(format.Channels * format.Bits / 8)
        , mKept(kept)
    {
    }

    bool Full() const { return mWritten >= mCount; }
    /// The frames converted from the sound, not skipped as silence.
    int64_t Converted() const { return mConverted; }
    /// Leaves `frames` frames of silence (a stream that begins after the requested start).
    void Skip(int64_t frames) { mWritten = std::min(mCount, mWritten + frames); }

    /// Converts the frame's samples from `skip` on; false when they cannot be converted.
    bool Feed(const AVFrame& frame, int skip)
    {
        if (!mResampler || !sameInput(frame)) {
            if (!Drain() || !open(frame))
                return false;
        }
        const auto format = static_cast<AVSampleFormat>(frame.format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int width = av_get_bytes_per_sample(format);
        const int channels = frame.ch_layout.nb_channels;
        std::vector<const uint8_t*> in(planar ? channels : 1);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = frame.extended_data[i] + static_cast<ptrdiff_t>(skip) * width * (planar ? 1 : channels);
        return convert(in.data(), frame.nb_samples - skip);
    }

    /// Takes what the resampler still holds.
    bool Drain() { return !mResampler || convert(nullptr, 0); }

private:
    bool sameInput(const AVFrame& frame) const
    {
        return frame.format == mInFormat && frame.sample_rate == mInRate
            && av_channel_layout_compare(&frame.ch_layout, &mInLayout.Value) == 0;
    }

    bool open(const AVFrame& frame)
    {
        av_channel_layout_uninit(&mInLayout.Value);
        if (av_channel_layout_copy(&mInLayout.Value, &frame.ch_layout) < 0)
            return false;
        mResampler = mKept.Ready(frame, mFormat);
        mInFormat = frame.format;
        mInRate = frame.sample_rate;
        return mResampler != nullptr;
    }

    bool convert(const uint8_t** in, int samples)
    {
        if (Full())
            return true;
        uint8_t* dst = mOut + mWritten * mBlockAlign;
        // No more room than this input can fill: the resampler sizes its work buffers by the
        // room offered, and the whole rest of the export would make it clear a megabyte per call.
        const int fill = swr_get_out_samples(mResampler, samples);
        if (fill < 0)
            return false;
        const int room = static_cast<int>(std::min<int64_t>(mCount - mWritten, fill));
        const int got = swr_convert(mResampler, &dst, room, in, samples);
        if (got < 0)
            return false;
        mWritten += got;
        mConverted += got;
        return true;
    }

    OutputFormat mFormat;
    uint8_t* mOut;
    int64_t mCount;
    int mBlockAlign;
    int64_t mWritten = 0;
    int64_t mConverted = 0;
    KeptResampler& mKept;
    SwrContext* mResampler = nullptr;
    int mInFormat = -1;
    int mInRate = 0;
    ChannelLayout mInLayout;
};

// Places decoded frames in the file's time and passes on the samples from the start on.
//
// Time stamps after a seek are not all to be trusted: the Ogg demuxer, for one, stamps a Vorbis
// frame that follows a change of block size by the packet's nominal length, up to about a thousand
// samples off. Decoders themselves put out an unbroken run of samples, so the run is placed once,
// by the first frame whose stamp agrees with the end of the frame before it, and counted from
// there; the frames before that anchor are held and placed backwards from it.
class FramePlacer {
public:
    FramePlacer(int64_t from, int32_t timeScale, AVRational timeBase, int64_t startPts, bool fromFirstSample,
        Converter& converter, int32_t outputRate)
        : mFrom(from), mScale(timeScale), mTimeBase(timeBase), mStartPts(startPts),
          mFromFirstSample(fromFirstSample), mConverter(converter), mOutputRate(outputRate)
    {
        // Stamps are rounded to the time base; a coarse one (milliseconds) leaves that much doubt.
        mTolerance = av_rescale_rnd(timeBase.num, timeScale, timeBase.den, AV_ROUND_UP) + 1;
    }

    /// Takes a decoded frame (its reference moves here); false when it cannot be converted.
    bool Add(AVFrame& frame)
    {
        FramePtr held(av_frame_alloc());
        if (!held)
            return false;
        av_frame_move_ref(held.get(), &frame);
        if (mAnchored)
            return place(*held);
        const bool stamped = held->pts != AV_NOPTS_VALUE;
        int64_t position = 0;
        bool anchor = false;
        if (stamped) {
            position = av_rescale_q(held->pts - mStartPts, mTimeBase, AVRational { 1, mScale });
            anchor = mLastStamp && std::llabs(position - *mLastStamp) <= mTolerance;
            mLastStamp = position + length(*held);
        } else if (mHeld.empty() && mFromFirstSample) {
            anchor = true; // an unstamped stream read from its first sample starts at 0
        } else {
            mLastStamp.reset();
        }
        mHeld.push_back(std::move(held));
        if (anchor)
            return release(mHeld.size() - 1, position);
        // A stream whose stamps never agree is placed by its latest stamp after a while.
        if (mHeld.size() >= kMaxHeld && stamped)
            return release(mHeld.size() - 1, position);
        return mHeld.size() < kMaxHeld + 64;
    }

    /// At the end of the stream: places what is still held.
    bool Finish()
    {
        if (mAnchored || mHeld.empty())
            return true;
        for (size_t i = mHeld.size(); i-- > 0;) {
            if (mHeld[i]->pts != AV_NOPTS_VALUE)
                return release(i, av_rescale_q(mHeld[i]->pts - mStartPts, mTimeBase, AVRational { 1, mScale }));
        }
        return mFromFirstSample ? release(0, 0) : false;
    }

private:
    static constexpr size_t kMaxHeld = 32;

    int64_t length(const AVFrame& frame) const
    {
        const int rate = frame.sample_rate > 0 ? frame.sample_rate : mScale;
        return av_rescale(frame.nb_samples, mScale, rate);
    }

    // Held frame `index` stands at `position`: the frames before it end where it begins.
    bool release(size_t index, int64_t position)
    {
        int64_t first = position;
        for (size_t i = 0; i < index; ++i)
            first -= length(*mHeld[i]);
        mAnchored = true;
        mNext = first;
        for (auto& frame : mHeld) {
            if (!place(*frame))
                return false;
        }
        mHeld.clear();
        return true;
    }

    bool place(AVFrame& frame)
    {
        const int64_t position = mNext;
        mNext += length(frame);
        if (!mStarted) {
            if (mNext <= mFrom)
                return true;
            const int rate = frame.sample_rate > 0 ? frame.sample_rate : mScale;
            if (position < mFrom) {
                mSkip = static_cast<int>(std::min<int64_t>(frame.nb_samples, av_rescale(mFrom - position, rate, mScale)));
            } else if (position > mFrom) {
                mConverter.Skip(av_rescale(position - mFrom, mOutputRate, mScale));
            }
            mStarted = true;
        }
        const int skip = std::exchange(mSkip, 0);
        return skip >= frame.nb_samples || mConverter.Feed(frame, skip);
    }

    int64_t mFrom;
    int32_t mScale;
    AVRational mTimeBase;
    int64_t mStartPts;
    bool mFromFirstSample;
    Converter& mConverter;
    int32_t mOutputRate;
    int64_t mTolerance;
    std::vector<FramePtr> mHeld;
    std::optional<int64_t> mLastStamp;
    bool mAnchored = false;
    int64_t mNext = 0;
    bool mStarted = false;
    int mSkip = 0;
};

std::optional<int64_t> FFmpegMovie::Decode(int64_t from, const OutputFormat& format, uint8_t* out, int64_t count)
{
    const int64_t seekTo = std::max<int64_t>(0, from - mTimeScale / 10);
    if (!seek(seekTo))
        return std::nullopt;
    // Every export starts from a decoder as new as a fresh opening of the file gives, so that the
    // same slice holds the same samples whatever was exported before it.
    if (mDecoderUsed && !flushedIsNew(mCodec->id) && !openDecoder())
        return std::nullopt;
    mDecoderUsed = true;
    AVCodecContext* decoder = mDecoder.get();
    avcodec_flush_buffers(decoder);

    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return std::nullopt;
    Converter converter(format, out, count, mResampler);
    FramePlacer placer(from, mTimeScale, mStream->time_base, mStartPts, seekTo == 0, converter, format.Rate);
    bool draining = false;
    bool ended = false;
    // A packet that does not decode is the cut-off end of a file when nothing follows it; with
    // more sound after it the file is damaged and the export fails.
    bool damaged = false;
    while (!ended && !converter.Full()) {
        if (!draining) {
            const int read = av_read_frame(mFormat.get(), packet.get());
            if (read == AVERROR_EOF) {
                draining = true;
                if (avcodec_send_packet(decoder, nullptr) < 0)
                    return std::nullopt;
            } else if (read < 0) {
                return std::nullopt;
            } else {
                const bool ours = packet->stream_index == mStream->index;
                if (ours && damaged) {
                    av_packet_unref(packet.get());
                    return std::nullopt;
                }
                const int sent = ours ? avcodec_send_packet(decoder, packet.get()) : 0;
                av_packet_unref(packet.get());
                if (sent < 0)
                    damaged = true;
            }
        }
        while (!converter.Full()) {
            const int received = avcodec_receive_frame(decoder, frame.get());
            if (received == AVERROR(EAGAIN))
                break;
            if (received == AVERROR_EOF) {
                ended = true;
                break;
            }
            if (received < 0) {
                damaged = true;
                ended = draining;
                break;
            }
            if (!placer.Add(*frame))
                return std::nullopt;
        }
    }
    if (!placer.Finish() || !converter.Drain())
        return std::nullopt;
    return converter.Converted();
}

class FFmpegExporter final : public SoundExporter {
public:
    bool OpenExporter(std::string_view subtype, std::string_view manufacturer) override
    {
        mOpen = subtype == "WAVE" && manufacturer == "soun";
        return mOpen;
    }

    bool SetSoundFormat(int32_t sampleSize, uint32_t sampleRate, uint32_t dataFormat, int32_t numChannels) override
    {
        const int32_t rate = static_cast<int32_t>((sampleRate + 0x8000u) >> 16);
        if ((sampleSize != 8 && sampleSize != 16 && sampleSize != 32) || rate < 1 || rate > kMaxRate
            || dataFormat != OSTypeFromString("NONE") || numChannels < 1 || numChannels > kMaxChannels)
            return false;
        mFormat = OutputFormat { sampleSize, rate, numChannels };
        return true;
    }

    std::shared_ptr<MemoryBlock> ExportToMemory(SoundMovie& movie, int32_t start, int32_t duration) override
    {
        mSoundFrames = 0;
        auto* source = dynamic_cast<FFmpegMovie*>(&movie);
        if (!mOpen || !source)
            return nullptr;
        OutputFormat format = mFormat;
        if (format.Rate == 0)
            format.Rate = source->TimeScale();
        if (format.Channels == 0)
            format.Channels = std::clamp(source->Channels(), 1, kMaxChannels);
        const int64_t scale = source->TimeScale();
        const int blockAlign = format.Channels * format.Bits / 8;
        const int64_t frames = duration > 0 ? av_rescale_rnd(duration, format.Rate, scale, AV_ROUND_NEAR_INF) : 0;
        if (frames > kMaxDataBytes / blockAlign)
            return nullptr;
        const int64_t dataBytes = frames * blockAlign;

        auto block = std::make_shared<MemoryBlock>(static_cast<size_t>(kHeaderBytes + dataBytes));
        block->SetStringValue(0, "RIFF");
        block->SetUInt32Value(4, static_cast<uint32_t>(36 + dataBytes));
        block->SetStringValue(8, "WAVEfmt ");
        block->SetUInt32Value(16, 16);
        block->SetUInt16Value(20, 1); // linear PCM
        block->SetUInt16Value(22, static_cast<uint16_t>(format.Channels));
        block->SetUInt32Value(24, static_cast<uint32_t>(format.Rate));
        block->SetUInt32Value(28, static_cast<uint32_t>(format.Rate * blockAlign));
        block->SetUInt16Value(32, static_cast<uint16_t>(blockAlign));
        block->SetUInt16Value(34, static_cast<uint16_t>(format.Bits));
        block->SetStringValue(36, "data");
        block->SetUInt32Value(40, static_cast<uint32_t>(dataBytes));
        uint8_t* data = block->Data() + kHeaderBytes;
        if (format.Bits == 8)
            std::memset(data, 0x80, static_cast<size_t>(dataBytes)); // silence of unsigned samples

        // Frames before the file's start stay silent; the rest comes from sample 0 or later.
        const int64_t lead
            = start < 0 ? std::min(frames, av_rescale_rnd(-int64_t { start }, format.Rate, scale, AV_ROUND_UP)) : 0;
        if (frames > lead) {
            const auto sound
                = source->Decode(std::max<int64_t>(start, 0), format, data + lead * blockAlign, frames - lead);
            if (!sound)
                return nullptr;
            mSoundFrames = *sound;
        }
        return block;
    }

    int64_t SoundFrames() const override { return mSoundFrames; }

    void Close() override { mOpen = false; }

private:
    bool mOpen = false;
    int64_t mSoundFrames = 0;
    OutputFormat mFormat;
};

class FFmpegBackend final : public SoundExportBackend {
public:
    std::unique_ptr<SoundMovie> OpenAsMovie(const FolderItem& file) override { return FFmpegMovie::Open(file); }
    std::unique_ptr<SoundExporter> NewExporter() override { return std::make_unique<FFmpegExporter>(); }
};

} // namespace

std::shared_ptr<SoundExportBackend> NewFFmpegSoundExport()
{
    // Failures are answered to the caller; FFmpeg's own messages on stderr would only repeat them.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    return std::make_shared<FFmpegBackend>();
}

void InstallFFmpegSoundExport()
{
    SetSoundExport(NewFFmpegSoundExport());
}

} // namespace platform
