#include "platform/AudioStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

struct AudioStream::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVStream* stream = nullptr;

    std::string path;
    int channels = 0;
    int rate = 0;
    int64_t frames = -1;
    int64_t originPts = 0;  // stream timestamp of the first decoded frame
    // A CAF packet table names the encoder's lead-in (priming) and the frames
    // that are really sound; the rest of the last packet is padding. Frame 0
    // is the first frame after the priming; `limit` is the end (-1: none).
    int64_t priming = 0;
    int64_t limit = -1;

    // What swr was set up for; a decoder may change its output format midway.
    int swrFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout swrLayout{};

    // Converted samples not yet handed out, starting at frame `pendingFrame`.
    std::vector<int16_t> pending;
    size_t pendingOffset = 0;  // in frames
    int64_t pendingFrame = 0;

    int64_t position = 0;        // next frame read() returns
    int64_t decodedFrame = 0;    // frame index of the next decoded frame
    bool syncFromPts = false;    // after a seek, place the next frame by its timestamp
    int64_t discardBefore = 0;   // after a seek, frames before this are dropped
    bool sentFlush = false;      // the demuxer ran out and the decoder was told
    bool ended = false;
    int error = 0;

    ~Impl() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_channel_layout_uninit(&swrLayout);
    }

    size_t pendingFrames() const {
        return pending.size() / static_cast<size_t>(channels) - pendingOffset;
    }

    // (Re)configures the converter for the decoder's current output.
    int setUpConverter(int sampleFormat, const AVChannelLayout& decoded) {
        AVChannelLayout in{};
        if (decoded.order == AV_CHANNEL_ORDER_UNSPEC || decoded.nb_channels != channels)
            av_channel_layout_default(&in, channels);
        else if (int r = av_channel_layout_copy(&in, &decoded); r < 0)
            return r;
        AVChannelLayout out{};
        av_channel_layout_default(&out, channels);
        swr_free(&swr);
        int r = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, rate, &in,
                                    static_cast<AVSampleFormat>(sampleFormat), rate, 0, nullptr);
        if (r >= 0) r = swr_init(swr);
        if (r >= 0) {
            swrFormat = sampleFormat;
            av_channel_layout_uninit(&swrLayout);
            av_channel_layout_copy(&swrLayout, &in);
        } else {
            swr_free(&swr);
        }
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        return r;
    }

    void fail(int code) {
        error = code;
        pending.clear();
        pendingOffset = 0;
    }

    // Converts the decoded frame into `pending`, dropping what lies before
    // `discardBefore`. False on a conversion error.
    bool takeFrame() {
        if (frame->nb_samples <= 0) return true;
        AVChannelLayout frameLayout{};
        if (frame->ch_layout.nb_channels == channels && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_copy(&frameLayout, &frame->ch_layout);
        else
            av_channel_layout_default(&frameLayout, channels);
        if (frame->ch_layout.nb_channels != 0 && frame->ch_layout.nb_channels != channels) {
            av_channel_layout_uninit(&frameLayout);
            fail(AVERROR_INVALIDDATA);
            return false;
        }
        if (frame->format != swrFormat || av_channel_layout_compare(&frameLayout, &swrLayout) != 0) {
            int r = setUpConverter(frame->format, frameLayout);
            if (r < 0) {
                av_channel_layout_uninit(&frameLayout);
                fail(r);
                return false;
            }
        }
        av_channel_layout_uninit(&frameLayout);

        int64_t start = decodedFrame;
        if (syncFromPts) {
            int64_t pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) pts = frame->pts;
            // Without a timestamp the frame is taken to start where the seek aimed.
            if (pts != AV_NOPTS_VALUE)
                start = av_rescale_q(pts - originPts, stream->time_base, AVRational{1, rate}) - priming;
            syncFromPts = false;
        }

        int capacity = swr_get_out_samples(swr, frame->nb_samples);
        if (capacity < 0) {
            fail(capacity);
            return false;
        }
        // Compact what was handed out already before appending.
        if (pendingOffset > 0) {
            pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(pendingOffset * channels));
            pendingFrame += static_cast<int64_t>(pendingOffset);
            pendingOffset = 0;
        }
        if (pending.empty()) pendingFrame = start;
        size_t base = pending.size();
        pending.resize(base + static_cast<size_t>(capacity) * channels);
        uint8_t* out = reinterpret_cast<uint8_t*>(pending.data() + base);
        int got = swr_convert(swr, &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                              frame->nb_samples);
        if (got < 0) {
            pending.resize(base);
            fail(got);
            return false;
        }
        pending.resize(base + static_cast<size_t>(got) * channels);
        decodedFrame = start + got;
        if (limit >= 0 && decodedFrame >= limit) {
            int64_t excess = std::min<int64_t>(decodedFrame - limit, got);
            pending.resize(pending.size() - static_cast<size_t>(excess) * channels);
            if (pendingOffset * channels > pending.size()) pendingOffset = pending.size() / channels;
            ended = true;  // nothing after the limit is wanted
        }

        // Drop the lead-in of a seek.
        if (pendingFrame < discardBefore) {
            int64_t drop = std::min<int64_t>(discardBefore - pendingFrame, static_cast<int64_t>(pendingFrames()));
            pendingOffset += static_cast<size_t>(drop);
        }
        return true;
    }

    // The demuxer marks the packet cut short by the end of a truncated file as
    // corrupt. Of PCM the whole frames in it are kept; a cut compressed packet
    // cannot be decoded and is left out. Either way the file reads as shorter.
    bool keepCutPacket() {
        if (!(packet->flags & AV_PKT_FLAG_CORRUPT)) return true;
        int align = stream->codecpar->block_align;
        if (align <= 0 || !isPcm(stream->codecpar->codec_id)) return false;
        packet->size -= packet->size % align;
        return packet->size > 0;
    }

    static bool isPcm(AVCodecID id) {
        return id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_S16BE || id == AV_CODEC_ID_PCM_U8 ||
               id == AV_CODEC_ID_PCM_S8 || id == AV_CODEC_ID_PCM_S24LE || id == AV_CODEC_ID_PCM_S24BE ||
               id == AV_CODEC_ID_PCM_S32LE || id == AV_CODEC_ID_PCM_S32BE || id == AV_CODEC_ID_PCM_F32LE ||
               id == AV_CODEC_ID_PCM_F32BE || id == AV_CODEC_ID_PCM_F64LE || id == AV_CODEC_ID_PCM_F64BE;
    }

    // Decodes until some frames are pending. False at the end or on error.
    bool fill() {
        while (pendingFrames() == 0) {
            if (ended || error) return false;
            int r = avcodec_receive_frame(codec, frame);
            if (r == 0) {
                bool ok = takeFrame();
                av_frame_unref(frame);
                if (!ok) return false;
                continue;
            }
            if (r == AVERROR_EOF) {
                ended = true;
                return false;
            }
            if (r != AVERROR(EAGAIN)) {
                fail(r);
                return false;
            }
            if (sentFlush) {  // a drained decoder that still wants input
                ended = true;
                return false;
            }
            r = av_read_frame(format, packet);
            if (r == AVERROR_EOF) {
                sentFlush = true;
                r = avcodec_send_packet(codec, nullptr);
                if (r < 0 && r != AVERROR_EOF) {
                    fail(r);
                    return false;
                }
                continue;
            }
            if (r < 0) {
                fail(r);
                return false;
            }
            r = 0;
            if (packet->stream_index == stream->index && keepCutPacket())
                r = avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            if (r < 0) {
                fail(r);
                return false;
            }
        }
        return true;
    }
};

namespace {

struct CafPacketTable {
    int64_t validFrames;
    int64_t priming;
};

uint64_t bigEndian(const unsigned char* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// The packet table of a CAF file, when it has one that makes sense.
std::optional<CafPacketTable> readCafPacketTable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::optional<CafPacketTable> found;
    unsigned char header[24];
    if (std::fread(header, 1, 8, f) == 8 && std::memcmp(header, "caff", 4) == 0) {
        // Chunks follow the file header; a data chunk of unknown size (-1)
        // runs to the end of the file.
        for (int chunks = 0; chunks < 1024; ++chunks) {
            if (std::fread(header, 1, 12, f) != 12) break;
            int64_t size = static_cast<int64_t>(bigEndian(header + 4, 8));
            if (size < 0) break;
            if (std::memcmp(header, "pakt", 4) == 0) {
                if (size < 24 || std::fread(header, 1, 24, f) != 24) break;
                int64_t packets = static_cast<int64_t>(bigEndian(header, 8));
                int64_t valid = static_cast<int64_t>(bigEndian(header + 8, 8));
                int64_t priming = static_cast<int32_t>(bigEndian(header + 16, 4));
                int64_t remainder = static_cast<int32_t>(bigEndian(header + 20, 4));
                if (packets > 0 && valid > 0 && priming >= 0 && remainder >= 0) found = CafPacketTable{valid, priming};
                break;
            }
            if (size > INT64_MAX / 2 || fseeko(f, static_cast<off_t>(size), SEEK_CUR) != 0) break;
        }
    }
    std::fclose(f);
    return found;
}

}  // namespace

std::unique_ptr<AudioStream> AudioStream::open(const std::string& path, AudioOpenError* error) {
    AudioOpenError local;
    AudioOpenError& err = error ? *error : local;
    err = {};
    auto failWith = [&](AudioOpenStep step, int code) {
        err.step = step;
        err.code = code;
        return std::unique_ptr<AudioStream>();
    };

    auto impl = std::make_unique<Impl>();
    impl->path = path;
    // Always a local file: a path with a colon must not name another protocol.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int r = avformat_open_input(&impl->format, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (r < 0) return failWith(AudioOpenStep::open, r);
    r = avformat_find_stream_info(impl->format, nullptr);
    if (r < 0) return failWith(AudioOpenStep::open, r);

    const AVCodec* decoder = nullptr;
    r = av_find_best_stream(impl->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (r < 0) return failWith(AudioOpenStep::fileFormat, r);
    impl->stream = impl->format->streams[r];
    const AVCodecParameters* par = impl->stream->codecpar;
    if (!decoder) return failWith(AudioOpenStep::fileFormat, AVERROR_DECODER_NOT_FOUND);
    if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0)
        return failWith(AudioOpenStep::fileFormat, AVERROR_INVALIDDATA);
    if (par->ch_layout.nb_channels > 2) return failWith(AudioOpenStep::channelCount, 0);

    impl->codec = avcodec_alloc_context3(decoder);
    if (!impl->codec) return failWith(AudioOpenStep::fileFormat, AVERROR(ENOMEM));
    r = avcodec_parameters_to_context(impl->codec, par);
    if (r < 0) return failWith(AudioOpenStep::fileFormat, r);
    impl->codec->pkt_timebase = impl->stream->time_base;
    r = avcodec_open2(impl->codec, decoder, nullptr);
    if (r < 0) return failWith(AudioOpenStep::fileFormat, r);
    // Some decoders settle the channel count only when opened.
    int channels = impl->codec->ch_layout.nb_channels > 0 ? impl->codec->ch_layout.nb_channels
                                                           : par->ch_layout.nb_channels;
    if (channels > 2) return failWith(AudioOpenStep::channelCount, 0);
    impl->channels = channels;
    impl->rate = impl->codec->sample_rate > 0 ? impl->codec->sample_rate : par->sample_rate;

    impl->packet = av_packet_alloc();
    impl->frame = av_frame_alloc();
    if (!impl->packet || !impl->frame) return failWith(AudioOpenStep::clientFormat, AVERROR(ENOMEM));
    if (impl->codec->sample_fmt == AV_SAMPLE_FMT_NONE)
        return failWith(AudioOpenStep::clientFormat, AVERROR(EINVAL));
    r = impl->setUpConverter(impl->codec->sample_fmt, impl->codec->ch_layout);
    if (r < 0) return failWith(AudioOpenStep::clientFormat, r);

    const AVStream* st = impl->stream;
    if (st->start_time != AV_NOPTS_VALUE) impl->originPts = st->start_time;
    if (std::optional<CafPacketTable> table = readCafPacketTable(path)) {
        impl->priming = table->priming;
        impl->limit = table->validFrames;
        impl->frames = table->validFrames;
        impl->decodedFrame = -table->priming;
    }
    if (impl->limit >= 0) {
        // Known exactly from the packet table.
    } else if (st->duration != AV_NOPTS_VALUE && st->duration >= 0)
        impl->frames = av_rescale_q(st->duration, st->time_base, AVRational{1, impl->rate});
    else if (impl->format->duration != AV_NOPTS_VALUE && impl->format->duration >= 0)
        impl->frames = av_rescale_q(impl->format->duration, AV_TIME_BASE_Q, AVRational{1, impl->rate});

    return std::unique_ptr<AudioStream>(new AudioStream(std::move(impl)));
}

AudioStream::AudioStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioStream::~AudioStream() = default;

int AudioStream::channels() const { return impl_->channels; }
int AudioStream::sampleRate() const { return impl_->rate; }
int64_t AudioStream::frameCount() const { return impl_->frames; }
double AudioStream::duration() const {
    return impl_->frames < 0 ? 0.0 : static_cast<double>(impl_->frames) / impl_->rate;
}
int64_t AudioStream::position() const { return impl_->position; }
double AudioStream::currentTime() const { return static_cast<double>(impl_->position) / impl_->rate; }
bool AudioStream::atEnd() const { return impl_->ended && impl_->pendingFrames() == 0 && !impl_->error; }
bool AudioStream::hasError() const { return impl_->error != 0; }
int AudioStream::errorCode() const { return impl_->error; }

size_t AudioStream::read(int16_t* out, size_t frames) {
    Impl& s = *impl_;
    size_t written = 0;
    while (written < frames && s.fill()) {
        size_t n = std::min(frames - written, s.pendingFrames());
        const int16_t* from = s.pending.data() + s.pendingOffset * s.channels;
        std::memcpy(out + written * s.channels, from, n * s.channels * sizeof(int16_t));
        s.pendingOffset += n;
        written += n;
        s.position = s.pendingFrame + static_cast<int64_t>(s.pendingOffset);
    }
    return written;
}

bool AudioStream::seekToFrame(int64_t frame) {
    frame = std::max<int64_t>(frame, 0);
    if (impl_->frames >= 0) frame = std::min(frame, impl_->frames);
    // Compressed frames depend on what came before them (the MP3 bit
    // reservoir and overlap, the IMA4 predictor carried across packets), so
    // decoding starts a little earlier and the lead-in is dropped.
    const AVCodecID id = impl_->stream->codecpar->codec_id;
    const bool pcm = Impl::isPcm(id);
    const int64_t preroll = pcm ? 0 : impl_->rate / 4;
    const int64_t from = frame - preroll;
    // The IMA4 decoder keeps the low bits of its predictor from one packet to
    // the next, so a packet decodes the same only after everything before it:
    // forward seeks decode on, backward ones start over.
    const bool wholeHistory = id == AV_CODEC_ID_ADPCM_IMA_QT;

    if (wholeHistory && frame >= impl_->position && !impl_->error) {
        Impl& s = *impl_;
        size_t skip = static_cast<size_t>(std::min<int64_t>(frame - s.position, static_cast<int64_t>(s.pendingFrames())));
        s.pendingOffset += skip;
    } else if (from <= 0 || wholeHistory) {
        // From the very start: a fresh decoder gives exactly the first pass's
        // frames, decoder delay and all, which is what a loop must repeat.
        std::unique_ptr<AudioStream> fresh = open(impl_->path);
        if (!fresh) return false;
        impl_ = std::move(fresh->impl_);
    } else {
        Impl& s = *impl_;
        int64_t ts = av_rescale_q(from + s.priming, AVRational{1, s.rate}, s.stream->time_base) + s.originPts;
        int r = av_seek_frame(s.format, s.stream->index, ts, AVSEEK_FLAG_BACKWARD);
        if (r < 0) r = avformat_seek_file(s.format, s.stream->index, INT64_MIN, ts, ts, 0);
        if (r < 0) return false;
        avcodec_flush_buffers(s.codec);
        if (s.swr) swr_init(s.swr);  // drops whatever it held
        s.pending.clear();
        s.pendingOffset = 0;
        s.pendingFrame = from;
        s.decodedFrame = from;
        s.syncFromPts = true;
        s.sentFlush = false;
        s.ended = false;
        s.error = 0;
    }
    Impl& s = *impl_;
    s.discardBefore = frame;
    s.position = frame;
    // Settle on the first frame actually there: a seek that lands past the
    // request (timestamps of a lossy stream) reports where it really is.
    if (s.fill()) s.position = s.pendingFrame + static_cast<int64_t>(s.pendingOffset);
    return true;
}

bool AudioStream::seek(double seconds) {
    if (!std::isfinite(seconds)) return false;
    double f = std::round(seconds * impl_->rate);
    if (f > static_cast<double>(INT64_MAX / 2)) f = static_cast<double>(INT64_MAX / 2);
    return seekToFrame(static_cast<int64_t>(f));
}
