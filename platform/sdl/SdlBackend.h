#pragma once
// The windowed backend: an SDL2 window showing the landscape 480 x 320 picture
// scaled by a whole factor, an ES 1.1 context for the game and a second one
// that only draws the picture into the window, frames paced by the run loop
// (the swap interval does not pace them), and input:
//
//   mouse button        one finger (real touch screens give real touches)
//   Ctrl + mouse        a second finger mirrored about the window centre (pinch)
//   T                   a three-finger tap at the mouse (down while held)
//   S                   a shake
//   arrow keys          tilt the device while held
//   O                   turn the device to the other landscape orientation
//   B                   go to the background, and back on the next press
//   M                   a memory warning
//   I                   audio interruption begins, and ends on the next press
//   Q, Escape           quit (closing the window too)
//   focus lost / gained resignation / activation
//
// What moved between two polls (screen fingers and the mouse's fingers) goes
// out as one move, as the phone delivers a frame's moves.
//
// Vibrations rumble the first haptic device or game controller that can.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Backend.h"

struct SdlOptions {
    int scale = 2;
    std::string title = "Adventure";
};

class SdlBackend : public Backend {
public:
    // Null with a message in *error when there is no display or no ES 1 context.
    static std::unique_ptr<SdlBackend> create(SdlOptions options, std::string* error = nullptr);
    ~SdlBackend() override;

    Ref<GLContext> createContext() override;
    void pollEvents(BackendEvents& sink) override;
    void runLoopTurn(RunLoop& loop) override;

    // Draws the picture of a renderbuffer of `game` into the window.
    bool present(GLContext* game, GLuint renderbuffer);
    long presentCount() const { return presents_; }
    // A haptic device or a game controller that rumbles was found; it is the
    // vibration sink while the backend lives (else vibrations are log lines).
    bool hasVibration() const;

private:
    SdlBackend() = default;
    struct State;
    std::unique_ptr<State> s_;
    long presents_ = 0;
};
