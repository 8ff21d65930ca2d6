#pragma once
// The offscreen backend: an ES 1 context on Mesa's surfaceless EGL platform,
// a fixed-step clock (installed as the clock source) that advances one frame
// per run-loop turn, the input script played frame by frame, PNG dumps of the
// presented landscape picture, and a frame count after which it quits.
//
// Frame 0 is the launch frame. Each later turn moves the clock one step and
// runs what is due; the frame's picture is the one presented last by then.
// The script's events of frame k arrive after frame k, before frame k + 1;
// its moves between other events go out together, as one event.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/headless/Script.h"

class HeadlessBackend;
class HeadlessContext;

// Input made up while the run goes on, by something that watches the game
// (a walkthrough): asked once per frame, after the script's events of that
// frame are taken, for more events of the same frame. It may quit the run.
class HeadlessEventSource {
public:
    virtual ~HeadlessEventSource() = default;
    virtual void eventsAfterFrame(long frame, HeadlessBackend& backend, std::vector<ScriptEvent>& events) = 0;
};

struct HeadlessOptions {
    double frameStep = 1.0 / 60.0;
    // Frames after the launch frame; the last one made is frame `frames`. Negative: no limit.
    long frames = 120;
    std::optional<Script> script;
    std::shared_ptr<HeadlessEventSource> liveEvents;
    std::set<long> dumpFrames;
    std::string dumpDir = ".";
};

class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(HeadlessOptions options);
    ~HeadlessBackend() override;
    HeadlessBackend(const HeadlessBackend&) = delete;
    HeadlessBackend& operator=(const HeadlessBackend&) = delete;

    Ref<GLContext> createContext() override;
    void pollEvents(BackendEvents& sink) override;
    void runLoopTurn(RunLoop& loop) override;
    int exitStatus() const override { return exitStatus_; }
    // Quits after this frame; the run answers `status`.
    void quit(int status) {
        exitStatus_ = status;
        requestQuit();
    }

    // The next frame to be made (the number of frames completed).
    long frame() const { return frame_; }
    long presentCount() const { return presents_; }
    ManualClock& clock() { return clock_; }
    const std::vector<std::string>& dumpedFiles() const { return dumped_; }
    // "frame-00030.png" in the dump folder.
    std::string dumpPath(long frame) const;
    // The landscape picture presented last (black before the first one).
    std::vector<uint8_t> landscapePicture();
    // The picture the player sees: the landscape one, or the portrait one while
    // it is shown upright (screen::uprightPortrait); its size in the two ints.
    std::vector<uint8_t> shownPicture(int* width, int* height);

private:
    friend class HeadlessContext;
    void presented(HeadlessContext* context, GLuint renderbuffer);
    void completeFrame();
    // The presented portrait surface, rows top-down; empty when there is none.
    std::vector<uint8_t> portraitPicture();

    HeadlessOptions options_;
    ManualClock clock_;
    ClockSource* previousClock_ = nullptr;
    bool previousFixedStep_ = false;
    double origin_ = 0;
    long frame_ = 0;
    long delivered_ = -1;  // the last frame whose script events went out
    long presents_ = 0;
    int exitStatus_ = 0;
    Ref<HeadlessContext> presentedContext_;
    GLuint presentedRenderbuffer_ = 0;
    std::vector<Acceleration> pendingSamples_;
    TouchTracker touches_;
    std::vector<std::string> dumped_;
};
