#pragma once
// Reads a movie file: the first video stream decoded and converted to RGBA
// frames, the first audio stream decoded to interleaved 16-bit PCM (mono or
// stereo, at the stream's own rate). Times are seconds from the file's start.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class MovieDecoder {
public:
    // Nothing when the file cannot be opened or has no decodable video.
    // `threads` limits the video decoder's threads (0: the library's choice).
    static std::unique_ptr<MovieDecoder> open(const std::string& path, int threads = 1);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    int width() const;
    int height() const;
    double frameRate() const;  // 0 when the file does not say
    // Seconds; the longest stream, or 0 when unknown.
    double duration() const;

    bool hasAudio() const;
    int sampleRate() const;  // 0 without audio
    int channels() const;    // 1 or 2; 0 without audio

    // Decodes up to the next video frame and makes it current; its time, or
    // nothing at the end of the stream (or on a damaged stream).
    std::optional<double> nextVideoFrame();
    // The time of the frame that nextVideoFrame() would make current, decoding
    // ahead as needed; nothing at the end.
    std::optional<double> peekVideoFrameTime();
    // Time of the current frame; nothing before the first.
    std::optional<double> currentFrameTime() const;
    // Converts the current frame into width() x height() RGBA pixels; false
    // when there is no current frame.
    bool convertCurrentFrame(uint8_t* rgba, size_t stride) const;

    // Copies up to `frames` PCM frames (channels() samples each), decoding ahead
    // as needed; how many were copied (fewer only at the end).
    size_t readAudio(int16_t* out, size_t frames);
    // Drops decoded audio before `time` (a clock that nobody listens to).
    void discardAudioBefore(double time);
    // Time of the next PCM frame readAudio() hands out.
    double audioTime() const;
    // True once every decoded PCM frame has been handed out and the file has no more.
    bool audioExhausted() const;

    // Moves to `time`: the current frame becomes the one shown at `time` (the
    // last one at or before it) and the audio starts there. False when the file
    // cannot seek; the position is then unchanged.
    bool seek(double time);

    bool atEnd() const;

private:
    struct Impl;
    explicit MovieDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
