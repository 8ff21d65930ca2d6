#include "platform/AudioDecoder.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/AudioStream.h"

extern "C" {
#include <libavutil/error.h>
}

// The decoder keeps the six failure lines of the sound loader it stands in for.
// How the library's steps map onto them:
//   1 open the file   avformat_open_input, avformat_find_stream_info
//   2 file format     av_find_best_stream, decoder lookup, avcodec_open2, and a
//                     stream without a sample rate or channels
//   3 channel count   more than two channels (no code)
//   4 client format   the converter to interleaved signed 16-bit (swr_init)
//   5 length          neither the stream nor the container knows its length
//   6 read            av_read_frame, avcodec_send_packet/receive_frame or
//                     swr_convert failing while reading the frames
// The "%ld" value is the library's (negative) error code.
namespace {

void logOpenFailure(const AudioOpenError& e) {
    long code = e.code;
    switch (e.step) {
    case AudioOpenStep::open:
        std::fprintf(stdout, "MyGetOpenALAudioData: ExtAudioFileOpenURL FAILED, Error = %ld\n", code);
        break;
    case AudioOpenStep::fileFormat:
        std::fprintf(stdout,
                     "MyGetOpenALAudioData: ExtAudioFileGetProperty(kExtAudioFileProperty_FileDataFormat) "
                     "FAILED, Error = %ld\n",
                     code);
        break;
    case AudioOpenStep::channelCount:
        std::fprintf(stdout, "MyGetOpenALAudioData - Unsupported Format, channel count is greater than stereo\n");
        break;
    case AudioOpenStep::clientFormat:
        std::fprintf(stdout,
                     "MyGetOpenALAudioData: ExtAudioFileSetProperty(kExtAudioFileProperty_ClientDataFormat) "
                     "FAILED, Error = %ld\n",
                     code);
        break;
    case AudioOpenStep::none:
        break;
    }
}

// A damaged header may claim any length; reserve no more than this up front
// and let the buffer grow past it when the frames are really there.
constexpr int64_t kMaxReservedFrames = int64_t(1) << 20;

}  // namespace

std::optional<DecodedAudio> AudioDecoder::decodeFile(const std::string& path) {
    AudioOpenError openError;
    std::unique_ptr<AudioStream> stream = AudioStream::open(path, &openError);
    if (!stream) {
        logOpenFailure(openError);
        return std::nullopt;
    }
    if (stream->frameCount() < 0) {
        std::fprintf(stdout,
                     "MyGetOpenALAudioData: ExtAudioFileGetProperty(kExtAudioFileProperty_FileLengthFrames) "
                     "FAILED, Error = %ld\n",
                     static_cast<long>(AVERROR_INVALIDDATA));
        return std::nullopt;
    }

    DecodedAudio out;
    out.channels = stream->channels();
    out.sampleRate = stream->sampleRate();
    const size_t channels = static_cast<size_t>(out.channels);
    try {
        int64_t expected = std::min(stream->frameCount(), kMaxReservedFrames);
        // A little more than declared: estimates of lossy files run short.
        out.samples.reserve(static_cast<size_t>(expected + 4096) * channels);
        constexpr size_t kChunk = 16384;
        size_t frames = 0;
        for (;;) {
            if (out.samples.size() < (frames + kChunk) * channels)
                out.samples.resize((frames + kChunk) * channels);
            size_t got = stream->read(out.samples.data() + frames * channels, kChunk);
            frames += got;
            if (got < kChunk) break;
        }
        out.samples.resize(frames * channels);
        out.samples.shrink_to_fit();
        out.frames = static_cast<int64_t>(frames);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (stream->hasError()) {
        std::fprintf(stdout, "MyGetOpenALAudioData: ExtAudioFileRead FAILED, Error = %ld\n",
                     static_cast<long>(stream->errorCode()));
        return std::nullopt;
    }
    return out;
}
