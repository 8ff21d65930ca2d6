#pragma once
// How a command waits for the game: the frames a condition must hold, and
// the limit past which the line fails.
#include <string>

#include "app/walk/Walkthrough.h"

namespace walk {

using Progress = WalkCommand::Progress;

// Frames in a row a wait's condition must hold: a chain of actions may open
// input for a frame between two of its steps.
constexpr int kSteadyFrames = 3;

// Counts the frames in a row that a condition held.
struct Steady {
    int frames = 0;
    bool held(bool now) {
        frames = now ? frames + 1 : 0;
        return frames >= kSteadyFrames;
    }
};

// "2.5 s".
std::string seconds(double s);

// The line fails with `why`.
Progress failed(Walkthrough& walk, const std::string& why);

// A wait that has taken `waited` seconds: Running within `limit`, and past
// it the line fails with "WHY within LIMIT".
Progress waited(Walkthrough& walk, double waited, double limit, const std::string& why);

// The same for a wait since the command's first step, by default as long as
// settle waits.
inline Progress waiting(Walkthrough& walk, const std::string& why, double limit = Walkthrough::kSettleLimit) {
    return waited(walk, walk.elapsed(), limit, why);
}

}  // namespace walk
