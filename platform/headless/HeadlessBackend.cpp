#include "platform/headless/HeadlessBackend.h"

#include <dlfcn.h>

#include <cstdio>

#include "platform/EglOffscreen.h"
#include "platform/Image.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

namespace {

// Mesa's driver leaks a little when eglTerminate unloads it; keeping it
// mapped to the end keeps leak checkers quiet about it and nothing else.
void keepDriverResident() {
    static const bool done = [] {
        dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
        for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"})
            if (dlopen(path, RTLD_NOW | RTLD_NODELETE)) break;
        return true;
    }();
    (void)done;
}

}  // namespace

class HeadlessContext : public GLContext {
public:
    HeadlessContext(HeadlessBackend* backend, std::unique_ptr<EglOffscreen> egl)
        : backend_(backend), egl_(std::move(egl)) {
        markCurrent();
    }
    ~HeadlessContext() override {
        if (egl_->makeCurrent()) releaseReadFramebuffer();
    }
    bool makeCurrent() override {
        if (!egl_->makeCurrent()) return false;
        markCurrent();
        return true;
    }
    bool presentRenderbuffer(GLuint renderbuffer) override {
        if (backend_) backend_->presented(this, renderbuffer);
        return true;
    }
    void detach() { backend_ = nullptr; }

private:
    HeadlessBackend* backend_;
    std::unique_ptr<EglOffscreen> egl_;
};

HeadlessBackend::HeadlessBackend(HeadlessOptions options) : options_(std::move(options)) {
    if (!(options_.frameStep > 0)) options_.frameStep = 1.0 / 60.0;
    previousClock_ = Clock::source();
    origin_ = clock_.now();
    Clock::setSource(&clock_);
    previousFixedStep_ = platformSettings().fixedStepClock;
    platformSettings().fixedStepClock = true;
}

HeadlessBackend::~HeadlessBackend() {
    if (presentedContext_) presentedContext_->detach();
    presentedContext_.reset();
    if (Clock::source() == &clock_) Clock::setSource(previousClock_);
    platformSettings().fixedStepClock = previousFixedStep_;
}

Ref<GLContext> HeadlessBackend::createContext() {
    keepDriverResident();
    std::unique_ptr<EglOffscreen> egl = EglOffscreen::create();
    if (!egl) return nullptr;
    return makeRef<HeadlessContext>(this, std::move(egl));
}

void HeadlessBackend::presented(HeadlessContext* context, GLuint renderbuffer) {
    presentedContext_ = Ref<HeadlessContext>(context);
    presentedRenderbuffer_ = renderbuffer;
    ++presents_;
}

std::string HeadlessBackend::dumpPath(long frame) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05ld.png", frame);
    return Paths::join(options_.dumpDir, name);
}

std::vector<uint8_t> HeadlessBackend::portraitPicture() {
    std::vector<uint8_t> portrait;
    if (presentedContext_ && presentedContext_->makeCurrent()) {
        int w = 0, h = 0;
        portrait = presentedContext_->readRenderbuffer(presentedRenderbuffer_, &w, &h);
        if (w != screen::kPortraitWidth || h != screen::kPortraitHeight) portrait.clear();
    }
    return portrait;
}

std::vector<uint8_t> HeadlessBackend::shownPicture(int* width, int* height) {
    if (screen::uprightPortrait()) {
        std::vector<uint8_t> portrait = portraitPicture();
        if (!portrait.empty()) {
            *width = screen::kPortraitWidth;
            *height = screen::kPortraitHeight;
            return portrait;
        }
    }
    *width = screen::kLandscapeWidth;
    *height = screen::kLandscapeHeight;
    return landscapePicture();
}

std::vector<uint8_t> HeadlessBackend::landscapePicture() {
    const std::vector<uint8_t> portrait = portraitPicture();
    std::vector<uint8_t> picture = screen::landscapeFromPortrait(portrait, landscapeLeft());
    // A missing or odd-sized surface shows as a black screen.
    if (portrait.empty())
        for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    return picture;
}

void HeadlessBackend::completeFrame() {
    if (options_.dumpFrames.count(frame_)) {
        Paths::makeDirectories(options_.dumpDir);
        const std::string path = dumpPath(frame_);
        int w = 0, h = 0;
        const std::vector<uint8_t> picture = shownPicture(&w, &h);
        if (Image::writePNGFile(path, picture.data(), w, h, false))
            dumped_.push_back(path);
        else
            std::fprintf(stderr, "headless: cannot write %s\n", path.c_str());
    }
    if (options_.frames >= 0 && frame_ >= options_.frames) requestQuit();
    ++frame_;
}

void HeadlessBackend::runLoopTurn(RunLoop& loop) {
    if (frame_ == 0) {
        // The launch frame: what the launch left for the first turn.
        loop.runOnce();
    } else {
        loop.runUntil(clock_, origin_ + static_cast<double>(frame_) * options_.frameStep);
    }
    completeFrame();
}

void HeadlessBackend::pollEvents(BackendEvents& sink) {
    const long last = frame_ - 1;  // the frame completed last
    if (last < 0 || delivered_ >= last) return;
    delivered_ = last;
    const double now = clock_.now();
    if (!pendingSamples_.empty()) {
        const Acceleration a = pendingSamples_.front();
        pendingSamples_.erase(pendingSamples_.begin());
        sink.acceleration(a.x, a.y, a.z);
    }
    std::vector<ScriptEvent> events;
    if (options_.script) events = options_.script->eventsAt(last);
    if (options_.liveEvents) options_.liveEvents->eventsAfterFrame(last, *this, events);
    const bool left = landscapeLeft();
    // The frame's moves go out together, as one event.
    FrameMoves moves;
    for (const ScriptEvent& e : events) {
        const CGPoint p = screen::portraitFromLandscape({e.x, e.y}, left);
        using K = ScriptEvent::Kind;
        if (e.kind == K::TouchMove) {
            moves.add({{e.finger, p}});
            continue;
        }
        moves.deliver(touches_, now, sink);
        switch (e.kind) {
            case K::TouchMove: break;
            case K::TouchDown: TouchTracker::deliverBegan(sink, touches_.began({{e.finger, p}}, now)); break;
            case K::TouchUp: TouchTracker::deliverEnded(sink, touches_.ended({{e.finger, p}}, now)); break;
            case K::TouchCancel: TouchTracker::deliverCancelled(sink, touches_.cancelled({e.finger}, now)); break;
            case K::Accelerometer: sink.acceleration(e.x, e.y, e.z); break;
            case K::Shake: {
                std::vector<Acceleration> samples = shakeSamples();
                sink.acceleration(samples.front().x, samples.front().y, samples.front().z);
                pendingSamples_.assign(samples.begin() + 1, samples.end());
                break;
            }
            case K::Orientation: sink.deviceOrientation(e.landscapeLeft); break;
            case K::Resign: sink.lifecycle(LifecycleEvent::Resign); break;
            case K::Activate: sink.lifecycle(LifecycleEvent::Activate); break;
            case K::Background: sink.lifecycle(LifecycleEvent::Background); break;
            case K::Foreground: sink.lifecycle(LifecycleEvent::Foreground); break;
            case K::MemoryWarning: sink.lifecycle(LifecycleEvent::MemoryWarning); break;
            case K::Terminate: sink.lifecycle(LifecycleEvent::Terminate); break;
            case K::InterruptionBegin: sink.lifecycle(LifecycleEvent::InterruptionBegin); break;
            case K::InterruptionEnd: sink.lifecycle(LifecycleEvent::InterruptionEnd); break;
            case K::Quit: requestQuit(); break;
        }
    }
    moves.deliver(touches_, now, sink);
}
