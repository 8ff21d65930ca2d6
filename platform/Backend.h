#pragma once
// What the game needs from a machine, and nothing more: an OpenGL ES 1.1
// context that can give a renderbuffer its storage and present it, input
// turned into touches, motion samples and lifecycle events, frame pacing and
// quitting. The windowed backend (platform/sdl) and the headless backend
// (platform/headless) are the two implementations; the helpers at the end are
// shared by both.
//
// Spaces: the game's surface and its touches are portrait, 320 x 480 points
// with the origin at the top-left (rows of the picture top-down). The player
// sees the landscape picture, 480 x 320, origin top-left; how one turns into
// the other depends on the landscape orientation the game draws for.

#include <cstdint>
#include <map>
#include <vector>

#include "platform/Motion.h"
#include "platform/GL.h"
#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/RunLoop.h"
#include "platform/Touch.h"

// The ES 1 context of the game's surface.
class GLContext : public Object {
public:
    virtual bool makeCurrent() = 0;
    bool isCurrent() const { return current() == this; }
    // The context made current last through this interface.
    static GLContext* current();

    // Gives the bound GL_RENDERBUFFER_OES the storage of a drawable of this
    // size in pixels (RGB565 or RGBA8); false when the driver refuses.
    bool renderbufferStorage(int width, int height, bool rgb565);
    // Shows the renderbuffer's picture to the player; false when it cannot.
    virtual bool presentRenderbuffer(GLuint renderbuffer) = 0;

    // Reads a renderbuffer of this context as portrait RGBA8, rows top-down;
    // black when it is not a complete colour buffer. Restores the bindings.
    std::vector<uint8_t> readRenderbuffer(GLuint renderbuffer, int* width, int* height);

protected:
    ~GLContext() override;
    // Subclasses call it from makeCurrent when the driver agreed.
    void markCurrent() { current_ = this; }
    // Forgets the read framebuffer (call while the context is current).
    void releaseReadFramebuffer();

private:
    static inline GLContext* current_ = nullptr;
    GLuint readFramebuffer_ = 0;
};

enum class LifecycleEvent {
    Resign, Activate, Background, Foreground, MemoryWarning, Terminate,
    InterruptionBegin, InterruptionEnd, Quit,
};

// Where a backend delivers what happened (the application object).
class BackendEvents {
public:
    virtual ~BackendEvents() = default;
    virtual void touchesBegan(const TouchSet& touches, Event* event) = 0;
    virtual void touchesMoved(const TouchSet& touches, Event* event) = 0;
    virtual void touchesEnded(const TouchSet& touches, Event* event) = 0;
    virtual void touchesCancelled(const TouchSet& touches, Event* event) = 0;
    // An accelerometer sample in g.
    virtual void acceleration(double x, double y, double z) = 0;
    virtual void lifecycle(LifecycleEvent event) = 0;
    // The device turned between the two landscape orientations.
    virtual void deviceOrientation(bool landscapeLeft) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // A new ES 1.1 context, current; null when the machine cannot give one.
    virtual Ref<GLContext> createContext() = 0;
    // Delivers the input that arrived since the last call.
    virtual void pollEvents(BackendEvents& sink) = 0;
    // Runs what is due on the loop and waits for the next turn (frame pacing).
    virtual void runLoopTurn(RunLoop& loop) = 0;
    virtual bool quitRequested() const { return quit_; }
    virtual void requestQuit() { quit_ = true; }
    // What the program answers when the run is over (0: all went well).
    virtual int exitStatus() const { return 0; }
    // The landscape orientation the game draws for: presenting turns the
    // portrait picture by it and input maps into it.
    bool landscapeLeft() const { return landscapeLeft_; }
    void setLandscapeLeft(bool left) { landscapeLeft_ = left; }

private:
    bool quit_ = false;
    bool landscapeLeft_ = false;
};

// ---------------------------------------------------------------- shared helpers

namespace screen {
constexpr int kPortraitWidth = 320, kPortraitHeight = 480;
constexpr int kLandscapeWidth = 480, kLandscapeHeight = 320;

// A landscape point as the player sees it -> the portrait point of the surface.
CGPoint portraitFromLandscape(CGPoint landscape, bool landscapeLeft);
// The point mirrored about the centre of the landscape screen (a pinch's other finger).
CGPoint mirroredAboutCentre(CGPoint landscape);
// A window point -> landscape point: divided by the scale, kept on the screen.
CGPoint landscapeFromWindow(float x, float y, float scale);
// Turns a portrait RGBA8 picture (320 x 480, rows top-down) into the landscape
// picture (480 x 320, rows top-down) the player sees.
std::vector<uint8_t> landscapeFromPortrait(const std::vector<uint8_t>& portrait, bool landscapeLeft);
// The portrait point of the surface -> the landscape point (the reverse of
// portraitFromLandscape).
CGPoint landscapeFromPortraitPoint(CGPoint portrait, bool landscapeLeft);

// While set, the picture is shown upright as the portrait surface draws it (a
// screen the game lays out for a device held upright, such as the phone),
// rather than turned to landscape: the window turns its picture, frame dumps
// are portrait, and window points map into the portrait picture. Process-wide;
// the game sets and clears it.
void setUprightPortrait(bool upright);
bool uprightPortrait();
// A window point -> portrait point while the picture is upright: the portrait
// picture fills the window's height, centred, and points beside it are kept
// on its edges. The window is `width` x `height` points.
CGPoint portraitFromUprightWindow(float x, float y, float width, float height);
}  // namespace screen

// Turns finger-numbered input into touches: one Touch object per finger for
// its whole gesture, its previous location, and the tap count (a touch-down
// within kMultiTapSeconds and kMultiTapDistance points of the previous tap
// counts one more). A touch that has once strayed more than kTapDistance
// points from where it came down is no tap: its count is 0 from then on, and
// it leaves no tap for the next touch to count. Each call answers the changed
// touches and the event that holds every touch on the screen, the changed ones
// included.
class TouchTracker {
public:
    static constexpr double kMultiTapSeconds = 0.3;
    static constexpr float kMultiTapDistance = 10;
    static constexpr float kTapDistance = 10;

    struct FingerPoint {
        int finger;
        CGPoint point;  // portrait
    };
    struct Delivery {
        TouchSet changed;  // empty: nothing to deliver
        Ref<Event> event;
    };

    TouchTracker();
    Delivery began(const std::vector<FingerPoint>& fingers, double time);
    Delivery moved(const std::vector<FingerPoint>& fingers, double time);
    Delivery ended(const std::vector<FingerPoint>& fingers, double time);
    // Every given finger (or every finger, when none is given) is cancelled.
    Delivery cancelled(const std::vector<int>& fingers, double time);
    bool isDown(int finger) const { return down_.count(finger) != 0; }
    size_t downCount() const { return down_.size(); }

    // Delivers a delivery to the sink in its phase.
    static void deliverBegan(BackendEvents& sink, const Delivery& d);
    static void deliverMoved(BackendEvents& sink, const Delivery& d);
    static void deliverEnded(BackendEvents& sink, const Delivery& d);
    static void deliverCancelled(BackendEvents& sink, const Delivery& d);

private:
    Delivery finish(TouchSet changed, bool remove);
    // A touch now farther than kTapDistance from where it came down stops being a tap.
    void strayed(int finger, Touch& touch);
    struct Tap {
        CGPoint point;
        double time;
        int count;
    };
    std::map<int, Ref<Touch>> down_;
    std::map<int, CGPoint> downAt_;
    std::vector<Tap> taps_;  // recent taps, for the tap count
    Ref<Event> event_;
};

// The moves of one frame, gathered per finger (the last point wins) and
// delivered as one event, as the phone does: a pinch needs both fingers among
// the moved touches of one event. Deliver before any other touch event, so
// that the order of downs, moves and lifts stays.
class FrameMoves {
public:
    void add(const std::vector<TouchTracker::FingerPoint>& fingers);
    // What was gathered, as one move (nothing when empty), and starts again.
    void deliver(TouchTracker& tracker, double time, BackendEvents& sink);

private:
    std::vector<TouchTracker::FingerPoint> moves_;
};

// The mouse as one finger; while the pinch modifier is held a second finger
// moves mirrored about the centre of the screen. Points are landscape.
class MouseFingers {
public:
    static constexpr int kMouseFinger = 0, kMirrorFinger = 1, kWheelFinger = 2;
    // Each wheel finger's distance from the point when closed, and how far it
    // travels: more than the 40 points a pinch needs before it zooms.
    static constexpr float kWheelNear = 20, kWheelTravel = 60;

    MouseFingers(TouchTracker& tracker) : tracker_(tracker) {}
    void press(CGPoint landscape, bool mirror, double time, bool landscapeLeft, BackendEvents& sink);
    void drag(CGPoint landscape, double time, bool landscapeLeft, BackendEvents& sink);
    // Where a drag to this point takes the fingers (none without a press),
    // for the caller to gather into the frame's moves.
    std::vector<TouchTracker::FingerPoint> dragged(CGPoint landscape, bool landscapeLeft);
    void release(CGPoint landscape, double time, bool landscapeLeft, BackendEvents& sink);
    // The modifier pressed or released while the button is down.
    void setMirror(bool mirror, double time, bool landscapeLeft, BackendEvents& sink);
    // A turn of the wheel: two more fingers level about the point come down,
    // spread (or close) by kWheelTravel each and lift, all at once: a pinch
    // that zooms, beside the button's finger when it is held.
    void wheelPinch(CGPoint landscape, bool spread, double time, bool landscapeLeft, BackendEvents& sink);
    bool pressed() const { return pressed_; }

private:
    std::vector<TouchTracker::FingerPoint> fingers(CGPoint landscape, bool withMirror, bool left) const;
    TouchTracker& tracker_;
    bool pressed_ = false;
    bool mirror_ = false;
    CGPoint last_{};
};

// Accelerometer samples in g (Acceleration, platform/Motion.h).
// A shake: violent side-to-side samples, one per frame, ending at rest.
std::vector<Acceleration> shakeSamples();
