#pragma once
// The headless backend's input script: timed touches, motion samples and
// lifecycle events, one per line, keyed by the frame they happen in.
//
//   # comment                       blank lines and comments are ignored
//   <frame> down <finger> <x> <y>   a finger touches the screen
//   <frame> move <finger> <x> <y>   it moves
//   <frame> up <finger> <x> <y>     it lifts
//   <frame> cancel <finger>         the gesture is cancelled
//   <frame> accel <x> <y> <z>       an accelerometer sample in g
//   <frame> shake                   a violent sample (a shake)
//   <frame> orientation left|right  the device turns between the landscapes
//   <frame> resign | activate | background | foreground | memory-warning |
//           terminate | interruption-begin | interruption-end
//   <frame> quit                    stop after this frame
//
// Frames count from 0, the launch frame. Coordinates are landscape screen
// points, 480 x 320, origin top-left, as a player sees the screen.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ScriptEvent {
    enum class Kind {
        TouchDown, TouchMove, TouchUp, TouchCancel, Accelerometer, Shake, Orientation,
        Resign, Activate, Background, Foreground, MemoryWarning, Terminate,
        InterruptionBegin, InterruptionEnd, Quit,
    };
    long frame = 0;
    Kind kind = Kind::Quit;
    int finger = 0;            // touches
    float x = 0, y = 0, z = 0; // touch location, or the acceleration
    bool landscapeLeft = false;  // orientation
    int line = 0;              // where it stood in the script
};

struct Script {
    std::vector<ScriptEvent> events;  // ordered by frame, then by line

    // Nothing, with a message naming the line, when the text is malformed.
    static std::optional<Script> parse(std::string_view text, std::string* error = nullptr);
    static std::optional<Script> load(const std::string& path, std::string* error = nullptr);
    // The events of one frame.
    std::vector<ScriptEvent> eventsAt(long frame) const;
};
