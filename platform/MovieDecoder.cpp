#include "platform/MovieDecoder.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {
struct DecodedFrame {
    AVFrame* frame = nullptr;
    double time = 0;
};

double seconds(int64_t ts, AVRational base) { return static_cast<double>(ts) * av_q2d(base); }
}  // namespace

struct MovieDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwrContext* resampler = nullptr;
    mutable SwsContext* scaler = nullptr;
    AVFrame* scratch = nullptr;

    double origin = 0;  // container start, so that the first frame is near 0
    double fps = 0;
    double lastVideoTime = -1;

    std::deque<DecodedFrame> videoQueue;
    DecodedFrame current;

    int outChannels = 0;
    int rate = 0;
    std::vector<int16_t> pcm;  // interleaved, consumed from pcmHead
    size_t pcmHead = 0;
    double audioStart = 0;  // time of the PCM frame at pcmHead
    bool audioTimeKnown = false;
    double audioFloor = -1;  // audio before this (a seek target) is dropped
    // What the resampler was made for.
    AVChannelLayout inLayout{};
    int inFormat = -1;
    int inRate = 0;

    bool demuxEnded = false;

    ~Impl() {
        clearVideo();
        av_frame_free(&current.frame);
        av_frame_free(&scratch);
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_channel_layout_uninit(&inLayout);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_packet_free(&packet);
        avformat_close_input(&format);
    }

    void clearVideo() {
        for (auto& f : videoQueue) av_frame_free(&f.frame);
        videoQueue.clear();
    }

    size_t bufferedAudioFrames() const {
        return outChannels ? (pcm.size() - pcmHead) / static_cast<size_t>(outChannels) : 0;
    }

    void receiveVideo() {
        while (avcodec_receive_frame(video, scratch) == 0) {
            int64_t ts = scratch->best_effort_timestamp;
            double t;
            if (ts != AV_NOPTS_VALUE) {
                t = seconds(ts, format->streams[videoIndex]->time_base) - origin;
            } else {
                t = lastVideoTime < 0 ? 0 : lastVideoTime + (fps > 0 ? 1.0 / fps : 1.0 / 30);
            }
            lastVideoTime = t;
            DecodedFrame f{av_frame_alloc(), t};
            if (!f.frame) return;
            av_frame_move_ref(f.frame, scratch);
            videoQueue.push_back(f);
        }
    }

    void appendConverted(const uint8_t** input, int inSamples) {
        if (!resampler) return;
        int capacity = swr_get_out_samples(resampler, inSamples);
        if (capacity <= 0) return;
        if (pcmHead > 0 && pcmHead * 2 > pcm.size()) {
            pcm.erase(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(pcmHead));
            pcmHead = 0;
        }
        size_t old = pcm.size();
        pcm.resize(old + static_cast<size_t>(capacity) * static_cast<size_t>(outChannels));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pcm.data() + old)};
        int got = swr_convert(resampler, out, capacity, input, inSamples);
        pcm.resize(old + static_cast<size_t>(std::max(got, 0)) * static_cast<size_t>(outChannels));
    }

    // The resampler reads as many planes as its input layout names: a frame
    // whose channels, sample format or rate differ (a stream cut together
    // from others) gets a resampler of its own input, with the same output.
    bool resamplerFits(const AVFrame* f) {
        if (f->format == inFormat && f->sample_rate == inRate &&
            av_channel_layout_compare(&f->ch_layout, &inLayout) == 0)
            return true;
        if (f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0 || f->format < 0) return false;
        AVChannelLayout in{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&in, f->ch_layout.nb_channels);
        } else if (av_channel_layout_copy(&in, &f->ch_layout) < 0) {
            return false;
        }
        AVChannelLayout out{};
        av_channel_layout_default(&out, outChannels);
        swr_free(&resampler);
        bool ok = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_S16, rate, &in,
                                      static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) == 0 &&
                  swr_init(resampler) == 0;
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        av_channel_layout_uninit(&inLayout);
        if (!ok) {
            swr_free(&resampler);
            inFormat = -1;
            inRate = 0;
            return false;
        }
        av_channel_layout_copy(&inLayout, &f->ch_layout);
        inFormat = f->format;
        inRate = f->sample_rate;
        return true;
    }

    void receiveAudio() {
        while (avcodec_receive_frame(audio, scratch) == 0) {
            if (!resamplerFits(scratch)) {
                av_frame_unref(scratch);
                continue;
            }
            if (!audioTimeKnown && bufferedAudioFrames() == 0) {
                int64_t ts = scratch->best_effort_timestamp;
                audioStart = ts != AV_NOPTS_VALUE ? seconds(ts, format->streams[audioIndex]->time_base) - origin : 0;
                audioTimeKnown = true;
            }
            appendConverted(const_cast<const uint8_t**>(scratch->extended_data), scratch->nb_samples);
            av_frame_unref(scratch);
            discardBefore(audioFloor);
        }
    }

    void discardBefore(double time) {
        if (!audioTimeKnown) return;
        double wanted = (time - audioStart) * rate;
        if (wanted < 1) return;
        size_t n = std::min(static_cast<size_t>(wanted), bufferedAudioFrames());
        pcmHead += n * static_cast<size_t>(outChannels);
        audioStart += static_cast<double>(n) / rate;
        if (bufferedAudioFrames() == 0) {
            // Nothing buffered: the next decoded frame restarts the count.
            pcm.clear();
            pcmHead = 0;
            audioTimeKnown = false;
        }
    }

    // Reads and decodes one packet; false once the file is exhausted.
    bool pump() {
        if (demuxEnded) return false;
        int r = av_read_frame(format, packet);
        if (r < 0) {
            // End of file or a damaged container: drain what the decoders hold.
            demuxEnded = true;
            avcodec_send_packet(video, nullptr);
            receiveVideo();
            if (audio) {
                avcodec_send_packet(audio, nullptr);
                receiveAudio();
                appendConverted(nullptr, 0);
            }
            return false;
        }
        if (packet->stream_index == videoIndex) {
            if (avcodec_send_packet(video, packet) == 0) receiveVideo();
        } else if (audio && packet->stream_index == audioIndex) {
            if (avcodec_send_packet(audio, packet) == 0) receiveAudio();
        }
        av_packet_unref(packet);
        return true;
    }

    bool fillVideo() {
        while (videoQueue.empty() && pump()) {
        }
        return !videoQueue.empty();
    }
};

MovieDecoder::MovieDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MovieDecoder::~MovieDecoder() = default;

std::unique_ptr<MovieDecoder> MovieDecoder::open(const std::string& path, int threads) {
    // Damaged content is answered by the return values; the library's own
    // messages would only flood the log.
    av_log_set_level(AV_LOG_FATAL);
    auto d = std::make_unique<Impl>();
    // A local MP4 / QuickTime file and nothing else: left to probing, a
    // playlist or a concat script named "x.mp4" would open other files.
    const AVInputFormat* mp4 = av_find_input_format("mov");
    if (!mp4) return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&d->format, ("file:" + path).c_str(), mp4, &options);
    av_dict_free(&options);
    if (opened < 0) return nullptr;
    if (avformat_find_stream_info(d->format, nullptr) < 0) return nullptr;
    d->packet = av_packet_alloc();
    d->scratch = av_frame_alloc();
    if (!d->packet || !d->scratch) return nullptr;

    const AVCodec* vcodec = nullptr;
    d->videoIndex = av_find_best_stream(d->format, AVMEDIA_TYPE_VIDEO, -1, -1, &vcodec, 0);
    if (d->videoIndex < 0 || !vcodec) return nullptr;
    AVStream* vs = d->format->streams[d->videoIndex];
    d->video = avcodec_alloc_context3(vcodec);
    if (!d->video || avcodec_parameters_to_context(d->video, vs->codecpar) < 0) return nullptr;
    d->video->thread_count = std::max(threads, 0);
    if (avcodec_open2(d->video, vcodec, nullptr) < 0) return nullptr;
    if (d->video->width <= 0 || d->video->height <= 0) return nullptr;
    AVRational fr = av_guess_frame_rate(d->format, vs, nullptr);
    d->fps = fr.num > 0 && fr.den > 0 ? av_q2d(fr) : 0;

    // Audio is optional: a movie whose sound cannot be decoded plays silent.
    const AVCodec* acodec = nullptr;
    int ai = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, d->videoIndex, &acodec, 0);
    if (ai >= 0 && acodec) {
        AVCodecContext* a = avcodec_alloc_context3(acodec);
        bool ok = a && avcodec_parameters_to_context(a, d->format->streams[ai]->codecpar) >= 0 &&
                  avcodec_open2(a, acodec, nullptr) >= 0 && a->sample_rate > 0 && a->ch_layout.nb_channels > 0;
        if (ok) {
            AVChannelLayout in;
            if (a->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                av_channel_layout_default(&in, a->ch_layout.nb_channels);
            } else {
                av_channel_layout_copy(&in, &a->ch_layout);
            }
            int outCh = std::min(a->ch_layout.nb_channels, 2);
            AVChannelLayout out;
            av_channel_layout_default(&out, outCh);
            ok = swr_alloc_set_opts2(&d->resampler, &out, AV_SAMPLE_FMT_S16, a->sample_rate, &in, a->sample_fmt,
                                     a->sample_rate, 0, nullptr) == 0 &&
                 swr_init(d->resampler) == 0;
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
            if (ok) {
                av_channel_layout_copy(&d->inLayout, &a->ch_layout);
                d->inFormat = a->sample_fmt;
                d->inRate = a->sample_rate;
                d->audio = a;
                d->audioIndex = ai;
                d->outChannels = outCh;
                d->rate = a->sample_rate;
                a = nullptr;
            } else {
                swr_free(&d->resampler);
            }
        }
        avcodec_free_context(&a);
    }

    if (d->format->start_time != AV_NOPTS_VALUE) {
        d->origin = static_cast<double>(d->format->start_time) / AV_TIME_BASE;
    }
    return std::unique_ptr<MovieDecoder>(new MovieDecoder(std::move(d)));
}

int MovieDecoder::width() const { return impl_->video->width; }
int MovieDecoder::height() const { return impl_->video->height; }
double MovieDecoder::frameRate() const { return impl_->fps; }

double MovieDecoder::duration() const {
    const AVFormatContext* f = impl_->format;
    if (f->duration != AV_NOPTS_VALUE && f->duration > 0) return static_cast<double>(f->duration) / AV_TIME_BASE;
    return 0;
}

bool MovieDecoder::hasAudio() const { return impl_->audio != nullptr; }
int MovieDecoder::sampleRate() const { return impl_->rate; }
int MovieDecoder::channels() const { return impl_->outChannels; }

std::optional<double> MovieDecoder::nextVideoFrame() {
    if (!impl_->fillVideo()) return std::nullopt;
    av_frame_free(&impl_->current.frame);
    impl_->current = impl_->videoQueue.front();
    impl_->videoQueue.pop_front();
    return impl_->current.time;
}

std::optional<double> MovieDecoder::peekVideoFrameTime() {
    if (!impl_->fillVideo()) return std::nullopt;
    return impl_->videoQueue.front().time;
}

std::optional<double> MovieDecoder::currentFrameTime() const {
    if (!impl_->current.frame) return std::nullopt;
    return impl_->current.time;
}

bool MovieDecoder::convertCurrentFrame(uint8_t* rgba, size_t stride) const {
    const AVFrame* f = impl_->current.frame;
    if (!f || !rgba) return false;
    int w = impl_->video->width, h = impl_->video->height;
    // A stream may change size midway; convert to the size announced at open.
    impl_->scaler = sws_getCachedContext(impl_->scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                         w, h, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!impl_->scaler) return false;
    uint8_t* dst[4] = {rgba, nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
    return sws_scale(impl_->scaler, f->data, f->linesize, 0, f->height, dst, dstStride) == h;
}

size_t MovieDecoder::readAudio(int16_t* out, size_t frames) {
    Impl& d = *impl_;
    if (!d.audio || !out) return 0;
    while (d.bufferedAudioFrames() < frames && d.pump()) {
    }
    size_t n = std::min(frames, d.bufferedAudioFrames());
    size_t samples = n * static_cast<size_t>(d.outChannels);
    std::copy_n(d.pcm.begin() + static_cast<std::ptrdiff_t>(d.pcmHead), samples, out);
    d.pcmHead += samples;
    d.audioStart += static_cast<double>(n) / d.rate;
    return n;
}

void MovieDecoder::discardAudioBefore(double time) {
    if (impl_->audio) impl_->discardBefore(time);
}

double MovieDecoder::audioTime() const { return impl_->audioStart; }

bool MovieDecoder::audioExhausted() const { return impl_->demuxEnded && impl_->bufferedAudioFrames() == 0; }

bool MovieDecoder::seek(double time) {
    Impl& d = *impl_;
    int64_t ts = static_cast<int64_t>(std::llround((time + d.origin) * AV_TIME_BASE));
    if (av_seek_frame(d.format, -1, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(d.video);
    if (d.audio) avcodec_flush_buffers(d.audio);
    d.clearVideo();
    av_frame_free(&d.current.frame);
    d.current = {};
    d.lastVideoTime = -1;
    d.pcm.clear();
    d.pcmHead = 0;
    d.audioTimeKnown = false;
    d.audioFloor = time;
    d.demuxEnded = false;
    // Decode forward from the key frame to the one shown at `time`.
    while (true) {
        std::optional<double> next = peekVideoFrameTime();
        if (!next || (*next > time && d.current.frame)) break;
        nextVideoFrame();
    }
    return true;
}

bool MovieDecoder::atEnd() const { return impl_->demuxEnded && impl_->videoQueue.empty(); }
