// The windowed backend's input on SDL's offscreen video driver, fed pushed
// SDL events: what moved between two polls reaches the game as one move,
// screen fingers and the mouse's fingers alike, so that a pinch sees both
// fingers in one event; downs and lifts keep their place between moves.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/SdlBackend.h"
#include "tests/support/GlContext.h"
#include "tests/support/TouchNotingSink.h"

namespace {

class RecordingSink : public TouchNotingSink {
public:
    std::vector<std::string> log;

private:
    // Landscape points, which the tests speak in.
    void note(const char* what, const TouchSet& t, Event*) override {
        std::string line = what;
        for (const auto& touch : t) {
            const CGPoint p = touch->location();  // portrait, landscape right: (320 - y, x)
            line += " " + std::to_string(int(p.y + 0.5f)) + "," + std::to_string(int(320 - p.x + 0.5f));
        }
        log.push_back(line);
    }
};

void pushFinger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
}

void pushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

void pushWheel(int turn, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = turn;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    SDL_PushEvent(&e);
}

void pushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

}  // namespace

TEST(SdlInput, WhatMovedBetweenTwoPollsArrivesAsOneMove) {
    keepGlDriverResident();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SdlOptions options;
    options.scale = 2;
    std::string error;
    std::unique_ptr<SdlBackend> backend = SdlBackend::create(options, &error);
    if (!backend) GTEST_SKIP() << error;
    RecordingSink sink;
    backend->pollEvents(sink);  // what the window's opening left
    sink.log.clear();

    // Two screen fingers (normalised window coordinates) at landscape 120 and 360.
    pushFinger(SDL_FINGERDOWN, 7, 0.25f, 0.5f);
    pushFinger(SDL_FINGERDOWN, 8, 0.75f, 0.5f);
    backend->pollEvents(sink);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"began 120,160", "began 360,160"}));

    sink.log.clear();
    pushFinger(SDL_FINGERMOTION, 7, 0.20f, 0.5f);
    pushFinger(SDL_FINGERMOTION, 8, 0.80f, 0.5f);
    pushFinger(SDL_FINGERMOTION, 7, 0.15f, 0.5f);
    backend->pollEvents(sink);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"moved 72,160 384,160"})) << "each finger at its last point";

    sink.log.clear();
    pushFinger(SDL_FINGERMOTION, 8, 0.85f, 0.5f);
    pushFinger(SDL_FINGERUP, 8, 0.85f, 0.5f);
    pushFinger(SDL_FINGERMOTION, 7, 0.10f, 0.5f);
    backend->pollEvents(sink);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"moved 408,160", "ended 408,160", "moved 48,160"}))
        << "a lift between moves keeps its place";

    // The mouse (window pixels, scale 2) with Ctrl: a second finger mirrored
    // about the centre. Its drags gather with the screen finger's move.
    sink.log.clear();
    pushMouse(SDL_MOUSEBUTTONDOWN, 200, 100);
    pushKey(SDL_KEYDOWN, SDLK_LCTRL);
    backend->pollEvents(sink);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"began 100,50", "began 380,270"}));

    sink.log.clear();
    pushMouse(SDL_MOUSEMOTION, 240, 120);
    pushFinger(SDL_FINGERMOTION, 7, 0.05f, 0.5f);
    pushMouse(SDL_MOUSEMOTION, 260, 140);
    backend->pollEvents(sink);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"moved 130,70 350,250 24,160"}));

    sink.log.clear();
    pushMouse(SDL_MOUSEMOTION, 280, 140);
    pushKey(SDL_KEYUP, SDLK_LCTRL);
    pushMouse(SDL_MOUSEMOTION, 300, 140);
    pushMouse(SDL_MOUSEBUTTONUP, 300, 140);
    pushFinger(SDL_FINGERUP, 7, 0.05f, 0.5f);
    backend->pollEvents(sink);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"moved 140,70 340,250", "ended 340,250", "moved 150,70",
                                                  "ended 150,70", "ended 24,160"}));

    // The wheel (window pixels): two more fingers pinch about the mouse at
    // once, spreading for a turn up; beside the button's finger while it is
    // held, closing for a turn down; by the screen's edge the pair moves in.
    sink.log.clear();
    pushWheel(1, 200, 100);
    backend->pollEvents(sink);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"began 80,50 120,50", "moved 20,50 180,50", "ended 20,50 180,50"}));

    sink.log.clear();
    pushMouse(SDL_MOUSEBUTTONDOWN, 200, 100);
    pushWheel(-1, 200, 100);
    pushMouse(SDL_MOUSEBUTTONUP, 200, 100);
    backend->pollEvents(sink);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"began 100,50", "began 20,50 180,50", "moved 80,50 120,50",
                                                  "ended 80,50 120,50", "ended 100,50"}));

    sink.log.clear();
    pushWheel(-1, 20, 100);
    backend->pollEvents(sink);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"began 0,50 160,50", "moved 60,50 100,50", "ended 60,50 100,50"}));
}
