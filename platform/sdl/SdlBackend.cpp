#include "platform/sdl/SdlBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/Motion.h"

namespace {
constexpr int kTextureSize = 512;  // holds the 480 x 320 picture, or the 320 x 480 one upright
constexpr float kTiltG = 0.5f;
constexpr int kFirstScreenFinger = 100;
constexpr int kThreeFingerBase = 10;
constexpr float kThreeFingerSpacing = 30;
}  // namespace

// Rumbles the first haptic device, or else the first game controller, that
// can rumble.
class SdlRumble : public VibrationSink {
public:
    static std::unique_ptr<SdlRumble> open() {
        if (SDL_InitSubSystem(SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
        auto rumble = std::unique_ptr<SdlRumble>(new SdlRumble);
        for (int i = 0; i < SDL_NumHaptics() && !rumble->haptic_; ++i) {
            SDL_Haptic* h = SDL_HapticOpen(i);
            if (h && SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0)
                rumble->haptic_ = h;
            else if (h)
                SDL_HapticClose(h);
        }
        for (int i = 0; i < SDL_NumJoysticks() && !rumble->haptic_ && !rumble->controller_; ++i) {
            if (!SDL_IsGameController(i)) continue;
            SDL_GameController* c = SDL_GameControllerOpen(i);
            if (c && SDL_GameControllerHasRumble(c) == SDL_TRUE)
                rumble->controller_ = c;
            else if (c)
                SDL_GameControllerClose(c);
        }
        if (!rumble->haptic_ && !rumble->controller_) return nullptr;
        return rumble;
    }
    ~SdlRumble() override {
        if (haptic_) SDL_HapticClose(haptic_);
        if (controller_) SDL_GameControllerClose(controller_);
    }
    void vibrate() override {
        if (haptic_)
            SDL_HapticRumblePlay(haptic_, kStrength, kMilliseconds);
        else if (controller_)
            SDL_GameControllerRumble(controller_, 0xc000, 0xc000, kMilliseconds);
    }

private:
    SdlRumble() = default;
    static constexpr float kStrength = 0.75f;
    static constexpr Uint32 kMilliseconds = 400;  // about the phone's buzz
    SDL_Haptic* haptic_ = nullptr;
    SDL_GameController* controller_ = nullptr;
};

struct SdlBackend::State {
    SdlOptions options;
    std::unique_ptr<SdlRumble> rumble;
    SDL_Window* window = nullptr;
    SDL_GLContext presentContext = nullptr;
    GLuint texture = 0;
    TouchTracker touches;
    MouseFingers mouse{touches};
    std::map<SDL_FingerID, int> screenFingers;
    int nextScreenFinger = kFirstScreenFinger;
    bool threeFingers = false;
    CGPoint threeAt{};
    bool deviceTurned = false;
    bool background = false;
    bool interrupted = false;
    int tiltX = 0, tiltY = 0;
    std::vector<Acceleration> pendingSamples;
};

namespace {

class SdlContext : public GLContext {
public:
    SdlContext(SdlBackend* backend, SDL_Window* window, SDL_GLContext context)
        : backend_(backend), window_(window), context_(context) {
        markCurrent();
    }
    ~SdlContext() override {
        if (SDL_GL_MakeCurrent(window_, context_) == 0) releaseReadFramebuffer();
        SDL_GL_DeleteContext(context_);
    }
    bool makeCurrent() override {
        if (SDL_GL_MakeCurrent(window_, context_) != 0) return false;
        markCurrent();
        return true;
    }
    bool presentRenderbuffer(GLuint renderbuffer) override { return backend_->present(this, renderbuffer); }

private:
    SdlBackend* backend_;
    SDL_Window* window_;
    SDL_GLContext context_;
};

void* sdlProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

}  // namespace

std::unique_ptr<SdlBackend> SdlBackend::create(SdlOptions options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<SdlBackend> {
        if (error) *error = why + ": " + SDL_GetError();
        SDL_Quit();
        return nullptr;
    };
    // One pointer stream each: the mouse is our finger, touches are touches.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("cannot start SDL video");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    const int scale = std::max(1, options.scale);
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          screen::kLandscapeWidth * scale, screen::kLandscapeHeight * scale,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window) return fail("cannot open a window");
    SDL_GLContext present = SDL_GL_CreateContext(window);
    if (!present) {
        SDL_DestroyWindow(window);
        return fail("cannot make an OpenGL ES 1.1 context");
    }
    // Frames are paced by the run loop, not by the swap.
    SDL_GL_SetSwapInterval(0);
    std::unique_ptr<SdlBackend> backend(new SdlBackend);
    backend->s_ = std::make_unique<State>();
    backend->s_->options = options;
    backend->s_->options.scale = scale;
    backend->s_->window = window;
    backend->s_->presentContext = present;
    backend->s_->rumble = SdlRumble::open();
    if (backend->s_->rumble) Vibration::setSink(backend->s_->rumble.get());
    return backend;
}

bool SdlBackend::hasVibration() const { return s_ && s_->rumble; }

SdlBackend::~SdlBackend() {
    if (!s_) return;
    if (s_->rumble && Vibration::sink() == s_->rumble.get()) Vibration::setSink(nullptr);
    s_->rumble.reset();
    if (s_->presentContext) {
        SDL_GL_MakeCurrent(s_->window, s_->presentContext);
        if (s_->texture) gl::DeleteTextures(1, &s_->texture);
        SDL_GL_DeleteContext(s_->presentContext);
    }
    if (s_->window) SDL_DestroyWindow(s_->window);
    SDL_Quit();
}

Ref<GLContext> SdlBackend::createContext() {
    SDL_GLContext context = SDL_GL_CreateContext(s_->window);
    if (!context) {
        std::fprintf(stderr, "sdl: cannot make an OpenGL ES 1.1 context: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_GL_SetSwapInterval(0);
    auto ref = makeRef<SdlContext>(this, s_->window, context);
    gl::setProcLoader(&sdlProcAddress);
    return ref;
}

bool SdlBackend::present(GLContext* game, GLuint renderbuffer) {
    int w = 0, h = 0;
    std::vector<uint8_t> portrait = game->readRenderbuffer(renderbuffer, &w, &h);
    if (w != screen::kPortraitWidth || h != screen::kPortraitHeight) portrait.clear();
    // Upright: the portrait picture as drawn, between black bars.
    const bool upright = screen::uprightPortrait() && !portrait.empty();
    const int pw = upright ? screen::kPortraitWidth : screen::kLandscapeWidth;
    const int ph = upright ? screen::kPortraitHeight : screen::kLandscapeHeight;
    std::vector<uint8_t> picture = upright ? portrait : screen::landscapeFromPortrait(portrait, landscapeLeft());
    if (portrait.empty())
        for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;

    if (SDL_GL_MakeCurrent(s_->window, s_->presentContext) != 0) return false;
    if (!s_->texture) {
        gl::GenTextures(1, &s_->texture);
        gl::BindTexture(GL_TEXTURE_2D, s_->texture);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       nullptr);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl::TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        gl::Enable(GL_TEXTURE_2D);
        gl::Disable(GL_BLEND);
        gl::Disable(GL_DEPTH_TEST);
        gl::MatrixMode(GL_PROJECTION);
        gl::LoadIdentity();
        gl::MatrixMode(GL_MODELVIEW);
        gl::LoadIdentity();
        gl::EnableClientState(GL_VERTEX_ARRAY);
        gl::EnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    gl::BindTexture(GL_TEXTURE_2D, s_->texture);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(s_->window, &dw, &dh);
    gl::Viewport(0, 0, dw, dh);
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    const float u = static_cast<float>(pw) / kTextureSize;
    const float v = static_cast<float>(ph) / kTextureSize;
    // The picture fills the window's height (upright) or all of it; its
    // first row is its top.
    const float x = upright && dw > 0 ? (static_cast<float>(dh) * pw / ph) / static_cast<float>(dw) : 1.0f;
    const GLfloat vertices[] = {-x, 1, -x, -1, x, 1, x, -1};
    const GLfloat coords[] = {0, 0, 0, v, u, 0, u, v};
    gl::VertexPointer(2, GL_FLOAT, 0, vertices);
    gl::TexCoordPointer(2, GL_FLOAT, 0, coords);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    SDL_GL_SwapWindow(s_->window);
    ++presents_;
    return game->makeCurrent();
}

void SdlBackend::runLoopTurn(RunLoop& loop) {
    loop.runOnce();
    const double now = Clock::absoluteTime();
    const std::optional<double> next = loop.nextFireTime();
    // Sleep until something is due, waking for input; never long, so that a
    // stopped loop still answers the keyboard.
    double wait = next ? *next - now : 0.05;
    wait = std::clamp(wait, 0.0, 0.05);
    const int ms = static_cast<int>(wait * 1000);
    if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
}

void SdlBackend::pollEvents(BackendEvents& sink) {
    State& s = *s_;
    const bool left = landscapeLeft();
    const float scale = static_cast<float>(s.options.scale);
    // A window point as the landscape point the player means: while the
    // picture is shown upright, through the portrait picture in the window.
    auto fromWindow = [&](float x, float y) {
        if (!screen::uprightPortrait()) return screen::landscapeFromWindow(x, y, scale);
        int ww = 0, wh = 0;
        SDL_GetWindowSize(s.window, &ww, &wh);
        return screen::landscapeFromPortraitPoint(
            screen::portraitFromUprightWindow(x, y, static_cast<float>(ww), static_cast<float>(wh)), left);
    };
    auto sendTilt = [&] {
        sink.acceleration(kTiltG * static_cast<float>(s.tiltX), kTiltG * static_cast<float>(s.tiltY), -1);
    };
    if (!s.pendingSamples.empty()) {
        const Acceleration a = s.pendingSamples.front();
        s.pendingSamples.erase(s.pendingSamples.begin());
        sink.acceleration(a.x, a.y, a.z);
    }
    // The moves of this frame, mouse and screen fingers alike, go out as one
    // event, before anything else that touches the gesture.
    FrameMoves moves;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        const double now = Clock::absoluteTime();
        if (e.type != SDL_MOUSEMOTION && e.type != SDL_FINGERMOTION) moves.deliver(s.touches, now, sink);
        switch (e.type) {
            case SDL_QUIT: requestQuit(); return;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) sink.lifecycle(LifecycleEvent::Resign);
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) sink.lifecycle(LifecycleEvent::Activate);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                s.mouse.press(fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)),
                              (SDL_GetModState() & KMOD_CTRL) != 0, now, left, sink);
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                moves.add(s.mouse.dragged(
                    fromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)),
                    left));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                s.mouse.release(fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)),
                                now, left, sink);
                break;
            case SDL_MOUSEWHEEL: {
                if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
                const int turn = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                if (turn == 0) break;
                s.mouse.wheelPinch(fromWindow(static_cast<float>(e.wheel.mouseX), static_cast<float>(e.wheel.mouseY)),
                                   turn > 0, now, left, sink);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Normalised window coordinates.
                int ww = 0, wh = 0;
                SDL_GetWindowSize(s.window, &ww, &wh);
                const CGPoint p = fromWindow(std::clamp(e.tfinger.x, 0.0f, 1.0f) * static_cast<float>(ww),
                                             std::clamp(e.tfinger.y, 0.0f, 1.0f) * static_cast<float>(wh));
                const CGPoint portrait = screen::portraitFromLandscape(p, left);
                if (e.type == SDL_FINGERDOWN) {
                    const int id = s.nextScreenFinger++;
                    s.screenFingers[e.tfinger.fingerId] = id;
                    TouchTracker::deliverBegan(sink, s.touches.began({{id, portrait}}, now));
                    break;
                }
                auto it = s.screenFingers.find(e.tfinger.fingerId);
                if (it == s.screenFingers.end()) break;
                if (e.type == SDL_FINGERMOTION) {
                    moves.add({{it->second, portrait}});
                } else {
                    TouchTracker::deliverEnded(sink, s.touches.ended({{it->second, portrait}}, now));
                    s.screenFingers.erase(it);
                }
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const bool down = e.type == SDL_KEYDOWN;
                const SDL_Keycode key = e.key.keysym.sym;
                if (key == SDLK_LCTRL || key == SDLK_RCTRL) {
                    s.mouse.setMirror(down, now, left, sink);
                    break;
                }
                if (key == SDLK_LEFT || key == SDLK_RIGHT || key == SDLK_UP || key == SDLK_DOWN) {
                    const Uint8* keys = SDL_GetKeyboardState(nullptr);
                    s.tiltX = keys[SDL_SCANCODE_RIGHT] - keys[SDL_SCANCODE_LEFT];
                    s.tiltY = keys[SDL_SCANCODE_UP] - keys[SDL_SCANCODE_DOWN];
                    sendTilt();
                    break;
                }
                if (key == SDLK_t) {
                    if (down == s.threeFingers || e.key.repeat) break;
                    s.threeFingers = down;
                    if (down) {
                        int mx = 0, my = 0;
                        SDL_GetMouseState(&mx, &my);
                        s.threeAt = fromWindow(static_cast<float>(mx), static_cast<float>(my));
                    }
                    std::vector<TouchTracker::FingerPoint> f;
                    for (int i = 0; i < 3; ++i) {
                        CGPoint p{s.threeAt.x + (static_cast<float>(i) - 1) * kThreeFingerSpacing, s.threeAt.y};
                        p.x = std::clamp(p.x, 0.0f, static_cast<float>(screen::kLandscapeWidth));
                        f.push_back({kThreeFingerBase + i, screen::portraitFromLandscape(p, left)});
                    }
                    if (down)
                        TouchTracker::deliverBegan(sink, s.touches.began(f, now));
                    else
                        TouchTracker::deliverEnded(sink, s.touches.ended(f, now));
                    break;
                }
                if (!down || e.key.repeat) break;
                switch (key) {
                    case SDLK_s: {
                        std::vector<Acceleration> samples = shakeSamples();
                        sink.acceleration(samples.front().x, samples.front().y, samples.front().z);
                        s.pendingSamples.assign(samples.begin() + 1, samples.end());
                        break;
                    }
                    case SDLK_o:
                        // Each press turns the device to the other landscape.
                        s.deviceTurned = !s.deviceTurned;
                        sink.deviceOrientation(s.deviceTurned ? !left : left);
                        break;
                    case SDLK_b:
                        s.background = !s.background;
                        sink.lifecycle(s.background ? LifecycleEvent::Background : LifecycleEvent::Foreground);
                        break;
                    case SDLK_m: sink.lifecycle(LifecycleEvent::MemoryWarning); break;
                    case SDLK_i:
                        s.interrupted = !s.interrupted;
                        sink.lifecycle(s.interrupted ? LifecycleEvent::InterruptionBegin
                                                     : LifecycleEvent::InterruptionEnd);
                        break;
                    case SDLK_q:
                    case SDLK_ESCAPE: requestQuit(); return;
                    default: break;
                }
                break;
            }
            default: break;
        }
    }
    moves.deliver(s.touches, Clock::absoluteTime(), sink);
}
