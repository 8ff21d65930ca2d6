#pragma once
// The movie player: plays a movie file over the game. Two kinds exist: the
// embeddable player whose view the game places in its own view hierarchy
// (prepared on request, posts prepared-to-play), and the old full-screen-only
// player (preloads on creation, posts preload-finished, shows its own window).
//
// Everything happens on the main thread inside update(now), which the frame
// loop calls with the platform clock: preparing, the playback clock, the frame
// shown and the end. Notifications are queued by the calls that cause them and
// delivered from update(), so an observer may release the player from inside
// its handler or while calling play/pause/stop. Players live in a Ref
// (makeRef): update() holds one on itself while it runs. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Object.h"

class MovieDecoder;

enum class MoviePlayerKind { Embeddable, FullscreenOnly };

enum class MovieNotification {
    IsPreparedToPlayDidChange,  // embeddable kind
    LoadStateDidChange,         // embeddable kind
    PlaybackStateDidChange,     // embeddable kind
    PlaybackDidFinish,          // both kinds
    ContentPreloadDidFinish,    // full-screen kind
};

enum class MoviePlaybackState { Stopped, Playing, Paused };

// Bit set.
enum MovieLoadState : unsigned {
    MovieLoadStateUnknown = 0,
    MovieLoadStatePlayable = 1,
    MovieLoadStatePlaythroughOK = 2,
};

enum class MovieFinishReason { PlaybackEnded, PlaybackError, UserExited };

// How the frame is placed over the screen.
enum class MovieScalingMode { None, AspectFit, AspectFill, Fill };

// Where the movie's sound goes. The output pulls PCM with
// MoviePlayer::readAudio() and answers how much of it has been heard; that
// answer is the playback clock of a movie with sound.
class MovieAudioOutput {
public:
    virtual ~MovieAudioOutput() = default;
    // Playback starts (or restarts after stop) with this PCM format; false
    // when the sound cannot be played at all: the movie then runs silent on
    // the platform clock instead of waiting for sound that never comes.
    virtual bool movieAudioStart(int sampleRate, int channels) = 0;
    virtual void movieAudioSetPaused(bool paused) = 0;
    virtual void movieAudioStop() = 0;
    // Seconds of PCM played since movieAudioStart.
    virtual double movieAudioPlayedSeconds() = 0;
};

// Where a movie of `natural` pixels goes on a screen of `screen` points.
CGRect movieDisplayRect(CGSize natural, MovieScalingMode mode, CGSize screen);

class MoviePlayer : public Object {
public:
    // The file is opened when the player prepares (embeddable kind) or at the
    // first update (full-screen kind); a missing or unreadable file finishes
    // with MovieFinishReason::PlaybackError instead of becoming ready.
    explicit MoviePlayer(std::string path, MoviePlayerKind kind = MoviePlayerKind::Embeddable);
    ~MoviePlayer() override;

    MoviePlayerKind kind() const { return kind_; }
    const std::string& path() const { return path_; }

    // Observers: `selector` receives the player. Not retained: an observer
    // that dies is dropped and never called.
    void addObserver(Object* observer, SEL1 selector, MovieNotification name);
    void removeObserver(Object* observer);
    void removeObserver(Object* observer, MovieNotification name);

    // Sound: where the PCM goes (not owned); null plays silent on the platform
    // clock. Players created afterwards get the default output.
    void setAudioOutput(MovieAudioOutput* output);
    static void setDefaultAudioOutput(MovieAudioOutput* output);
    // Up to `frames` PCM frames of the movie's sound (channels() samples
    // each); fewer at the end, none while not playing.
    size_t readAudio(int16_t* out, size_t frames);
    int sampleRate() const;
    int channels() const;

    void prepareToPlay();
    bool isPreparedToPlay() const { return prepared_; }
    unsigned loadState() const { return loadState_; }
    void play();
    void pause();
    // Posts the finish (reason UserExited) unless the movie has finished
    // already; a player stopped before it has loaded stays unloaded.
    void stop();
    MoviePlaybackState playbackState() const { return state_; }
    MovieFinishReason finishReason() const { return finishReason_; }

    // Where playback starts; used when the movie is prepared and after stop.
    void setInitialPlaybackTime(double seconds) { initialPlaybackTime_ = seconds; }
    double initialPlaybackTime() const { return initialPlaybackTime_; }
    // Seconds into the movie as of the last update.
    double currentPlaybackTime() const { return playbackTime_; }
    double duration() const;

    void setShouldAutoplay(bool autoplay) { shouldAutoplay_ = autoplay; }
    void setScalingMode(MovieScalingMode mode) { scalingMode_ = mode; }
    MovieScalingMode scalingMode() const { return scalingMode_; }
    // The embeddable kind starts full screen; the game embeds it by leaving.
    void setFullscreen(bool fullscreen, bool animated) { fullscreen_ = fullscreen; }
    bool isFullscreen() const { return fullscreen_; }

    // The movie's size in pixels; zero until the file is open.
    CGSize naturalSize() const { return naturalSize_; }
    // The frame on screen: naturalSize() RGBA pixels, rows top first; null
    // before the first frame. The serial changes whenever the pixels do and
    // is never that of another player's picture.
    const uint8_t* videoFramePixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }
    uint64_t videoFrameSerial() const { return frameSerial_; }
    double videoFrameTime() const { return frameTime_; }
    // The frame's place over a screen of `screen` points, by the scaling mode.
    CGRect displayRect(CGSize screen = CGSizeMake(480, 320)) const {
        return movieDisplayRect(naturalSize_, scalingMode_, screen);
    }

    // Advances the player to `now` (seconds of the platform clock).
    void update(double now);

private:
    enum class Pending { None, Prepare, Preload };
    struct Observation {
        Weak<Object> observer;
        SEL1 selector;
        MovieNotification name;
    };

    bool open();
    void fail();
    void startClock();
    void advance(double now);
    void showFramesUpTo(double time);
    void showCurrentFrame();
    void finish(MovieFinishReason reason);
    void setState(MoviePlaybackState state);
    void post(MovieNotification name);
    void deliver();
    bool wants(MovieNotification name) const;

    std::string path_;
    MoviePlayerKind kind_;
    std::vector<Observation> observers_;
    std::vector<MovieNotification> queue_;
    MovieAudioOutput* audioOutput_;

    std::unique_ptr<MovieDecoder> decoder_;
    Pending pending_ = Pending::None;
    bool opened_ = false;
    bool failed_ = false;
    bool prepared_ = false;
    bool playRequested_ = false;
    bool finished_ = false;  // the finish is posted; the next play clears it
    bool shouldAutoplay_ = true;
    bool fullscreen_ = true;
    bool atStart_ = true;  // the next play starts from the initial time
    unsigned loadState_ = MovieLoadStateUnknown;
    MoviePlaybackState state_ = MoviePlaybackState::Stopped;
    MovieFinishReason finishReason_ = MovieFinishReason::PlaybackEnded;
    MovieScalingMode scalingMode_ = MovieScalingMode::AspectFit;

    double initialPlaybackTime_ = 0;
    double playbackTime_ = 0;
    double clockBase_ = 0;      // playback time when the clock last (re)started
    double clockAnchor_ = -1;   // platform time of that start; -1: at next update
    double audioBase_ = 0;      // audio output's played seconds at that start
    bool audioRunning_ = false;
    bool audioDrained_ = false;  // every sample heard; the clock runs on

    CGSize naturalSize_;
    std::vector<uint8_t> pixels_;
    uint64_t frameSerial_ = 0;
    double frameTime_ = -1;
};

// `content` scaled to fit inside `bounds` keeping its shape, centred.
CGRect aspectFitRect(CGSize content, CGRect bounds);
// `content` scaled to cover `bounds` keeping its shape, centred.
CGRect aspectFillRect(CGSize content, CGRect bounds);
