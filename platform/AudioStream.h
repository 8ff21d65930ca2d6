#pragma once
// Incremental decoding of one audio file into 16-bit signed interleaved PCM at
// the file's own sample rate, mono or stereo. The music player reads a few
// buffers' worth at a time from the frame loop, seeks, and rewinds for loops.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Which step of opening a file failed; the whole-file decoder turns each into
// its own log line.
enum class AudioOpenStep {
    none,
    open,          // the file cannot be opened or is not a media file we can read
    fileFormat,    // no decodable audio stream in it
    channelCount,  // more than two channels
    clientFormat,  // the conversion to 16-bit interleaved PCM cannot be set up
};

struct AudioOpenError {
    AudioOpenStep step = AudioOpenStep::none;
    int code = 0;  // the library's error code (negative), 0 when none applies
};

class AudioStream {
public:
    // Null when the file cannot be decoded; `error` (when given) tells why.
    static std::unique_ptr<AudioStream> open(const std::string& path, AudioOpenError* error = nullptr);
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    int channels() const;    // 1 or 2
    int sampleRate() const;  // frames per second
    // Length in frames as the file declares or estimates it; -1 when unknown.
    int64_t frameCount() const;
    // Seconds; 0 when the length is unknown.
    double duration() const;

    // Frame index of the next frame read() returns, and the same in seconds.
    int64_t position() const;
    double currentTime() const;

    // Writes up to `frames` frames (channels() samples each) into `out`; returns
    // how many were written. Fewer than asked only at the end of the stream or
    // after a decode error.
    size_t read(int16_t* out, size_t frames);

    // Moves to `frame` (clamped to 0 and the end) or to a time in seconds. PCM,
    // IMA4 and ALAC land on the exact frame; MP3 lands where its timestamps say.
    // False when the file cannot seek; the stream then stays where it was.
    bool seekToFrame(int64_t frame);
    bool seek(double seconds);
    bool rewind() { return seekToFrame(0); }

    // Every frame has been read (a seek away clears it).
    bool atEnd() const;
    // A read hit damaged data or an I/O error; reads give nothing until a seek.
    bool hasError() const;
    int errorCode() const;  // the library's error code, 0 when none

private:
    struct Impl;
    explicit AudioStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
