#pragma once
// The thread that keeps streamed sound (music tracks, movie sound) queued in
// OpenAL, so that a frame loop held up longer than the queue (a scene load)
// is not heard as a gap. Every OpenAL call of the process is made under one
// lock (AudioAL::Lock); the thread takes it for each pass and makes each
// stream's context current for its refill.

class AudioRefill {
public:
    virtual ~AudioRefill() = default;
    // Called on the streamer thread with the OpenAL lock held and the
    // stream's context current: unqueue what played, queue more, restart
    // after an underrun. Never calls back into the game.
    virtual void refillFromStreamer() = 0;
};

namespace AudioStreamer {
constexpr int kPassMilliseconds = 10;
// `context` is the OpenAL context the stream's source lives in. The thread
// starts with the first stream.
void add(AudioRefill* stream, void* context);
// After it returns the stream is not being refilled and will not be again.
void remove(AudioRefill* stream);
// A context going away takes its streams with it.
void removeContext(void* context);
// Returns once the thread has made a whole pass after the call (for tests);
// at once when it is not running.
void waitForPass();
}  // namespace AudioStreamer
